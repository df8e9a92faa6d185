/*
 * Drives the main window with a real browser against an upload page served on loopback. The
 * fixture points the program's endpoints.ini at that server before the window is set up, and
 * closes the browsers before teardown. One test pastes cookies from the clipboard and follows them
 * into the first request for the page, into a restarted browser on the same profile, and away from
 * another account's profile. The other test reads the page's zones into the clipboard and into
 * fenlei.txt, and checks that the zone lists are left untouched.
 */
#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "browser/cdp/cdp_automation.h"
#include "catalogue/category_lists.h"
#include "fixtures/practice_http_server.h"
#include "support/gbk.h"
#include "window_fixture.h"

namespace clipmill::ui::testing {
namespace {

namespace fs = std::filesystem;

// Clicking a top-level zone fills the cascader panel with its sub-zones as p.item-main. The first
// entry, "推荐", offers only "不是分区", which the zone refresh is expected to leave out.
constexpr const char* kUploadPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><p>拖拽视频</p>
<div class="select-box-v2-controller">请选择分区</div>
<div class="pre-item-content">推荐</div><div class="pre-item-content">生活</div><div class="pre-item-content">游戏</div>
<div class="drop-cascader-list-wrp"></div>
<script>
const subZones = {'推荐': ['不是分区'], '生活': ['日常', '搞笑'], '游戏': ['单机游戏']};
const panel = document.querySelector('.drop-cascader-list-wrp');
for (const entry of document.querySelectorAll('.pre-item-content')) {
  entry.addEventListener('click', () => {
    panel.innerHTML = subZones[entry.textContent].map(s => '<p class="item-main">' + s + '</p>').join('');
  });
}
</script></body></html>)HTML";

// An upload page on loopback whose server remembers the Cookie header of every request for
// it. Its zone drop-down has a first entry that is no zone, then 生活 and 游戏.
class UploadPageSite {
public:
    // Serves kUploadPage at kPath. The server also records each request made to that path.
    UploadPageSite() { server_.route(kPath, {.contentType = "text/html; charset=utf-8", .body = kUploadPage}); }
    std::string url(const std::string& path) const { return server_.url(path); }
    // Returns one Cookie header per request to the page, in order. A request sent without cookies
    // is expected to read as an empty string.
    std::vector<std::string> cookieHeaders() const {
        std::vector<std::string> headers;
        for (const auto& request : server_.requestsTo(kPath)) headers.push_back(request.header("Cookie"));
        return headers;
    }

private:
    static constexpr const char* kPath = "/video/upload.html";
    clipmill::testing::PracticeHttpServer server_;
};

// The window of a program whose site is the local upload page, with a real browser.
class SiteWindowTest : public WindowTest {
protected:
    // The config files are written before WindowTest::SetUp runs, so they are already in place
    // when it sets up the program. Lines end in CR LF.
    void SetUp() override {
        fs::create_directories(dir.path() / "data");
        std::ofstream(dir.path() / "data" / "endpoints.ini")
            << "[site]\r\nupload=" << site.url("/video/upload.html") << "\r\nlogin=" << site.url("/login") << "\r\n";
        std::ofstream(dir.path() / "data" / "page.ini") << "[page]\r\nlayout=classic\r\n";
        WindowTest::SetUp();
    }
    // Browsers are closed while the program still exists. The guard covers a setup that never
    // created it.
    void TearDown() override {
        if (program) program->automation().form_close_browsers();
        WindowTest::TearDown();
    }

    QTreeWidget* list() const { return widget<QTreeWidget>("超级列表框1"); }
    // Looks an action up by its text inside the account list's "账号管理" menu.
    QAction* action(const char* text) const {
        return list()->findChild<QMenu*>("账号管理")->findChild<QAction*>(toQt(text));
    }
    void select(int row) { list()->setCurrentItem(list()->topLevelItem(row)); }

