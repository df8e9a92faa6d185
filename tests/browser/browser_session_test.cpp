/*
 * Tests BrowserSession against a real headless Chromium driven through the CDP automation and a
 * local practice site. The tests check which profile each account's browser runs on, how browsers
 * that are already running are counted and reused, that every opening reloads the upload page, how
 * unusable accounts are marked, and how closing, killing and a failed start end. The fixture
 * builds the session on a temporary program folder and prepares its environment before each test.
 * A second automation on the same profile root acts as another connection, and both close their
 * browsers when the test ends.
 */
#include "browser/browser_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "browser/cdp/cdp_automation.h"
#include "browser/cdp/launcher.h"
#include "fixtures/browser_test_support.h"
#include "fixtures/poll_until.h"
#include "fixtures/recording_dialogs.h"
#include "fixtures/temp_dir.h"
#include "settings/control_table.h"

namespace clipmill::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// A session of the real automation against the practice site, with its program folder in a
// temporary folder; every browser it reached is closed afterwards.
class BrowserSessionTest : public ::testing::Test {
protected:
    // Members initialize in declaration order, not in the order listed here. programDir_ is
    // declared first, so its path exists before the site record, the huancun profile root and the
    // session use it. stop_ is declared before waiter_, which needs it. The context's give-up
    // check always answers no.
    BrowserSessionTest()
        : site_(programDir_.str() + "/record.jsonl"),
          window_(controlTable()),
          automation_({programDir_.str() + "/huancun", cdp::BrowserMode::Headless}),
          session_({automation_, window_, dialogs_, clock_, programDir_.str(),
                    {site_.url("/video/upload.html"), site_.url("/login")}, [] { return ScreenSize{1366, 768}; },
                    classicPageProfiles()}),
          waiter_(clock_, stop_),
          context_{waiter_, [] { return false; }} {
        // Runs the session's start-up preparation once, before any test asks for a browser.
        session_.initBrowserEnvironment(InitOrder::StartUp);
    }
    // Both automations close what they reached, so a browser left by a failing test does not carry
    // over into the next test.
    ~BrowserSessionTest() override {
        automation_.form_close_browsers();
        helperAutomation_.form_close_browsers();
    }

    // 1 when the upload page of a usable account shows.
    int open(const std::string& accountId) {
        // Kept so that tests can read accountUnusable and failure after the call returns.
        opened_ = session_.openUploadPage(accountId, context_);
        return opened_.shown ? 1 : 0;
    }
    std::string pageUrl() { return automation_.form_get_page_url(session_.handle()); }
    std::string js(const std::string& script) {
        auto browser = automation_.browser(session_.handle());
        return browser ? browser->page()->evaluate(script).text() : "<none>";
    }
    std::string profile(const std::string& name) { return programDir_.str() + "/huancun/" + name; }
    // Starts a browser from another process, which ends and leaves it running.
    void startFromOtherProcess(const std::string& profileName) {
        // The helper program exits once it has started the browser. The assertion prints its whole
        // output when "started" is missing.
        std::string out = runAndRead({BROWSER_HELPER_PROGRAM, "start", programDir_.str() + "/huancun", profileName,
                                      site_.url("/video/upload.html")},
                                     30000);
        ASSERT_NE(out.find("started"), std::string::npos) << out;
    }

    TempDir programDir_;
    PracticeSite site_;
    WindowState window_;
    RecordingDialogs dialogs_;
    SystemClock clock_;
    cdp::CdpAutomation automation_;
    BrowserSession session_;
    StopSignal stop_;
    Waiter waiter_;
    PublishContext context_;
    PageOpening opened_;
    // Uses the same profile root as automation_, so each of them can find and reach browsers the
    // other started.
    cdp::CdpAutomation helperAutomation_{{programDir_.str() + "/huancun", cdp::BrowserMode::Headless}};
};

