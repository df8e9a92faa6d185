/*
 * Publishes through one automated browser for whichever account is current, and ties an account to
 * a browser only through the account's profile folder. Starting, reaching and page-opening all go
 * through profileDirectory first, so an unusable account id never reaches the automation. tryStart
 * is the shared start path for startBrowser, attachBrowser, openUploadPage and submissionsOf. The
 * current handle arrives through the automation's connect callback and is stored atomically, while
 * the landed upload address is shared under its own mutex. Blocking steps run inside an
 * InterruptScope on the caller's waiter's stop signal, and a false return from the waiter ends the
 * step early.
 */
#include "browser/browser_session.h"

#include <rapidjson/document.h>

#include "accounts/account_id.h"
#include "browser/interrupt.h"
#include "support/version.h"
#include "support/web_address.h"

namespace clipmill {

namespace {

constexpr const char* kProfilePrefix = "/huancun/Norvane";
constexpr const char* kDefaultAccountId = "100";
constexpr int kStartLoadTimeoutMs = 15000;
constexpr int kFetchTimeoutMs = 15000;
constexpr const char* kStatusBar = "状态条1";
constexpr int kBrowserCountPart = 2;
constexpr const char* kBrowserPathField = "编辑框_google";
constexpr const char* kInitButton = "按钮_手动初始化";
constexpr const char* kVersionLabel = "标签_版本";
constexpr ScreenSize kFallbackScreen{1920, 1080};

// Gives "" for a document that is not an object, a missing member or a member that is not a
// string, so a partial version answer still fills every line of the label.
std::string versionMember(const rapidjson::Document& doc, const char* name) {
    if (!doc.IsObject()) return {};
    auto it = doc.FindMember(name);
    return it != doc.MemberEnd() && it->value.IsString() ? it->value.GetString() : std::string();
}

}  // namespace

// ownWaiter_ is built from services_.clock and ownStop_. This works because both are declared
// before it and so are initialized first; reordering the members would hand it unconstructed
// objects.
BrowserSession::BrowserSession(Services services)
    : services_(std::move(services)), ownWaiter_(services_.clock, ownStop_) {}

// Worked numbers: a 1365×768 screen gives "682" plus ".5" for the odd width and 768 − 142 = 626,
// so "682.5,626". A 1920×1080 screen gives "960,938".
std::string BrowserSession::windowSizeText(int screenWidth, int screenHeight) {
    std::string width = std::to_string(screenWidth / 2);
    if (screenWidth % 2 != 0) width += ".5";
    return width + "," + std::to_string(screenHeight - 142);
}

// The id is checked after an empty id is replaced by the default, so an empty id yields the
// default account's folder instead of nothing.
std::optional<std::string> BrowserSession::profileDirectory(const std::string& accountId) const {
    const std::string id = accountId.empty() ? kDefaultAccountId : accountId;
    if (!isUsableAccountId(id)) return std::nullopt;
    return services_.programDir + kProfilePrefix + id;
}

std::optional<BrowserStartRecord> BrowserSession::startRecord(const std::string& accountId) const {
    std::optional<std::string> profile = profileDirectory(accountId);
    if (!profile) return std::nullopt;
    // A missing size callback, or a non-positive width or height, falls back to 1920×1080; the
    // window position is always "1,1".
    ScreenSize screen = services_.screenSize ? services_.screenSize() : kFallbackScreen;
    if (screen.width <= 0 || screen.height <= 0) screen = kFallbackScreen;
    return BrowserStartRecord{std::move(*profile), windowSizeText(screen.width, screen.height), "1,1"};
}

void BrowserSession::initBrowserEnvironment(InitOrder order) {
    if (order == InitOrder::StartUp && handle() > 0) return;
    auto& automation = services_.automation;
    auto onConnect = [this](int handle) { onBrowserConnected(handle); };
    auto configured = [&] { return automation.form_global_init(services_.window.text(kBrowserPathField), onConnect); };
    auto automatic = [&] { return automation.form_global_init("", onConnect); };
    trimmer_.start();
    // Short-circuit: the second attempt runs only when the first returns 0. At start-up the
    // automatic attempt goes first; for the button, the configured path goes first.
    bool ready = order == InitOrder::StartUp ? (automatic() != 0 || configured() != 0)
                                             : (configured() != 0 || automatic() != 0);
    if (ready) return;
    // Both attempts failed, so the init button is enabled again to let the user retry with another
    // path.
    services_.window.setEnabled(kInitButton, true);
    services_.dialogs.information("请下载安装谷歌浏览器后再使用", "信息：");
}

void BrowserSession::startBrowser(const std::string& accountId) {
    if (!profileDirectory(accountId)) {
        services_.dialogs.information(unusableAccountIdText(accountId));
        return;
    }
    tryStart(accountId, ownWaiter_);
}

// The start as the user sees it; gives the automation's handle, 0 when no browser started.
int BrowserSession::tryStart(const std::string& accountId, Waiter& waiter) {
    const std::optional<BrowserStartRecord> record = startRecord(accountId);
    if (!record) return 0;
    InterruptScope interruptible(waiter.stopSignal());
    // The value returned to the caller comes from the start call. handle() is set by the connect
    // callback, and the one-second wait comes before the title and load wait use it.
    int started = services_.automation.form_browser_start(services_.addresses.uploadPage, *record);
    waiter.waitMs(1000);
    setBrowserTitle("等待载入");
    // Waits up to 15 s for the profile's page-ready text. The result is not checked, so a slow
    // page still counts as started.
    services_.automation.form_page_wait_loaded(handle(), profile()->text(role::kPageReady), kStartLoadTimeoutMs);
    setBrowserTitle("载入成功");
    return started;
}

bool BrowserSession::attachBrowser(const std::string& accountId, Waiter& waiter) {
    const std::optional<std::string> profileFolder = profileDirectory(accountId);
    if (!profileFolder) return false;
    InterruptScope interruptible(waiter.stopSignal());
    auto& automation = services_.automation;
    // The count of all reachable browsers is only shown in the status bar's browser-count part; it
    // plays no part in choosing a browser.
    const std::size_t reachable = automation.form_connect_started().size();
    services_.window.setStatusPart(kStatusBar, kBrowserCountPart, "已启动浏览器：" + std::to_string(reachable));
    // Only the account's own profile: a browser another account is signed in to would
    // publish this account's videos under that account.
    handle_.store(automation.form_find_started(*profileFolder));
    if (handle() > 0) automation.form_close_other_pages(handle());
    // A false wait ends the attach with false before the connection is checked.
    if (!waiter.waitMs(1000)) return false;
    int current = handle();
    // Any answer but 1 falls back to a fresh start. This includes handle 0, when no browser runs
    // on the profile.
    if (automation.form_session_isconnected(current) != 1) {
        return tryStart(accountId, waiter) != 0;
    }
    automation.form_active_page(current);
    // Loaded afresh even when it shows already: a stopped publication leaves its fields filled.
    automation.form_js_dialog_overwrite(current);
    automation.form_forward_url(current, services_.addresses.uploadPage);
    // Only a page that is still loading gets the extra two seconds; no further load check follows.
    if (automation.form_page_isloaded(current) == 0) waiter.waitMs(2000);
    return true;
}

std::shared_ptr<const PageProfile> BrowserSession::profile() const {
    // Without a profile source, a default-constructed PageProfile is used, so callers never get
    // null.
    return services_.profiles ? services_.profiles->current() : std::make_shared<const PageProfile>();
}

std::string BrowserSession::loginPage() const {
    const std::string configured = profile()->text(role::kLoginPage);
    return configured.empty() ? services_.addresses.loginPage : configured;
}

std::string BrowserSession::landedUploadPage() const {
    std::lock_guard lock(landedMutex_);
    return landed_;
}

std::optional<std::string> BrowserSession::tabTextOf(const std::string& accountId, const std::string& tabId) {
    const std::optional<std::string> profileFolder = profileDirectory(accountId);
    // Only looks. An unusable id, an empty tab id or no browser on the profile gives nothing, and
    // no browser is started.
    if (!profileFolder || tabId.empty()) return std::nullopt;
    const int found = services_.automation.form_find_started(*profileFolder);
    if (found <= 0) return std::nullopt;
    return services_.automation.form_target_text(found, tabId);
}

std::optional<std::vector<SiteSubmission>> BrowserSession::submissionsOf(const std::string& accountId, Waiter& waiter,
                                                                         bool startBrowser) {
    const std::optional<std::string> profileFolder = profileDirectory(accountId);
    // An empty archives address means the check is off.
    if (services_.addresses.archives.empty() || !profileFolder) return std::nullopt;
    InterruptScope interruptible(waiter.stopSignal());
    int found = services_.automation.form_find_started(*profileFolder);
    // After a start, the handle is looked up again on the profile instead of taken from tryStart's
    // result.
    if (found <= 0 && startBrowser && tryStart(accountId, waiter) != 0)
        found = services_.automation.form_find_started(*profileFolder);
    if (found <= 0) return std::nullopt;
    return readSiteSubmissions(services_.automation.form_fetch_text(found, services_.addresses.archives, kFetchTimeoutMs));
}

PageOpening BrowserSession::openUploadPage(const std::string& accountId, PublishContext& context) {
    InterruptScope interruptible(context.waiter.stopSignal());
    PageOpening opening;
    // A browser that did not start is tried again every two seconds until the run gives up,
    // rather than waiting on a handle that can no longer change.
    bool present = attachBrowser(accountId, context.waiter);
    // Loops until a browser is reported and a handle is set. Each pass waits two seconds. A
    // cut-short wait returns an empty PageOpening, and a give-up sets gaveUp.
    while (!present || handle() <= 0) {
        if (!context.waiter.waitMs(2000)) return opening;
        if (context.giveUpNow()) {
            opening.gaveUp = true;
            return opening;
        }
        present = tryStart(accountId, context.waiter) != 0;
    }
    auto& automation = services_.automation;
    const std::string bannedText = profile()->text(role::kBanned);
    // HTML containing the profile's banned text counts as banned, and the address is then not
    // read. Otherwise, an address equal to loginPage() means signed out. Both cases mark the
    // account unusable with the same failure, and signedOut tells them apart.
    const bool banned = automation.form_get_html(handle()).find(bannedText) != std::string::npos;
    const std::string address = banned ? std::string() : automation.form_get_page_url(handle());
    if (banned || address == loginPage()) {
        opening.failure = bannedFailure();
        opening.accountUnusable = true;
        opening.signedOut = !banned;
        return opening;
    }
    if (address.empty()) {
        // With no address, the failure is the stop one when the waiter was stopped; otherwise the
        // browser is gone.
        opening.failure = context.waiter.stopped() ? stoppedFailure() : browserGoneFailure();
        return opening;
    }
    // landed_ is written under the mutex that landedUploadPage reads it under. The lock is held
    // until the return.
    std::lock_guard lock(landedMutex_);
    landed_ = addressWithoutQuery(address);
    opening.shown = true;
    opening.landedAddress = landed_;
    return opening;
}

void BrowserSession::setBrowserTitle(const std::string& title) {
    services_.automation.form_set_window_title(handle(), title);
}

void BrowserSession::closeBrowser() { services_.automation.form_close_browser(handle()); }

void BrowserSession::closeAllBrowsers() { services_.automation.form_close_browsers(); }

void BrowserSession::showBrowserVersion() {
    rapidjson::Document version;
    std::string text = services_.automation.form_get_version(handle());
    version.Parse(text.c_str());
    // An unparsable answer becomes an empty object, so each line shows its label with an empty
    // value.
    if (version.HasParseError()) version.SetObject();
    services_.window.setCaption(kVersionLabel, "浏览器版本：" + versionMember(version, "Browser") +
                                                   "\r\nV8引擎版本：" + versionMember(version, "V8-Version") +
                                                   "\r\nUA：" + versionMember(version, "User-Agent") +
                                                   "\r\n协议版本：" + versionMember(version, "Protocol-Version") +
                                                   "\r\nwebkit版本：" + versionMember(version, "WebKit-Version") +
                                                   "\r\n软件版本：" + kProgramVersion);
}

}  // namespace clipmill
