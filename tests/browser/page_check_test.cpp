#include "browser/page_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>
#include <string>

#include "browser/browser_session.h"
#include "browser/cdp/cdp_automation.h"
#include "fixtures/browser_test_support.h"
#include "fixtures/recording_dialogs.h"
#include "fixtures/temp_dir.h"
#include "settings/control_table.h"

// The check of the upload page against the practice site's copies of both pages: every role
// of the layout in force is counted on the loaded page, and nothing on it is touched.

namespace clipmill::testing {
namespace {

namespace fs = std::filesystem;

const char* const kClassicPage = "/video/upload.html";
const char* const kTodayPage = "/platform/upload/video/frame";

class PageCheckTest : public ::testing::Test {
protected:
    PageCheckTest()
        : site_(dir_.str() + "/record.jsonl"),
          window_(controlTable()),
          automation_({dir_.str() + "/huancun", cdp::BrowserMode::Headless}),
          profiles_(pageProfilePath(dir_.path())),
          waiter_(clock_, stop_) {}
    ~PageCheckTest() override { automation_.form_close_browsers(); }

    // A browser session whose upload page is `path` of the practice site.
    void useUploadPage(const std::string& path) {
        session_ = std::make_unique<BrowserSession>(BrowserSession::Services{
            automation_, window_, dialogs_, clock_, dir_.str(), {site_.url(path), site_.url("/login")},
            [] { return ScreenSize{1366, 768}; }, &profiles_});
        session_->initBrowserEnvironment(InitOrder::StartUp);
    }
    PageCheck check() {
        return checkUploadPage({*session_, automation_, &profiles_, pageChecksRoot(dir_.path())}, "1", waiter_);
    }
    const RoleCheck& role(const PageCheck& check, const char* name, ProfileKind kind = ProfileKind::Selector) {
        for (const RoleCheck& r : check.roles)
            if (r.entry->kind == kind && std::string(r.entry->role) == name) return r;
        throw std::runtime_error(std::string("no role ") + name);
    }
    std::string read(const fs::path& file) { return dir_.read(fs::relative(file, dir_.path()).string()); }
    int count(const std::string& selector) { return automation_.form_dom_count(session_->handle(), selector); }