TEST_F(BrowserSessionTest, AnEmptyIdStartsOnTheProfileOfAccount100AndShowsTheUploadPage) {
    // With no id, the session uses the Norvane100 profile. The status part counts the browsers it
    // found running, and none were running here.
    EXPECT_EQ(open(""), 1);
    EXPECT_GT(session_.handle(), 0);
    EXPECT_TRUE(cdp::findRunningBrowser(profile("Norvane100")));
    EXPECT_EQ(pageUrl(), site_.url("/video/upload.html"));
    EXPECT_EQ(window_.statusPart("状态条1", 2), "已启动浏览器：0");
    EXPECT_FALSE(opened_.accountUnusable);
}

TEST_F(BrowserSessionTest, ABrowserOnAnotherAccountsProfileIsCountedButNeverUsed) {
    // The browser is started from another process and moved to /login, so that a later change to
    // its page would show.
    startFromOtherProcess("Norvane7");
    const int other = helperAutomation_.form_find_started(profile("Norvane7"));
    ASSERT_GT(other, 0);
    ASSERT_EQ(helperAutomation_.form_forward_url(other, site_.url("/login")), 1);

    // Norvane7's browser counts as running (1), but account 8 gets its own Norvane8 browser, and
    // the other page stays on /login.
    EXPECT_EQ(open("8"), 1);
    EXPECT_EQ(window_.statusPart("状态条1", 2), "已启动浏览器：1");
    EXPECT_EQ(automation_.browser(session_.handle())->profileDir(), profile("Norvane8"));
    EXPECT_EQ(pageUrl(), site_.url("/video/upload.html"));
    EXPECT_EQ(helperAutomation_.form_get_page_url(other), site_.url("/login"));

    // The account whose browser it is gets it.
    EXPECT_EQ(open("7"), 1);
    EXPECT_EQ(automation_.browser(session_.handle())->profileDir(), profile("Norvane7"));
    EXPECT_EQ(window_.statusPart("状态条1", 2), "已启动浏览器：2");
}

TEST_F(BrowserSessionTest, ASecondConnectionReachesTheSameBrowser) {
    session_.startBrowser("5");
    ASSERT_GT(session_.handle(), 0);
    auto handles = helperAutomation_.form_connect_started();
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(helperAutomation_.form_get_page_url(handles[0]), site_.url("/video/upload.html"));
    // A title set through the helper connection shows in the session's page, so both connections
    // drive one page.
    helperAutomation_.form_set_window_title(handles[0], "来自第二个连接");
    EXPECT_EQ(js("document.title"), "来自第二个连接");
    // A separate process attaching to the profile root also reaches exactly one browser, on the
    // upload page.
    std::string out = runAndRead({BROWSER_HELPER_PROGRAM, "attach", programDir_.str() + "/huancun"}, 30000);
    EXPECT_NE(out.find("reached 1\nurl " + site_.url("/video/upload.html")), std::string::npos) << out;
}

// A reused browser gets the upload page loaded afresh, also when it shows it already: a
// stopped publication may have left it half-filled.
TEST_F(BrowserSessionTest, EachOpeningLoadsTheUploadPageAfresh) {
    ASSERT_EQ(open("1"), 1);
    // A page-level variable survives only if the page is not reloaded, so its absence after the
    // next opening proves a fresh load even though the URL was already the upload page.
    js("window.marker = 'left'");
    ASSERT_EQ(open("1"), 1);
    EXPECT_EQ(js("typeof window.marker"), "undefined");
    automation_.form_forward_url(session_.handle(), site_.url("/login"));
    ASSERT_EQ(open("1"), 1);
    EXPECT_EQ(pageUrl(), site_.url("/video/upload.html"));
}