    UploadPageSite site;
};

// The test server decodes %2C in header values; the raw value is checked in the page.
bool hasBothCookies(const std::string& header) {
    return header.find("SESSDATA=abc") != std::string::npos && header.find("bili_jct=0f1e") != std::string::npos;
}

TEST_F(SiteWindowTest, CookiesFromTheClipboardReachTheUploadPageAndStayInTheProfile) {
    // Each added account takes the folder typed just before it. The two accounts get the ids 100
    // and 101.
    for (const char* folder : {"/videos/1", "/videos/2"}) {
        program->window().setText("编辑框_视频素材目录", folder);
        action("添加账号")->trigger();
    }
    ASSERT_TRUE(waitUntil([&] { return list()->topLevelItemCount() == 2; }));

    clipboard.setText("SESSDATA=abc%2C123; bili_jct=0f1e");
    // The selected list row, not the current account row, decides which account logs in. Selecting
    // row 1 while row 0 is current switches the current account to 101.
    select(1);
    program->accounts().setCurrentRow(0);
    action("使用cookies登陆此账号")->trigger();
    EXPECT_EQ(program->accounts().currentRow(), 1);
    EXPECT_EQ(program->window().text("编辑框_账号标识"), "101");
    // Waits for the browser to start and load the page before the recorded requests are read.
    window->waitForTasks();
    // The very first request for the upload page already carries them.
    auto headers = site.cookieHeaders();
    ASSERT_FALSE(headers.empty());
    EXPECT_TRUE(hasBothCookies(headers.front())) << headers.front();
    // Reaches the browser itself so document.cookie can be read in the page, where %2C stays
    // encoded.
    auto* automation = dynamic_cast<cdp::CdpAutomation*>(&program->automation());
    ASSERT_NE(automation, nullptr);
    auto browser = automation->browser(program->browser().handle());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->page()->evaluate("document.cookie").text(), "SESSDATA=abc%2C123; bili_jct=0f1e");
    EXPECT_TRUE(fs::is_directory(dir.path() / "huancun" / "Norvane101"));

    // Closed and started again on the same profile, the browser still sends them.
    const int first = program->browser().handle();
    QTest::mouseClick(widget("按钮2"), Qt::LeftButton);
    window->waitForTasks();
    EXPECT_EQ(program->automation().form_session_isconnected(first), 0);
    QTest::mouseClick(widget("按钮14"), Qt::LeftButton);
    window->waitForTasks();
    headers = site.cookieHeaders();
    ASSERT_GE(headers.size(), 2u);
    EXPECT_TRUE(hasBothCookies(headers.back())) << headers.back();

    // Another account's profile has none of them, and the plain item ignores the clipboard.
    select(0);
    // The plain login item ignores the clipboard, so account 100's request arrives with no Cookie
    // header at all.
    action("配置登陆此账号")->trigger();
    EXPECT_EQ(program->window().text("编辑框_账号标识"), "100");
    window->waitForTasks();
    headers = site.cookieHeaders();
    ASSERT_GE(headers.size(), 3u);
    EXPECT_EQ(headers.back(), "");
    EXPECT_TRUE(fs::is_directory(dir.path() / "huancun" / "Norvane100"));
}

// The combo box is set to index 3 before the refresh and must read 3 afterwards. The browser is
// started with 按钮14 before 按钮4 reads the zones.
TEST_F(SiteWindowTest, ZoneRefreshReadsTheUploadPageOfTheBrowserIntoTheFileAndClipboardAndLeavesTheLists) {
    fillCategoryLists(program->window(), CategorySelection{});
    program->window().setIndex("组合框1", 3);
    program->window().setText("编辑框_账号标识", "100");
    QTest::mouseClick(widget("按钮14"), Qt::LeftButton);
    window->waitForTasks();
    ASSERT_GT(program->browser().handle(), 0);

    QTest::mouseClick(widget("按钮4"), Qt::LeftButton);
    window->waitForTasks();
    // Each zone forms one line, "++zone--sub--sub++", ended by CR LF. "推荐" is absent because it is
    // no zone.
    const std::string expected = "++生活--日常--搞笑++\r\n++游戏--单机游戏++\r\n";
    EXPECT_EQ(clipboard.text(), expected);
    // The file is read in binary so the CR LF endings are compared byte for byte with the GBK
    // encoding of the same text.
    std::ifstream file(dir.path() / "data" / "fenlei.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), utf8ToGbk(expected));
    EXPECT_EQ(program->window().index("组合框1"), 3);
}

}  // namespace
}  // namespace clipmill::ui::testing
