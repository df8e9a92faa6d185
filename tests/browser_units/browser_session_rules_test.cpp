/*
 * Checks BrowserSession rules against recording fakes. It covers the order of form_global_init
 * attempts for each InitOrder and what happens when both fail. It also covers how the connect
 * callback sets the handle, which profile ids are refused, how the start record's size and
 * position are worked out, and the calls a browser start makes. Each case builds a fresh Rig, so
 * scripted results and recorded calls never carry from one case to the next.
 */
#include <gtest/gtest.h>

#include "browser/browser_session.h"
#include "fixtures/recording_automation.h"
#include "fixtures/recording_dialogs.h"
#include "settings/control_table.h"

namespace clipmill::testing {
namespace {

// Bundles the fakes a BrowserSession is built from. session is declared last because it takes
// references to the members above it, and members initialise in declaration order. The screen
// reports 1365 by 768, which the window-size expectations below rely on.
struct Rig {
    RecordingAutomation automation;
    WindowState window{controlTable()};
    RecordingDialogs dialogs;
    SystemClock clock;
    BrowserSession session{{automation, window, dialogs, clock, "/opt/clipmill", defaultSiteAddresses(),
                            [] { return ScreenSize{1365, 768}; }}};
};

TEST(BrowserEnvironment, AttemptsInTheOrderAskedAndComplainsWhenBothFail) {
    struct Case {
        const char* name;
        InitOrder order;
        int handleBefore;
        std::vector<int> results;  // of the successive form_global_init calls
        std::vector<std::string> calls;
        bool complains;
    };
    const std::string configured = "form_global_init(/opt/chrome/chrome)";
    const std::string automatic = "form_global_init()";
    // Start-up tries the automatic search first and the configured path second; the button
    // reverses that order. A handle already connected at start-up means no attempt at all, while
    // the button attempts even with handle 3 connected.
    const std::vector<Case> cases{
        {"start-up, automatic works", InitOrder::StartUp, 0, {1}, {automatic}, false},
        {"start-up, configured after automatic", InitOrder::StartUp, 0, {0, 1}, {automatic, configured}, false},
        {"start-up, neither", InitOrder::StartUp, 0, {0, 0}, {automatic, configured}, true},
        {"start-up with a browser already", InitOrder::StartUp, 3, {1}, {}, false},
        {"button, configured works", InitOrder::Button, 3, {1}, {configured}, false},
        {"button, automatic after configured", InitOrder::Button, 0, {0, 1}, {configured, automatic}, false},
        {"button, neither", InitOrder::Button, 0, {0, 0}, {configured, automatic}, true},
    };
    for (const auto& c : cases) {
        Rig rig;
        // This text field supplies the configured path seen in
        // form_global_init(/opt/chrome/chrome). The manual-init button starts disabled, so each
        // case shows it enabled only after both attempts fail.
        rig.window.setText("编辑框_google", "/opt/chrome/chrome");
        rig.window.setEnabled("按钮_手动初始化", false);
        rig.automation.scriptResults("form_global_init", {c.results.begin(), c.results.end()});
        if (c.handleBefore) rig.session.onBrowserConnected(c.handleBefore);
        rig.session.initBrowserEnvironment(c.order);
        EXPECT_EQ(rig.automation.callsWithArguments(), c.calls) << c.name;
        EXPECT_EQ(rig.dialogs.shown.size(), c.complains ? 1u : 0u) << c.name;
        if (c.complains)
            EXPECT_EQ(rig.dialogs.shown[0], (RecordingDialogs::Shown{RecordingDialogs::Kind::Information,
                                                                     "请下载安装谷歌浏览器后再使用", "信息："}))
                << c.name;
        // The manual-init button ends enabled exactly when the dialog was shown, and stays
        // disabled otherwise.
        EXPECT_EQ(rig.window.enabled("按钮_手动初始化"), c.complains) << c.name;
    }
}

TEST(BrowserEnvironment, TheConnectCallbackSetsTheHandle) {
    Rig rig;
    rig.automation.scriptResults("form_global_init", {1});
    rig.session.initBrowserEnvironment(InitOrder::StartUp);
    // The callback handed to the automation during initialisation is the route by which a
    // connected browser's handle reaches the session.
    auto onConnect = rig.automation.connectCallback();
    ASSERT_TRUE(onConnect);
    onConnect(42);
    EXPECT_EQ(rig.session.handle(), 42);
}

// The id names the profile folder: one that could name another folder starts no browser and
// looks for none; the user hears why.
TEST(BrowserStartRecord, AnIdThatCouldNameAnotherFolderStartsNothing) {
    // The ids hold a path separator, a dot-only name, a space or non-ASCII characters. For each,
    // no automation call is recorded, no tab text is found, and exactly one dialog quotes the id
    // between Chinese quotation marks.
    for (const char* id : {"../x", "a/b", "a b", "账号", ".."}) {
        Rig rig;
        EXPECT_EQ(rig.session.profileDirectory(id), std::nullopt) << id;
        rig.session.startBrowser(id);
        EXPECT_FALSE(rig.session.tabTextOf(id, "tab-1").has_value()) << id;
        EXPECT_EQ(rig.automation.calls(), std::vector<std::string>{}) << id;
        ASSERT_EQ(rig.dialogs.shown.size(), 1u) << id;
        EXPECT_NE(rig.dialogs.shown[0].text.find(std::string("“") + id + "”"), std::string::npos)
            << rig.dialogs.shown[0].text;
    }
}

TEST(BrowserStartRecord, ProfileFolderAndWindowSize) {
    Rig rig;
    // An empty id becomes 100 in the folder name; any other id is appended after Norvane under
    // huancun.
    EXPECT_EQ(rig.session.profileDirectory(""), "/opt/clipmill/huancun/Norvane100");
    EXPECT_EQ(rig.session.profileDirectory("a7"), "/opt/clipmill/huancun/Norvanea7");
    auto record = rig.session.startRecord("").value();
    // Half of the 1365-pixel screen width gives 682.5, and the height is the screen height less
    // 142: 768 gives 626 and 1080 gives 938 in the table below.
    EXPECT_EQ(record.windowSize, "682.5,626");
    EXPECT_EQ(record.windowPosition, "1,1");
    struct Case {
        int width, height;
        const char* text;
    };
    for (const Case& c : {Case{1920, 1080, "960,938"}, Case{1366, 768, "683,626"}, Case{1365, 768, "682.5,626"}}) {
        EXPECT_EQ(BrowserSession::windowSizeText(c.width, c.height), c.text);
    }
}

TEST(BrowserStartRecord, StartLoadsTheUploadPageAndTitlesTheWindow) {
    Rig rig;
    // The start call returns 0, yet the title and wait calls use handle 9 from onBrowserConnected.
    rig.automation.scriptResults("form_browser_start", {0});
    rig.session.onBrowserConnected(9);
    rig.session.startBrowser("");
    // Expected order: start with the upload address, profile folder, size and position; title the
    // window as waiting; wait up to 15000 ms for the page text; then title it as loaded.
    EXPECT_EQ(rig.automation.callsWithArguments(),
              (std::vector<std::string>{
                  "form_browser_start(https://member.bilibili.com/platform/upload/video/frame,/opt/clipmill/huancun/Norvane100,"
                  "682.5,626,1,1)",
                  "form_set_window_title(9,等待载入)", "form_page_wait_loaded(9,信息填完后，就可投稿,15000)",
                  "form_set_window_title(9,载入成功)"}));
}

}  // namespace
}  // namespace clipmill::testing