TEST_F(BrowserSessionTest, BannedAndLoggedOutAccountsAreMarked) {
    struct Case {
        const char* state;
        int result;
        const char* mark;
    };
    ASSERT_EQ(open("1"), 1);
    // login and banned give 0 and mark the account 封禁或异常, with failure word "banned". login-query
    // and ok give 1 with no mark.
    for (const Case& c : {Case{"login", 0, "封禁或异常"}, Case{"banned", 0, "封禁或异常"}, Case{"login-query", 1, ""},
                          Case{"ok", 1, ""}}) {
        // Changes what the site answers on the next load of the upload page.
        site_.setAccountState(c.state);
        // From another page, so that the upload page is asked for again.
        automation_.form_forward_url(session_.handle(), site_.url("/video/done.html"));
        EXPECT_EQ(open("1"), c.result) << c.state;
        EXPECT_EQ(opened_.accountUnusable, std::string(c.mark) == "封禁或异常") << c.state;
        EXPECT_EQ(opened_.failure.word, std::string(c.mark).empty() ? "" : "banned") << c.state;
    }
}

TEST_F(BrowserSessionTest, ClosingKeepsTheHandleAndLeavesItHarmless) {
    ASSERT_EQ(open("2"), 1);
    int handle = session_.handle();
    session_.closeBrowser();
    // Closing keeps the handle number, but its connection reports 0. Setting a title and closing a
    // second time on that handle must pass without error.
    EXPECT_EQ(session_.handle(), handle);
    EXPECT_EQ(automation_.form_session_isconnected(handle), 0);
    session_.setBrowserTitle("已关闭");
    session_.closeBrowser();
    EXPECT_FALSE(cdp::findRunningBrowser(profile("Norvane2")));
    // The next account gets a browser of its own.
    ASSERT_EQ(open("3"), 1);
    // The next opening starts a new browser, with a different handle and the Norvane3 profile.
    EXPECT_NE(session_.handle(), handle);
    EXPECT_EQ(automation_.browser(session_.handle())->profileDir(), profile("Norvane3"));
}

TEST_F(BrowserSessionTest, KillingTheBrowserFailsTheCallAndTheNextOpenStartsAFreshOne) {
    ASSERT_EQ(open("4"), 1);
    int handle = session_.handle();
    int pid = cdp::browserPidFromProfile(profile("Norvane4"));
    ASSERT_GT(pid, 0);
    // Waits on text that never appears, with a long timeout, in another thread, so that the
    // browser can be killed while the call is blocked.
    auto waiting = std::async(std::launch::async, [&] {
        auto start = std::chrono::steady_clock::now();
        int result = automation_.form_page_wait_loaded(handle, "永远不会出现", 60000);
        return std::make_pair(result, std::chrono::steady_clock::now() - start);
    });
    std::this_thread::sleep_for(500ms);
    kill(pid, SIGKILL);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    auto [result, took] = waiting.get();
    EXPECT_EQ(result, 0);
    // The call must fail soon after the kill instead of running to its timeout. Later DOM calls on
    // the dead handle count 0.
    EXPECT_LT(took, 5s);
    EXPECT_EQ(automation_.form_dom_count(handle, "body"), 0);

    ASSERT_EQ(open("4"), 1);
    EXPECT_NE(session_.handle(), handle);
    // The same account gets a new browser process on its profile, with a new handle.
    EXPECT_NE(cdp::browserPidFromProfile(profile("Norvane4")), pid);
    EXPECT_EQ(pageUrl(), site_.url("/video/upload.html"));
}

