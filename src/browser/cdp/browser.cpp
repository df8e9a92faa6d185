/*
 * Drives one Chromium browser over a DevTools protocol connection, keeping the profile folder it
 * runs on. One page target is the driven tab. page() attaches to the first listed tab, or creates
 * a blank one when there are none, and keeps that session until the browser reports it detached;
 * most other methods act through it. Attaching subscribes, on that session, to dialog and
 * file-chooser events: each dialog is accepted, and a chooser is answered with the path last given
 * to answerNextFileChooser. mutex_ guards the driven page, the pending chooser path and the
 * network record.
 */
#include "browser/cdp/browser.h"

#include <thread>

#include "browser/cdp/json.h"
#include "browser/cdp/launcher.h"

namespace clipmill::cdp {

namespace {
constexpr Millis kConnectTimeout{5000};
constexpr Millis kCloseTimeout{5000};
constexpr Millis kProbeTimeout{3000};
}  // namespace

std::shared_ptr<ChromiumBrowser> ChromiumBrowser::connect(const Endpoint& endpoint, const std::string& profileDir,
                                                          std::string& error) {
    auto connection = Connection::open(endpoint, kConnectTimeout, error);
    if (!connection) return nullptr;
    // Built with new inside a shared_ptr because attach relies on weak_from_this, which is empty
    // unless a shared_ptr owns the object. The detach callback holds only a weak pointer, so it
    // does not keep the browser alive and does nothing after it is destroyed.
    std::shared_ptr<ChromiumBrowser> browser(new ChromiumBrowser(connection, endpoint, profileDir));
    std::weak_ptr<ChromiumBrowser> weak = browser;
    browser->detachSubscription_ =
        connection->subscribe("Target.detachedFromTarget", "", [weak](const rapidjson::Value& params) {
            if (auto self = weak.lock()) self->onDetached(stringMember(params, "sessionId"));
        });
    return browser;
}

ChromiumBrowser::ChromiumBrowser(std::shared_ptr<Connection> connection, Endpoint endpoint, std::string profileDir)
    : connection_(std::move(connection)), endpoint_(std::move(endpoint)), profileDir_(std::move(profileDir)) {}

ChromiumBrowser::~ChromiumBrowser() { connection_->close(); }

bool ChromiumBrowser::responds() {
    // Alive means connected and answering a version call within 3 s.
    return connection_->connected() && connection_->call("Browser.getVersion", "{}", "", kProbeTimeout).ok;
}

std::vector<std::string> ChromiumBrowser::pageTargetIds() {
    Reply reply = connection_->call("Target.getTargets");
    std::vector<std::string> ids;
    const auto* infos = member(reply.result(), "targetInfos");
    if (!infos || !infos->IsArray()) return ids;
    for (const auto& info : infos->GetArray()) {
        // Only tabs count: other target types and the omnibox popup are skipped. The ids keep the
        // order in which the browser lists them.
        if (stringMember(info, "type") != "page") continue;
        if (stringMember(info, "url").starts_with("chrome://omnibox-popup")) continue;
        ids.push_back(stringMember(info, "targetId"));
    }
    return ids;
}

std::shared_ptr<PageSession> ChromiumBrowser::page() {
    std::lock_guard lock(mutex_);
    // The cached session is reused while connected. After a detach, the next call attaches to the
    // first listed tab, or to a new about:blank tab when there are none. mutex_ stays held across
    // these calls.
    if (page_ && connection_->connected()) return page_;
    if (!connection_->connected()) return nullptr;
    auto ids = pageTargetIds();
    if (ids.empty()) {
        Reply created = connection_->call("Target.createTarget", jsonObject({{"url", "about:blank"}}));
        if (!created.ok) return nullptr;
        ids.push_back(stringMember(created.result(), "targetId"));
    }
    page_ = attach(ids.front());
    return page_;
}

std::shared_ptr<PageSession> ChromiumBrowser::attach(const std::string& targetId) {
    Reply attached =
        connection_->call("Target.attachToTarget", jsonObject({{"targetId", targetId}, {"flatten", true}}));
    std::string sessionId = stringMember(attached.result(), "sessionId");
    if (sessionId.empty()) return nullptr;
    // The handlers of the previously attached session are dropped first, so handlers of old
    // sessions do not pile up.
    for (int id : pageSubscriptions_) connection_->unsubscribe(id);
    pageSubscriptions_.clear();
    std::weak_ptr<ChromiumBrowser> weak = weak_from_this();
    std::weak_ptr<Connection> weakConnection = connection_;
    pageSubscriptions_.push_back(connection_->subscribe(
        "Page.javascriptDialogOpening", sessionId, [weakConnection, sessionId](const rapidjson::Value&) {
            if (auto connection = weakConnection.lock()) {
                connection->send("Page.handleJavaScriptDialog", jsonObject({{"accept", true}}), sessionId);
            }
        }));
    pageSubscriptions_.push_back(
        connection_->subscribe("Page.fileChooserOpened", sessionId, [weak, sessionId](const rapidjson::Value& params) {
            if (auto self = weak.lock()) self->onFileChooser(sessionId, intMember(params, "backendNodeId"));
        }));
    // Both commands are sent before either reply is awaited. Only a failed Page.enable aborts the
    // attach; the interception's reply is waited for but not checked.
    auto enabled = connection_->send("Page.enable", "{}", sessionId);
    auto intercept = connection_->send("Page.setInterceptFileChooserDialog", jsonObject({{"enabled", true}}), sessionId);
    if (!enabled.wait(Connection::kDefaultTimeout).ok) return nullptr;
    intercept.wait(Connection::kDefaultTimeout);
    return std::make_shared<PageSession>(connection_, sessionId, targetId);
}

void ChromiumBrowser::onDetached(const std::string& sessionId) {
    std::lock_guard lock(mutex_);
    // Only a detach of the driven session clears the page, so detaching another session leaves it
    // in place. The next page() call reattaches.
    if (page_ && page_->sessionId() == sessionId) page_.reset();
}

void ChromiumBrowser::answerNextFileChooser(const std::string& path) {
    std::lock_guard lock(mutex_);
    // One stored path answers one chooser: onFileChooser takes it out, so later choosers get no
    // file until another path is given.
    chooserFile_ = path;
}

void ChromiumBrowser::onFileChooser(const std::string& sessionId, int backendNodeId) {
    std::string file;
    {
        std::lock_guard lock(mutex_);
        file.swap(chooserFile_);
    }
    // Without a file to give, the chooser is answered empty so that the page is not left waiting.
    std::vector<std::string> files;
    if (!file.empty()) files.push_back(file);
    connection_->send("DOM.setFileInputFiles",
                      jsonObject({{"files", Json::strings(files)}, {"backendNodeId", backendNodeId}}), sessionId);
}

bool ChromiumBrowser::closeOtherPages() {
    auto kept = page();
    if (!kept) return false;
    bool ok = true;
    for (const auto& id : pageTargetIds()) {
        if (id == kept->targetId()) continue;
        // Each other tab is closed even after an earlier close fails, because the call comes
        // before "&& ok". The result is true only when every close succeeded.
        ok = connection_->call("Target.closeTarget", jsonObject({{"targetId", id}})).ok && ok;
    }
    return ok;
}

// A tab in the background takes a file but may never start sending it: the tab is brought
// to the front, and told it is active and focused even while the window itself is not.
bool ChromiumBrowser::activatePage() {
    auto current = page();
    if (!current) return false;
    const std::string& session = current->sessionId();
    // All four calls are made whatever the earlier ones returned, and the result is true only when
    // all of them succeed.
    bool activated = connection_->call("Target.activateTarget", jsonObject({{"targetId", current->targetId()}})).ok;
    activated = connection_->call("Page.bringToFront", "{}", session).ok && activated;
    activated = connection_->call("Page.setWebLifecycleState", jsonObject({{"state", "active"}}), session).ok && activated;
    return connection_->call("Emulation.setFocusEmulationEnabled", jsonObject({{"enabled", true}}), session).ok &&
           activated;
}

// The window is the one holding the driven tab, so a tab is attached first when none is.
std::optional<int> ChromiumBrowser::windowId() {
    auto current = page();
    if (!current) return std::nullopt;
    Reply reply = connection_->call("Browser.getWindowForTarget", jsonObject({{"targetId", current->targetId()}}));
    if (!reply.ok) return std::nullopt;
    return intMember(reply.result(), "windowId");
}

bool ChromiumBrowser::setWindowBounds(const WindowBounds& bounds) {
    auto id = windowId();
    if (!id) return false;
    // The window state and the bounds are refused when given in one call.
    connection_->call("Browser.setWindowBounds",
                      jsonObject({{"windowId", *id}, {"bounds", Json::raw(jsonObject({{"windowState", "normal"}}))}}));
    std::string rect = jsonObject(
        {{"left", bounds.left}, {"top", bounds.top}, {"width", bounds.width}, {"height", bounds.height}});
    return connection_->call("Browser.setWindowBounds", jsonObject({{"windowId", *id}, {"bounds", Json::raw(rect)}})).ok;
}

std::optional<WindowBounds> ChromiumBrowser::windowBounds() {
    auto id = windowId();
    if (!id) return std::nullopt;
    Reply reply = connection_->call("Browser.getWindowBounds", jsonObject({{"windowId", *id}}));
    const auto* bounds = member(reply.result(), "bounds");
    // No bounds in the answer, including after a failed call, gives nothing.
    if (!bounds) return std::nullopt;
    return WindowBounds{intMember(*bounds, "left"), intMember(*bounds, "top"), intMember(*bounds, "width"),
                        intMember(*bounds, "height")};
}

// Read through fetchVersionJson on the endpoint's port with a 3 s limit, not over the open
// connection.
std::string ChromiumBrowser::versionJson() { return fetchVersionJson(endpoint_.port, kProbeTimeout); }

bool ChromiumBrowser::setCookies(const std::string& cookies) {
    // cookies must be JSON array text; it is inserted unchanged as the call's cookies member.
    return connection_->call("Storage.setCookies", jsonObject({{"cookies", Json::raw(cookies)}})).ok;
}

bool ChromiumBrowser::close() {
    // An already disconnected browser counts as closed.
    if (!connection_->connected()) return true;
    // The process id is looked up before Browser.close is sent, while the browser still runs on
    // the profile.
    int pid = browserPidFromProfile(profileDir_);
    connection_->send("Browser.close");
    // Done when the process has ended, not just the connection: until then it still holds
    // the profile and writes into it.
    auto deadline = std::chrono::steady_clock::now() + kCloseTimeout;
    // Polled every 20 ms for up to 5 s. When no process id was found, only the connection is
    // waited on; the result is true only once both have ended.
    auto closing = [&] { return connection_->connected() || (pid > 0 && processRunning(pid)); };
    while (closing() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(Millis(20));
    return !closing();
}

bool ChromiumBrowser::recordNetwork() {
    // page() is called before mutex_ is taken because page() locks mutex_ itself.
    auto current = page();
    std::shared_ptr<NetworkRecord> previous;
    {
        std::lock_guard lock(mutex_);
        previous.swap(networkRecord_);
    }
    if (previous) previous->stop();  // outside the lock: it waits for the connection's lock
    // The previous record is stopped even when no page is available. networkRecord_ then stays
    // null, and networkExchanges gives an empty list.
    if (!current) return false;
    auto record = NetworkRecord::start(connection_, current->sessionId());
    std::lock_guard lock(mutex_);
    // A failed start stores null, which networkExchanges reports as no exchanges.
    networkRecord_ = record;
    return record != nullptr;
}

std::shared_ptr<NetworkRecord> ChromiumBrowser::networkRecord() {
    std::lock_guard lock(mutex_);
    return networkRecord_;
}

std::vector<NetworkRecord::Exchange> ChromiumBrowser::networkExchanges() {
    std::shared_ptr<NetworkRecord> record;
    {
        std::lock_guard lock(mutex_);
        // Only the pointer is copied under the lock; the exchanges are read outside it.
        record = networkRecord_;
    }
    return record ? record->exchanges() : std::vector<NetworkRecord::Exchange>{};
}

std::optional<std::string> ChromiumBrowser::targetText(const std::string& targetId) {
    if (targetId.empty()) return std::nullopt;
    // Opens a separate session on any target and leaves page_ untouched. The session is detached
    // afterwards with send, without waiting for the reply.
    Reply attached =
        connection_->call("Target.attachToTarget", jsonObject({{"targetId", targetId}, {"flatten", true}}));
    const std::string sessionId = stringMember(attached.result(), "sessionId");
    if (sessionId.empty()) return std::nullopt;
    PageSession reader(connection_, sessionId, targetId);
    Evaluation text = reader.evaluate("document.body ? document.body.innerText : ''");
    connection_->send("Target.detachFromTarget", jsonObject({{"sessionId", sessionId}}));
    // A failed evaluation or a non-string result gives nothing; a page without a body gives an
    // empty string.
    if (!text.ok || !text.value().IsString()) return std::nullopt;
    return text.text();
}

}  // namespace clipmill::cdp
