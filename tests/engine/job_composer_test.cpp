/*
 * Unit tests for the job composer, which turns window controls, an account and a video path into
 * an UploadJob with its description, cover, title, tags, originality, zone and creation statement.
 * Each test builds a ComposerFixture, sets controls by their names on its WindowState and
 * composes; the composer sees those changes as they are made, and it takes titles from the
 * fixture's TitlePool, which the tests inspect directly. ScriptedDraw answers each random draw
 * with the next queued number and records the bounds asked for, so random choices are fixed. The
 * splitting, encoding and thread-sharing rules of the title library are tested on their own.
 */
#include "engine/job_composer.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <thread>

#include "browser/page_profile.h"
#include "engine/scripted_draw.h"
#include "fixtures/temp_dir.h"
#include "settings/control_table.h"

namespace clipmill::testing {
namespace {

// Members are built in declaration order, so dir, window, pool and draw all exist before composer
// takes them in its constructor.
struct ComposerFixture {
    // The queued numbers are what the scripted draw returns, one per draw, in order.
    explicit ComposerFixture(std::deque<int> draws = {})
        : draw{std::move(draws), {}}, composer(window, pool, draw.function()) {}

    // The account is given as id "7" plus the nickname, which the description's {nick} and the
    // job's fields read.
    UploadJob compose(const std::string& video, const std::string& nick = "N") {
        return composer.composeJob({"7", nick}, video);
    }
    // The title typed, or nothing when the page keeps its own.
    std::optional<std::string> typedTitle(const UploadJob& job) const {
        // A page-own title source means nothing is typed, so the title field is not compared.
        if (job.titleSource == TitleSource::PageOwn) return std::nullopt;
        return job.title;
    }
    std::vector<std::string> titles(int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.push_back(composer.nextLibraryTitle().value_or("<none>"));
        return out;
    }