// Closing ends a browser that does not quit when asked through the process its profile's
// lock names, and only when that process is the Chromium running on the profile: a lock
// whose number went to another program of this host (a sleep here) never gets it killed.
// Such a lock is stale and goes; one naming another host is left to that host.
TEST_F(BrowserSessionTest, ClosingKillsOnlyTheChromiumOfTheProfile) {
    enum class Lock { Browser, SleeperHere, SleeperElsewhere };
    struct Case {
        const char* name;
        bool frozen;  // the browser answers nothing, so it is not closed when asked
        Lock lock;
        bool browserEnds;
        bool lockKept;
    };
    const std::vector<Case> cases{
        {"quits when asked, lock names a sleep", false, Lock::SleeperHere, true, false},
        {"frozen, lock names it", true, Lock::Browser, true, false},
        {"frozen, lock names a sleep", true, Lock::SleeperHere, false, false},
        {"frozen, lock names a sleep of another host", true, Lock::SleeperElsewhere, false, true},
    };
    // The buffer is zeroed, and one byte is held back from gethostname, so the name always ends in
    // a terminator.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // Each case uses a new account, from 20 upward, so that no profile or lock is shared between
    // cases.
    int account = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(account++);
        const fs::path lock = fs::path(profile("Norvane" + id)) / "SingletonLock";
        ChildProcess sleeper({"sleep", "600"});
        ASSERT_EQ(open(id), 1);
        const int browserPid = cdp::browserPidFromProfile(profile("Norvane" + id));
        ASSERT_GT(browserPid, 0);
        // The lock's target has the form host-pid. Outside the Browser case it is replaced by a
        // symlink that names the sleep's pid, on this host or on "elsewhere".
        std::string named = std::string(host) + "-" + std::to_string(browserPid);
        if (c.lock != Lock::Browser) {
            named = (c.lock == Lock::SleeperHere ? std::string(host) : "elsewhere") + "-" + std::to_string(sleeper.pid());
            fs::remove(lock);
            fs::create_symlink(named, lock);
        }
        // A stopped browser answers nothing, so asking it to close cannot end it.
        if (c.frozen) kill(browserPid, SIGSTOP);

        session_.closeBrowser();

        // A kill takes effect a moment after it was sent.
        const auto ended = [](int pid) { return [pid] { return !cdp::processRunning(pid); }; };
        // The sleep must still run a second later, whatever the lock named.
        EXPECT_FALSE(pollUntil(ended(sleeper.pid()), 1s)) << "the sleep was killed";
        // When the browser should stay, the 0 s wait only checks once that it still runs.
        EXPECT_EQ(static_cast<bool>(pollUntil(ended(browserPid), c.browserEnds ? 5s : 0s)), c.browserEnds);
        std::error_code ec;
        // Checked only for frozen browsers. A lock naming a process of this host is removed, while
        // one naming another host keeps its target.
        if (c.frozen) EXPECT_EQ(fs::read_symlink(lock, ec).string() == named, c.lockKept);
        // SIGKILL ends the browser even while it is stopped, so no case leaves a process behind.
        kill(browserPid, SIGKILL);
    }
}

TEST_F(BrowserSessionTest, GivingUpEndsTheWaitForABrowserThatDoesNotStart) {
    cdp::CdpAutomation broken({programDir_.str() + "/huancun", cdp::BrowserMode::Headless});
    RecordingDialogs dialogs;
    BrowserSession session({broken, window_, dialogs, clock_, programDir_.str(),
                            {site_.url("/video/upload.html"), site_.url("/login")}, nullptr, classicPageProfiles()});
    // No executable: nothing can start.
    int gaveUp = 0;
    // The give-up check answers yes on its second call, so the wait for a browser that cannot
    // start ends after two checks.
    PublishContext context{waiter_, [&] { return ++gaveUp >= 2; }};
    auto start = std::chrono::steady_clock::now();
    const PageOpening opening = session.openUploadPage("9", context);
    EXPECT_FALSE(opening.shown);
    EXPECT_TRUE(opening.gaveUp);
    EXPECT_EQ(gaveUp, 2);
    // Giving up must end the opening well before any long start-up wait would.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST_F(BrowserSessionTest, VersionCaption) {
    session_.showBrowserVersion();
    // With no browser connected, every field is empty except the software version.
    EXPECT_EQ(window_.caption("标签_版本"),
              "浏览器版本：\r\nV8引擎版本：\r\nUA：\r\n协议版本：\r\nwebkit版本：\r\n软件版本：8.8");
    session_.startBrowser("6");
    session_.showBrowserVersion();
    std::string caption = window_.caption("标签_版本");
    // Once a browser runs, the caption holds its product string, headless or not, and a
    // Mozilla/5.0 user agent.
    EXPECT_TRUE(caption.starts_with("浏览器版本：HeadlessChrome/") || caption.starts_with("浏览器版本：Chrome/")) << caption;
    EXPECT_NE(caption.find("\r\nUA：Mozilla/5.0"), std::string::npos) << caption;
}

}  // namespace
}  // namespace clipmill::testing
