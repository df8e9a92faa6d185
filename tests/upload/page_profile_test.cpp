/*
 * Checks the page profile, which is the per-layout table of selectors, positions and texts for
 * each page role. The tests cover how a GBK page.ini overrides that table and names each line it
 * cannot use. They cover how a selector value splits into candidates on "||", and how [page]
 * layout chooses which layout's roles are in force. They also check that PageProfileSource reads
 * the file only on reload(). The last test covers writeFailureRecord, which keeps a bounded number
 * of record folders directly under its root.
 */
#include "browser/page_profile.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "browser/failure_record.h"
#include "fixtures/temp_dir.h"
#include "support/gbk.h"

namespace clipmill::testing {
namespace {

// Each table entry must belong to at least one layout and must say when it appears. The set keyed
// by (kind, role, layout) refuses a second entry for the same role in the same layout, because
// insert() returns false in .second on a duplicate.
TEST(PageProfileTest, EveryRoleHasOneEntryPerLayoutAndTheBuiltInLayoutIsTodays) {
    std::set<std::tuple<int, std::string, unsigned>> seen;
    for (const ProfileEntry& entry : pageProfileTable()) {
        // An entry with neither layout bit set would never be in force under any profile.
        EXPECT_NE(entry.layouts & kBothLayouts, 0u) << entry.role;
        // The page check tells a missing element from one that is not there yet by this.
        EXPECT_NE(entry.appears, PageMoment::Unstated) << entry.role << " does not say when it is on the page";
        // An entry for both layouts is inserted once per layout, so it collides only with another
        // entry of that same layout.
        for (unsigned layout : {kCurrentLayout, kClassicLayout})
            if (entry.layouts & layout)
                EXPECT_TRUE(seen.insert({static_cast<int>(entry.kind), entry.role, layout}).second) << entry.role;
    }
    // A profile built with no layout argument uses the current layout.
    EXPECT_EQ(PageProfile().layout(), SiteLayout::Current);
    // No file is read here, so every value is the classic built-in and problems() stays empty.
    const PageProfile profile(SiteLayout::Classic);
    EXPECT_EQ(profile.selector(role::kSubmit), ".submit-btn-group-add");
    EXPECT_EQ(profile.position(role::kZoneOffset), 2);
    EXPECT_EQ(profile.text(role::kPageReady), "拖拽视频");
    EXPECT_EQ(profile.alternatives(role::kTooFrequent), (std::vector<std::string>{"投稿过于频繁", "上传视频过快"}));
    // The classic table has no built-in source position; a position read from the file turns this
    // to true.
    EXPECT_FALSE(profile.positionGiven(role::kSource));
    EXPECT_TRUE(profile.problems().empty());
}

TEST(PageProfileTest, TheFileOverridesAndWhatCannotBeUsedIsNamed) {
    // The bytes are GBK, as page.ini is on disk. Section and key names match regardless of case
    // ("Selectors", "SUBMIT"), and spaces around '=' are trimmed.
    const PageProfile profile = PageProfile::fromBytes(utf8ToGbk(
        "[Selectors]\r\nSUBMIT = .立即投稿\r\nverification=\r\nnonsense=.x\r\n"
        "[positions]\r\nsource=2\r\npercentage=abc\r\nsubmit=-3\r\n"
        "[texts]\r\ntoo_frequent=慢一点||稍后再试\r\nbanned=\"账号 已封\"\r\n"), SiteLayout::Classic);
    EXPECT_EQ(profile.selector(role::kSubmit), ".立即投稿");
    // An empty value is not used: the built-in selector stays and the line becomes a problem.
    EXPECT_EQ(profile.selector(role::kVerification), ".geetest_panel");
    EXPECT_EQ(profile.position(role::kSource), 2);
    EXPECT_TRUE(profile.positionGiven(role::kSource));
    // "abc" is not a number, so the built-in position 1 stays.
    EXPECT_EQ(profile.position(role::kPercentage), 1);
    // A negative position is refused; the built-in 0 stays, as the problem list shows.
    EXPECT_EQ(profile.position(role::kSubmit), 0);
    // Text values split on "||" into alternatives, as selectors do.
    EXPECT_EQ(profile.alternatives(role::kTooFrequent), (std::vector<std::string>{"慢一点", "稍后再试"}));
    // Surrounding double quotes are removed and the inner space is kept.
    EXPECT_EQ(profile.text(role::kBanned), "账号 已封");
    const auto& problems = profile.problems();
    // Problems come in file order: the empty verification, the unknown key "nonsense", the
    // non-number and the negative position. The message names the section in lower case although
    // the file wrote "[Selectors]".
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_NE(problems[0].find("[selectors] verification="), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("nonsense"), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("percentage=abc"), std::string::npos) << problems[2];
    EXPECT_NE(problems[3].find("submit=-3"), std::string::npos) << problems[3];
}

// Each piece between "||" is trimmed and empty pieces are dropped. "||||" leaves an empty piece
// that vanishes, and a single bar inside an attribute selector is not a separator.
TEST(PageProfileTest, ASelectorValueListsCandidatesSeparatedByTwoBars) {
    const struct {
        const char* value;
        std::vector<std::string> candidates;
    } cases[] = {
        {".submit-add", {".submit-add"}},
        {" .a || .b ||.c", {".a", ".b", ".c"}},
        {".a |||| .b ||  ", {".a", ".b"}},
        {"input[title=\"a|b\"] || .b", {"input[title=\"a|b\"]", ".b"}},
        {" || ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(selectorCandidates(c.value), c.candidates) << c.value;

    // A value that yields no candidate counts as unusable. The title keeps its built-in selector,
    // and the problem shows the value trimmed as "||".
    const PageProfile profile = PageProfile::fromBytes("[selectors]\r\nsubmit=.x || .submit-add\r\ntitle= || \r\n", SiteLayout::Classic);
    EXPECT_EQ(profile.candidates(role::kSubmit), (std::vector<std::string>{".x", ".submit-add"}));
    EXPECT_EQ(profile.candidates(role::kTitle), (std::vector<std::string>{".input-box-v2-1-val"}));
    ASSERT_EQ(profile.problems().size(), 1u);
    EXPECT_NE(profile.problems()[0].find("[selectors] title=||："), std::string::npos) << profile.problems()[0];
}

// [page] layout chooses whose roles are in force; a role of the other layout only, or a
// layout the program does not know, is ignored and named.
TEST(PageProfileTest, PageIniChoosesTheLayoutWhoseRolesAreInForce) {
    // The current layout's built-in title selector. Every case that falls back to the current
    // layout must still see it.
    const char* const kTodaysTitle = "input[placeholder=\"请输入稿件标题\"]";
    const struct {
        const char* file;
        SiteLayout layout;
        const char* title;
        const char* problem;  // "" : none
    } cases[] = {
        {"", SiteLayout::Current, kTodaysTitle, ""},
        {"[page]\r\nlayout=classic\r\n", SiteLayout::Classic, ".input-box-v2-1-val", ""},
        {"[Page]\r\nLayout = Classic\r\n", SiteLayout::Classic, ".input-box-v2-1-val", ""},
        {"[page]\r\nlayout=current\r\n[selectors]\r\ntitle=.t\r\n", SiteLayout::Current, ".t", ""},
        {"[page]\r\nlayout=modern\r\n", SiteLayout::Current, kTodaysTitle, "[page] layout=modern：未知的布局"},
        {"[page]\r\nlayout=\r\n", SiteLayout::Current, kTodaysTitle, "[page] layout=：未知的布局"},
        {"[selectors]\r\nsub_zone=.s\r\n", SiteLayout::Current, kTodaysTitle, "[selectors] sub_zone=.s：布局 current 没有此键"},
        {"[page]\r\nlayout=classic\r\n[selectors]\r\ncover_done=.ok\r\n", SiteLayout::Classic, ".input-box-v2-1-val",
         "[selectors] cover_done=.ok：布局 classic 没有此键"},
        {"[page]\r\nskin=dark\r\n", SiteLayout::Current, kTodaysTitle, "[page] skin：未知的键"},
    };
    // Each file is parsed without a layout argument, so only [page] layout, or the Current
    // default, decides. Layout names and keys match regardless of case ("Layout = Classic"). An
    // unknown or empty layout falls back to Current and is named. A key that only the other layout
    // has is named together with the layout in force.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const PageProfile profile = PageProfile::fromBytes(c.file);
        EXPECT_EQ(profile.layout(), c.layout);
        EXPECT_EQ(profile.selector(role::kTitle), c.title);
        // A non-empty problem string means exactly one problem, containing that text, is expected.
        if (*c.problem) {
            ASSERT_EQ(profile.problems().size(), 1u);
            EXPECT_NE(profile.problems()[0].find(c.problem), std::string::npos) << profile.problems()[0];
        } else {
            EXPECT_TRUE(profile.problems().empty()) << profile.problems()[0];
        }
    }
    // A role of one layout only has no value in the other.
    const PageProfile current(SiteLayout::Current);
    // The current layout's cover opener has two built-in candidates, both kept in table order.
    EXPECT_EQ(current.candidates(role::kCoverOpener),
              (std::vector<std::string>{".cover-module-main .cover-empty", ".cover-module-main .cover-img"}));
    EXPECT_EQ(current.selector(role::kSubmit), ".submit-container span.submit-add");
    EXPECT_EQ(current.text(role::kPageReady), "信息填完后，就可投稿");
    // A role of one layout only has no candidates at all in the other layout, rather than an empty
    // selector.
    EXPECT_TRUE(current.candidates(role::kSubZone).empty());
    EXPECT_TRUE(PageProfile(SiteLayout::Classic).candidates(role::kCoverDone).empty());
}

// PageProfileSource reads the file only in reload(); a missing file, or a missing folder, gives
// the built-in table. current() returns whatever the last reload() produced.
TEST(PageProfileTest, AMissingFileGivesTheTableAndEachReloadReadsItAgain) {
    TempDir dir;
    PageProfileSource source(dir.path() / "data" / "page.ini");
    EXPECT_EQ(source.reload()->selector(role::kSubmit), ".submit-container span.submit-add");
    dir.write("data/page.ini", "[selectors]\r\nsubmit=.b\r\n");
    // The file written just before is not yet seen, because current() does not read the file.
    EXPECT_EQ(source.current()->selector(role::kSubmit), ".submit-container span.submit-add");
    EXPECT_EQ(source.reload()->selector(role::kSubmit), ".b");
    EXPECT_EQ(source.current()->selector(role::kSubmit), ".b");
}

// Five records are written with a limit of 3. Only the three newest folders remain, and each one
// lies directly under the root even though the account id tries to climb out.
TEST(FailureRecordTest, AtMostTheNewestAreKeptAndAnIdCannotLeaveTheFolder) {
    TempDir dir;
    const auto root = dir.path() / "失败记录";
    FailureRecord record;
    record.accountId = "../7";
    record.page = {true, "http://x/", "<html></html>", "png"};
    std::filesystem::path first, last;
    for (int i = 0; i < 5; ++i) {
        // Each call uses a distinct second (1700000000 + i) and returns the new folder. An empty
        // path would mean no record was written.
        last = writeFailureRecord(root, record, 1700000000 + i, 3);
        if (i == 0) first = last;
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last.parent_path(), root);
    }
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(root)) kept.push_back(entry.path().filename().string());
    EXPECT_EQ(kept.size(), 3u);
    // With five writes and a limit of three, the folder of the first write is among those removed.
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(last / "page.png"));
    // Two records in one second for one account get folders of their own.
    const auto again = writeFailureRecord(root, record, 1700000004, 3);
    EXPECT_NE(again, last);
    EXPECT_TRUE(std::filesystem::exists(again / "reason.txt"));
}

}  // namespace
}  // namespace clipmill::testing