    TempDir dir;
    WindowState window{controlTable()};
    TitlePool pool;
    ScriptedDraw draw;
    JobComposerImpl composer;
};

// One row of the description table: template, nickname, video path and fixed tags go in, the
// description text comes out.
struct DescriptionCase {
    std::string name;
    std::string templateText;
    std::string nick;
    std::string video;
    std::string tags;
    std::string expected;
};

class Description : public ::testing::TestWithParam<DescriptionCase> {};

// The description switch is turned on and the fixed tags are set, because {tag} draws on them.
TEST_P(Description, IsTheTemplateWithPlaceholdersFilledIn) {
    const DescriptionCase& c = GetParam();
    ComposerFixture f;
    f.window.setChecked("选择框_填写简介", true);
    f.window.setText("编辑框_简介模板内容", c.templateText);
    f.window.setText("编辑框_固定标签", c.tags);
    UploadJob job = f.compose(c.video, c.nick);
    EXPECT_EQ(job.description, c.expected);
}

// The title is the file name without its last extension ("a.b.mp4" gives "a.b"); placeholders
// match in any letter case; a '+' becomes '、' in tags, title, nickname and the template's own
// text. The last three cases pin the order: {nick} is filled before {title}, so a nickname holding
// {title} gets the title, while a title holding {nick} stays as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, Description,
    ::testing::Values(
        DescriptionCase{"TitleAndNick", "{title}-{nick}", "N", "/d/m/abc.mp4", "原创+视频", "abc-N"},
        DescriptionCase{"PlaceholdersInAnyCase", "{TITLE}|{Nick}|{tAg}", "N", "/d/m/a.b.mp4", "t", "a.b|N|t"},
        DescriptionCase{"PlusBecomesEnumerationCommaEverywhere", "{tag} 1+1 {title} {nick}", "甲+乙", "/d/m/x+y.mp4",
                        "原创+视频", "原创、视频 1、1 x、y 甲、乙"},
        DescriptionCase{"ValueOfAnEarlierPlaceholderIsFilledByLaterOnes", "{nick}", "我的{title}", "/d/m/片名.mp4", "",
                        "我的片名"},
        DescriptionCase{"LaterValuesAreNotFilledByEarlierOnes", "{title}", "N", "/d/m/{nick}.mp4", "", "{nick}"},
        DescriptionCase{"NoPlaceholders", "固定简介", "N", "/d/m/a.mp4", "", "固定简介"}),
    [](const auto& info) { return info.param.name; });

// With the switch off the description is absent (nullopt), not an empty string, even though the
// template holds a placeholder.
TEST(Description, IsEmptyWhenSwitchedOff) {
    ComposerFixture f;
    f.window.setChecked("选择框_填写简介", false);
    f.window.setText("编辑框_简介模板内容", "{title}");
    EXPECT_EQ(f.compose("/d/m/abc.mp4").description, std::nullopt);
}

// The system-cover radios name no file. The local cover is the video's path with its last
// extension swapped for .jpg, named even when absent; only that last extension changes, so a
// folder called clips.mp4 is kept. An existing image whose extension differs in case is taken
// (up.JPG), but a stem differing in case is not (Other.jpg for other.mp4). The random radio draws
// from the cover folder and its subfolders and skips notes.txt; the queued draw 1 lands on
// sub/b.JPG.
TEST(Cover, FollowsTheChosenCoverSource) {
    struct Case {
        std::string radio;
        std::string video;     // relative to the fixture
        std::string expected;  // relative to the fixture, "" for none
    };
    const std::vector<Case> cases = {
        {"单选框_系统封面", "m/v.mp4", ""},
        {"单选框_系统封面_随机", "m/v.mp4", ""},
        {"单选框_本地封面", "m/missing.mp4", "m/missing.jpg"},  // names the image even when it is missing
        {"单选框_本地封面", "m/clips.mp4/x.MP4", "m/clips.mp4/x.jpg"},
        {"单选框_本地封面", "m/up.mp4", "m/up.JPG"},        // the extension may differ in case
        {"单选框_本地封面", "m/other.mp4", "m/other.jpg"},  // not Other.jpg, another video's cover
        {"单选框_本地随机封面", "m/v.mp4", "covers/sub/b.JPG"},  // drawn from subfolders too
    };
    for (const auto& c : cases) {
        // A fresh fixture per case, with one queued draw for the random case, keeps draws and
        // written files from leaking between cases.
        ComposerFixture f({1});
        f.dir.write("m/up.JPG", "cover");
        f.dir.write("m/Other.jpg", "cover");
        f.dir.write("covers/a.jpg", "a");
        f.dir.write("covers/sub/b.JPG", "b");
        f.dir.write("covers/notes.txt", "");
        f.window.setChecked(c.radio, true);
        f.window.setText("编辑框_随机封面目录", (f.dir.path() / "covers").string());
        UploadJob job = f.compose((f.dir.path() / c.video).string());
        EXPECT_EQ(job.cover.file, c.expected.empty() ? "" : (f.dir.path() / c.expected).string()) << c.radio;
    }
}

// A missing folder, a folder without images and an empty setting all give a File choice with an
// empty path, and no draw is asked for at all (bounds stay empty).
TEST(Cover, RandomCoverFolderMissingOrWithoutImagesGivesNone) {
    for (const std::string folder : {"nothing-here", "empty", ""}) {
        ComposerFixture f;
        f.dir.write("empty/readme.txt", "");
        f.window.setChecked("单选框_本地随机封面", true);
        f.window.setText("编辑框_随机封面目录", folder.empty() ? "" : (f.dir.path() / folder).string());
        UploadJob job = f.compose((f.dir.path() / "m/v.mp4").string());
        EXPECT_EQ(job.cover.kind, CoverChoice::Kind::File) << folder;
        EXPECT_EQ(job.cover.file, "") << folder;
        EXPECT_TRUE(f.draw.bounds.empty());
    }
}

// Copying happens only under the random-local-cover radio, takes a top-level image of the cover
// folder (covers/sub/deep.jpg is not a candidate), keeps the source, and leaves an existing cover
// beside a video untouched.
TEST(CopyRandomCover, CopiesATopLevelImageNextToTheVideoWithoutOverwriting) {
    ComposerFixture f({0, 0});
    f.dir.write("covers/sub/deep.jpg", "deep");
    f.dir.write("covers/top.jpg", "top");
    const auto video = f.dir.write("m/v.mp4", "video");
    const auto taken = f.dir.write("m/w.mp4", "video");
    f.dir.write("m/w.jpg", "own cover");
    f.window.setText("编辑框_随机封面目录", (f.dir.path() / "covers").string());

    // Under the plain local-cover radio the call copies nothing, so v.jpg must not exist yet.
    f.window.setChecked("单选框_本地封面", true);
    f.composer.copyRandomCover(video.string());
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "m/v.jpg"));

    f.window.setChecked("单选框_本地随机封面", true);
    f.composer.copyRandomCover(video.string());
    // w.jpg already exists, so its content must stay "own cover".
    f.composer.copyRandomCover(taken.string());
    EXPECT_EQ(f.dir.read("m/v.jpg"), "top");
    EXPECT_EQ(f.dir.read("m/w.jpg"), "own cover");
    EXPECT_EQ(f.dir.read("covers/top.jpg"), "top");
}