    TempDir dir_;
    PracticeSite site_;
    WindowState window_;
    RecordingDialogs dialogs_;
    SystemClock clock_;
    cdp::CdpAutomation automation_;
    PageProfileSource profiles_;
    StopSignal stop_;
    Waiter waiter_;
    std::unique_ptr<BrowserSession> session_;
};

// Every selector role either matches on the freshly loaded page or is one the page shows only
// later; the report folder holds the table, the picture and the HTML; the page is left as it
// was: the notice still covers it and the site got nothing.
TEST_F(PageCheckTest, EveryRoleOfEitherLayoutMatchesOrShowsOnlyLater) {
    struct Case {
        const char* page;
        const char* pageIni;
        const char* knobs;
        SiteLayout layout;
        std::vector<const char*> matched;                     // roles there on load
        std::vector<std::pair<const char*, const char*>> later;  // roles not there yet, and why
    };
    const Case cases[] = {
        {kClassicPage, "[page]\r\nlayout=classic\r\n", "", SiteLayout::Classic,
         {role::kOriginality, role::kTitle, role::kZoneOpener, role::kZone, role::kTagInput, role::kDescription,
          role::kSubmit},
         {{role::kSubZone, "点击或选择后才出现"}, {role::kSystemCover, "上传文件后才出现"},
          {role::kVerification, "投稿后才出现"}}},
        {kTodayPage, "[page]\r\nlayout=current\r\n", "notice=1&restore-banner=1", SiteLayout::Current,
         {role::kNoticeClose, role::kRestoreDiscard},
         {{role::kTitle, "上传文件后才出现"}, {role::kZone, "上传文件后才出现"}, {role::kSubmit, "上传文件后才出现"},
          {role::kCoverEditor, "点击或选择后才出现"}, {role::kVerification, "投稿后才出现"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        dir_.write("data/page.ini", c.pageIni);
        if (*c.knobs) site_.setKnobs(c.knobs);
        useUploadPage(c.page);
        const PageCheck result = check();
        ASSERT_TRUE(result.shown) << result.failure;
        EXPECT_EQ(result.layout, c.layout);
        EXPECT_EQ(result.countOf(RoleFinding::Missing), 0);
        EXPECT_EQ(result.countOf(RoleFinding::TextMissing), 0);
        EXPECT_EQ(role(result, role::kPageReady, ProfileKind::Text).finding, RoleFinding::TextFound);
        for (const RoleCheck& r : result.roles)
            if (r.entry->kind == ProfileKind::Selector)
                EXPECT_TRUE(r.finding == RoleFinding::Matched || r.finding == RoleFinding::NotYet) << r.entry->role;
        for (const char* name : c.matched) {
            const RoleCheck& r = role(result, name);
            EXPECT_EQ(r.finding, RoleFinding::Matched) << name;
            EXPECT_GT(r.count, 0) << name;
            EXPECT_EQ(r.matched, profiles_.current()->candidates(name).front()) << name;
        }
        for (const auto& [name, why] : c.later) EXPECT_EQ(role(result, name).findingText(), why) << name;

        ASSERT_FALSE(result.folder.empty());
        EXPECT_EQ(result.folder.parent_path(), dir_.path() / "data" / fs::u8path("页面检查"));
        EXPECT_TRUE(fs::file_size(result.folder / "page.png") > 0);
        const std::string html = read(result.folder / "page.html");
        EXPECT_NE(html.find(profiles_.current()->text(role::kPageReady)), std::string::npos);
        const std::string report = read(result.folder / "report.txt");
        EXPECT_NE(report.find("data/page.ini 中要修改的行：无"), std::string::npos) << report;
        EXPECT_NE(report.find(std::string("[selectors] ") + c.matched.front()), std::string::npos) << report;

        if (c.layout == SiteLayout::Current) EXPECT_EQ(count(".notice-mask"), 1) << "the check closed the notice";
        EXPECT_EQ(dir_.read("record.jsonl").find("\"event\""), std::string::npos) << dir_.read("record.jsonl");
        automation_.form_close_browsers();
    }
}

// A class the site renamed leaves its role unmatched and names the line of page.ini to fix;
// the candidate added there matches on the next check, with the same profile source.
TEST_F(PageCheckTest, ARenamedClassIsUnmatchedUntilPageIniAddsACandidate) {
    site_.setKnobs("rename-class=select-box-v2-controller%3Dzone-picker");
    dir_.write("data/page.ini", "[page]\r\nlayout=classic\r\n");
    useUploadPage(kClassicPage);
    const PageCheck before = check();
    ASSERT_TRUE(before.shown) << before.failure;
    EXPECT_EQ(before.countOf(RoleFinding::Missing), 1);
    const RoleCheck& missed = role(before, role::kZoneOpener);
    EXPECT_EQ(missed.findingText(), "未匹配");
    EXPECT_EQ(missed.count, 0);
    EXPECT_EQ(missed.tried, ".select-box-v2-controller");
    const std::string report = read(before.folder / "report.txt");
    EXPECT_NE(report.find("中要修改的行：\n  [selectors] zone_opener=.select-box-v2-controller\n"), std::string::npos)
        << report;

    dir_.write("data/page.ini",
               "[page]\r\nlayout=classic\r\n[selectors]\r\nzone_opener=.select-box-v2-controller || .zone-picker\r\n");
    const PageCheck after = check();
    ASSERT_TRUE(after.shown) << after.failure;
    EXPECT_EQ(after.countOf(RoleFinding::Missing), 0);
    const RoleCheck& found = role(after, role::kZoneOpener);
    EXPECT_EQ(found.finding, RoleFinding::Matched);
    EXPECT_EQ(found.matched, ".zone-picker");
    EXPECT_EQ(found.count, 1);
    EXPECT_EQ(found.iniLine(), "[selectors] zone_opener=.select-box-v2-controller || .zone-picker");
    EXPECT_NE(after.folder, before.folder);
}

// A browser that shows the sign-in page is not checked, and says why.
TEST_F(PageCheckTest, ASignedOutAccountIsNotChecked) {
    site_.setAccountState("login");
    dir_.write("data/page.ini", "[page]\r\nlayout=classic\r\n");
    useUploadPage(kClassicPage);
    const PageCheck result = check();
    EXPECT_FALSE(result.shown);
    EXPECT_EQ(result.failure, bannedFailure().text);
    EXPECT_TRUE(result.roles.empty());
    EXPECT_FALSE(fs::exists(pageChecksRoot(dir_.path())));
}

}  // namespace
}  // namespace clipmill::testing