// The pool is refilled from the library only when empty, and each refill rewrites the label 标签5
// with the count. Five draws go A, B (fill 1), A, B (fill 2), A (fill 3), leaving B in the pool.
TEST(TitleLibrary, SequentialUseGoesRoundInOrderAndCountsEachRefill) {
    ComposerFixture f;
    f.window.setText("编辑框_标题库", "A\r\nB\r\n");
    EXPECT_EQ(f.titles(5), (std::vector<std::string>{"A", "B", "A", "B", "A"}));
    EXPECT_EQ(f.window.caption("标签5"), "一行一个，检测到标题数量：2");

    // The leftover B comes first, then the empty pool refills from the new text: B, X, X, with the
    // label now counting one.
    f.window.setText("编辑框_标题库", "X");  // takes effect once the pool is used up
    EXPECT_EQ(f.titles(3), (std::vector<std::string>{"B", "X", "X"}));
    EXPECT_EQ(f.window.caption("标签5"), "一行一个，检测到标题数量：1");
}

// Draws are 1-based over what the pool still holds: 3 in [1,3] takes C, 1 in [1,2] takes A, 1 in
// [1,1] takes B, and the refill restarts at [1,3] where 2 takes B.
TEST(TitleLibrary, RandomUseDrawsWithoutRepetitionUntilRefilled) {
    ComposerFixture f({3, 1, 1, 2});
    f.window.setChecked("选择框_随机", true);
    f.window.setText("编辑框_标题库", "A\nB\nC");
    EXPECT_EQ(f.titles(4), (std::vector<std::string>{"C", "A", "B", "B"}));
    EXPECT_EQ(f.draw.bounds, (std::vector<std::pair<int, int>>{{1, 3}, {1, 2}, {1, 1}, {1, 3}}));
}

// A line naming a readable file is replaced by that file's pieces, cut only at commas, so "z\r\nw"
// stays one title; other lines, ",lead" and the missing file's path among them, are titles as
// written. With the blank line and the empty file the library yields six titles.
TEST(TitleLibrary, FilesAreCutAtCommasAndOtherLinesAreTitles) {
    ComposerFixture f;
    const auto file = f.dir.write("titles.txt", "x,y,z\r\nw");
    f.dir.write("empty.txt", "");
    const std::string missing = (f.dir.path() / "missing.txt").string();
    f.window.setText("编辑框_标题库", ",lead\r\n" + file.string() + "\r\n\r\n" + (f.dir.path() / "empty.txt").string() +
                                          "\r\n" + missing);
    f.composer.refillTitlePool();
    EXPECT_EQ(f.window.caption("标签5"), "一行一个，检测到标题数量：6");
    EXPECT_EQ(f.titles(6), (std::vector<std::string>{",lead", "x", "y", "z\r\nw", "", missing}));
    // Six draws empty the pool exactly, showing no refill happened before it ran out.
    EXPECT_EQ(f.pool.size(), 0u);
}

// Empty pieces between or before separators are kept, a trailing separator adds none, empty input
// gives no pieces, and a lone separator gives one empty piece.
TEST(TitleLibrary, SplittingKeepsEmptyPiecesButNoneAfterATrailingSeparator) {
    EXPECT_EQ(splitPieces(",a,,b,", ","), (std::vector<std::string>{"", "a", "", "b"}));
    EXPECT_EQ(splitPieces("", ","), std::vector<std::string>{});
    EXPECT_EQ(splitPieces(",", ","), std::vector<std::string>{""});
}

// Each char16_t unit is written as two bytes after the byte-order mark, high byte first for big
// endian and low byte first otherwise.
std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Every file holds the same text in a different encoding, with or without a byte-order mark, and
// each must read as the same two titles, the second keeping its line break.
TEST(TitleLibrary, TitleFilesInAnyCommonEncodingGiveTheSameTitles) {
    const std::vector<std::string> expected = {"第一个标题", "第二个标题\r\n第三"};
    const std::vector<std::pair<std::string, std::string>> files = {
        {"utf8", "第一个标题,第二个标题\r\n第三"},
        {"utf8-bom", "\xEF\xBB\xBF第一个标题,第二个标题\r\n第三"},
        {"utf16le", utf16(u"第一个标题,第二个标题\r\n第三", false)},
        {"utf16be", utf16(u"第一个标题,第二个标题\r\n第三", true)},
        {"gbk",
         "\xb5\xda\xd2\xbb\xb8\xf6\xb1\xea\xcc\xe2\x2c\xb5\xda\xb6\xfe\xb8\xf6\xb1\xea\xcc\xe2\x0d\x0a\xb5\xda"
         "\xc8\xfd"},
    };
    TempDir dir;
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(titlesFromLibrary(dir.write(name + ".txt", bytes).string()), expected) << name;
}

struct TitleCase {
    std::string name;
    bool fromLibrary;
    bool affixes;
    std::string library;
    std::optional<std::string> expected;
};

class ComposeTitle : public ::testing::TestWithParam<TitleCase> {};

// The radio picks the file name or the library, with fixed prefix P and suffix S toggled by the
// affix box; the second check requires a library source only when the library is chosen and gives
// a non-empty title.
TEST_P(ComposeTitle, GivesThisTitle) {
    const TitleCase& c = GetParam();
    ComposerFixture f;
    f.window.setChecked(c.fromLibrary ? "单选框_标题库" : "单选框_视频文件名", true);
    f.window.setChecked("选择框_标题附加", c.affixes);
    f.window.setText("编辑框_标题前", "P");
    f.window.setText("编辑框_标题后", "S");
    f.window.setText("编辑框_标题库", c.library);
    const UploadJob job = f.compose("/d/m/abc.mp4");
    EXPECT_EQ(f.typedTitle(job), c.expected);
    EXPECT_EQ(job.titleSource == TitleSource::Library, c.fromLibrary && !c.library.empty() && c.expected != "abc");
}

// A file-name title without affixes is left to the page; an empty library, or an empty first
// library line ("\r\nB"), falls back to the file name "abc", affixed when affixes are on.
INSTANTIATE_TEST_SUITE_P(Cases, ComposeTitle,
                         ::testing::Values(TitleCase{"FileNameLeavesThePagesTitle", false, false, "T", std::nullopt},
                                           TitleCase{"FileNameWithPrefixAndSuffix", false, true, "T", "PabcS"},
                                           TitleCase{"LibraryTitle", true, false, "T", "T"},
                                           TitleCase{"LibraryTitleWithPrefixAndSuffix", true, true, "T", "PTS"},
                                           TitleCase{"EmptyLibraryGivesTheFileName", true, true, "", "PabcS"},
                                           TitleCase{"EmptyLibraryLineGivesTheFileName", true, false, "\r\nB", "abc"}),
                         [](const auto& info) { return info.param.name; });

// A library title is spent only on a video the site got: a job that failed gives it back,
// and the next job takes it again (the affixes are not part of what goes back).
TEST(TitleLibrary, AFailedJobGivesItsLibraryTitleBack) {
    // The failed job carries "PA", but giveBack returns the bare library title A to the pool, so
    // the next job gets PA again and the one after PB; a file-name job gives nothing back, and the
    // pool stays empty after A and B are spent.
    ComposerFixture f;
    f.window.setChecked("单选框_标题库", true);
    f.window.setChecked("选择框_标题附加", true);
    f.window.setText("编辑框_标题前", "P");
    f.window.setText("编辑框_标题库", "A\r\nB");
    const UploadJob failed = f.compose("/d/m/abc.mp4");
    EXPECT_EQ(failed.title, "PA");
    f.composer.giveBack(failed);
    EXPECT_EQ(f.compose("/d/m/abc.mp4").title, "PA");
    EXPECT_EQ(f.compose("/d/m/abc.mp4").title, "PB");
    f.window.setChecked("单选框_视频文件名", true);
    f.composer.giveBack(f.compose("/d/m/abc.mp4"));  // not from the library: nothing goes back
    EXPECT_EQ(f.pool.size(), 0u);
}

// Which tags are typed and how many of the page's recommendations are clicked, per tag mode.
TEST(ComposeTags, FollowTheTagMode) {
    // The fixed tags "原创+视频+" type three tags, the last one empty. System recommendations are
    // clamped to between 2 and 20; mixed mode clicks the count minus the typed tags (5 - 3 = 2);
    // the AI mode types and clicks none.
    struct Case {
        const char* radio;
        std::string count;
        std::vector<std::string> typed;
        int recommended;
    };
    const std::vector<Case> cases = {
        {"单选框标签固定", "5", {"原创", "视频", ""}, 0},  // an empty piece is typed as written
        {"单选框_系统推荐标签", "1", {}, 2},             // at least two
        {"单选框_系统推荐标签", "25", {}, 20},           // at most twenty
        {"单选框_混合标签", "5", {"原创", "视频", ""}, 2},  // the typed ones count towards the total
        {"单选框ai标签", "5", {}, 0},
    };
    // Both count fields get the same value, so whichever field a mode reads holds the case's
    // count.
    for (const auto& c : cases) {
        ComposerFixture f;
        f.window.setChecked(c.radio, true);
        f.window.setText("编辑框_固定标签", "原创+视频+");
        f.window.setText("编辑框_系统标签个数", c.count);
        f.window.setText("编辑框_混合标签个数", c.count);
        const UploadJob job = f.compose("/d/m/abc.mp4");
        EXPECT_EQ(job.typedTags, c.typed) << c.radio << " " << c.count;
        EXPECT_EQ(job.recommendedTags, c.recommended) << c.radio << " " << c.count;
    }
}

// The zone is the text of the selected item of 组合框1 at that index; without a sub zone the job has
// index -1 and an empty name.
TEST(ComposeJob, TakesOriginalityAndZoneFromTheWindow) {
    ComposerFixture f;
    f.window.setItems("组合框1", {{"动画", 1}, {"游戏", 4}});
    f.window.setIndex("组合框1", 1);
    f.window.setChecked("单选框_转载", true);
    f.window.setText("编辑框_转载说明", "来源");
    const UploadJob job = f.compose("/d/m/abc.mp4", "小明");
    EXPECT_EQ(job.accountId, "7");
    EXPECT_EQ(job.nickname, "小明");
    EXPECT_EQ(job.originality, Originality::Repost);
    EXPECT_EQ(job.repostSource, "来源");
    EXPECT_EQ(job.zoneIndex, 1);
    EXPECT_EQ(job.zone, "游戏");
    EXPECT_EQ(job.subZoneIndex, -1);
    EXPECT_EQ(job.subZone, "");
}

// Which upload page the job is for comes from page.ini. Today's page takes the statement by
// its text and the zone by its name from one flat list; the classic page's job stays as it was.
TEST(ComposeJob, TakesTheStatementAndTheZoneAsThePageOfTheLayoutWantsThem) {
    // Each case writes a page.ini with the layout and hands the composer a PageProfileSource. On
    // the current page the statement text follows the index, index 5 or the repost radio both give
    // the repost statement and a Repost job, and no selection (-1) gives the first statement or
    // the repost one; the classic page has no statement but takes the sub zone from 组合框2.
    struct Case {
        const char* layout;
        const char* radio;
        int statement;  // index in the statement list
        const char* expectedStatement;
        Originality expectedOriginality;
        const char* expectedSubZone;
    };
    const std::vector<Case> cases = {
        {"current", "单选框_自制", 0, "内容无需标注", Originality::SelfMade, ""},
        {"current", "单选框_自制", 1, "含AI生成内容", Originality::SelfMade, ""},
        {"current", "单选框_自制", 2, "含虚构演绎内容", Originality::SelfMade, ""},
        {"current", "单选框_自制", 3, "内容含营销信息", Originality::SelfMade, ""},
        {"current", "单选框_自制", 4, "个人观点，仅供参考", Originality::SelfMade, ""},
        {"current", "单选框_自制", 6, "内容为自制：未经作者允许，禁止转载", Originality::SelfMade, ""},
        // The repost statement is a repost whichever way it was chosen, and the source goes with it.
        {"current", "单选框_自制", 5, "内容为转载", Originality::Repost, ""},
        {"current", "单选框_转载", 2, "内容为转载", Originality::Repost, ""},
        {"current", "单选框_转载", -1, "内容为转载", Originality::Repost, ""},
        {"current", "单选框_自制", -1, "内容无需标注", Originality::SelfMade, ""},
        {"classic", "单选框_自制", 5, "", Originality::SelfMade, "单机游戏"},
        {"classic", "单选框_转载", 1, "", Originality::Repost, "单机游戏"},
    };
    for (const Case& c : cases) {
        ComposerFixture f;
        f.dir.write("data/page.ini", std::string("[page]\r\nlayout=") + c.layout + "\r\n");
        PageProfileSource profiles(f.dir.path() / "data/page.ini");
        // A composer built with the profile source, since the fixture's own composer is built
        // without one.
        JobComposerImpl composer(f.window, f.pool, f.draw.function(), &profiles);
        f.window.setItems("组合框1", {{"影视", 0}, {"娱乐", 0}, {"音乐", 0}, {"舞蹈", 0}});
        f.window.setIndex("组合框1", 3);
        f.window.setItems("组合框2", {{"单机游戏", 0}});
        f.window.setIndex("组合框2", 0);
        f.window.setChecked(c.radio, true);
        f.window.setText("编辑框_转载说明", "转自某站");
        f.window.setIndex("组合框_创作声明", c.statement);
        // The account's fourth field, padded with spaces, is the collection; the current page gets
        // it trimmed.
        const UploadJob job = composer.composeJob({"7", "N", "", " 旅行记录 "}, "/d/m/abc.mp4");
        const std::string label = std::string(c.layout) + " " + c.radio + " " + std::to_string(c.statement);
        // The account's collection, on the page that has collections.
        EXPECT_EQ(job.collection, std::string(c.layout) == "current" ? "旅行记录" : "") << label;
        EXPECT_EQ(composer.pageTakesPublishOptions(), std::string(c.layout) == "current") << label;
        EXPECT_EQ(job.creationStatement, c.expectedStatement) << label;
        EXPECT_EQ(job.originality, c.expectedOriginality) << label;
        EXPECT_EQ(job.repostSource, c.expectedOriginality == Originality::Repost ? "转自某站" : "") << label;
        EXPECT_EQ(job.zone, "舞蹈") << label;
        EXPECT_EQ(job.zoneIndex, 3) << label;
        EXPECT_EQ(job.subZone, c.expectedSubZone) << label;
        // The sub zone index is 0 when a sub zone name is expected and -1 when it is empty.
        EXPECT_EQ(job.subZoneIndex, *c.expectedSubZone ? 0 : -1) << label;
    }
}

// Four threads each take 1000 titles from a 4000-title library; 4000 distinct titles and an empty
// pool mean each title went out exactly once and no second refill happened.
TEST(TitlePool, IsSharedAndHandsEachTitleOutOnce) {
    TitlePool pool;
    std::vector<std::string> library;
    for (int i = 0; i < 4000; ++i) library.push_back(std::to_string(i));
    const auto refill = [&] { return library; };
    std::vector<std::vector<std::string>> taken(4);
    std::vector<std::thread> threads;
    for (auto& mine : taken)
        threads.emplace_back([&pool, &refill, &mine] {
            // take gets the refill function and a picker from the pool's size to an index, here
            // always the middle one.
            for (int i = 0; i < 1000; ++i) mine.push_back(*pool.take(refill, [](std::size_t n) { return n / 2; }));
        });
    for (auto& t : threads) t.join();
    std::set<std::string> all;
    for (const auto& mine : taken) all.insert(mine.begin(), mine.end());
    EXPECT_EQ(all.size(), library.size());
    EXPECT_EQ(pool.size(), 0u);
}

}  // namespace
}  // namespace clipmill::testing
