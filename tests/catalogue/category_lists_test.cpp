/*
 * Tests the category lists: the built-in catalogue, how fillCategoryLists fills and selects the
 * zone and sub-zone drop-downs, and how showSubZones follows the zone choice. The classic layout
 * uses the 18-zone tree with sub-zones. The current layout shows one flat zone list with the
 * sub-zone list disabled, taken from data/fenlei.txt when that file holds a flat list.
 * refreshCategories is driven against a recording browser, and the refresh tests check that an
 * interrupted or unreadable reading leaves the file, the clipboard and the lists as they were.
 */
#include "catalogue/category_lists.h"

#include <gtest/gtest.h>

#include "catalogue/category_refresh.h"
#include "fixtures/held_clipboard.h"
#include "fixtures/recording_automation.h"
#include "fixtures/temp_dir.h"
#include "settings/control_table.h"
#include "support/gbk.h"

namespace clipmill {
namespace {

TEST(CategoryTree, BuiltInCatalogueHoldsTheZonesInPageOrder) {
    const CategoryTree& tree = CategoryTree::builtIn();
    // The built-in tree has 18 zones, and the sub-zone counts in the table below add up to the 89
    // total.
    ASSERT_EQ(tree.zones().size(), 18u);
    EXPECT_EQ(tree.subZoneCount(), 89u);
    const std::pair<const char*, std::size_t> zones[] = {
        {"生活", 7}, {"游戏", 8}, {"娱乐", 2}, {"知识", 6}, {"影视", 4}, {"音乐", 8},
        {"动画", 6}, {"时尚", 5}, {"美食", 5}, {"数码", 4}, {"动物圈", 6}, {"舞蹈", 6},
        {"国创", 5}, {"鬼畜", 5}, {"纪录片", 4}, {"番剧", 2}, {"电视剧", 2}, {"电影", 4}};
    for (std::size_t i = 0; i < std::size(zones); ++i) {
        EXPECT_EQ(tree.zones()[i].name, zones[i].first) << i;
        EXPECT_EQ(tree.zones()[i].subZones.size(), zones[i].second) << zones[i].first;
    }
    EXPECT_EQ(tree.zones()[1].subZones[3], "电子竞技");
    EXPECT_EQ(tree.zones()[17].subZones.back(), "国产电影");
    // The middle dot is the one GBK holds as A1 A4.
    EXPECT_EQ(utf8ToGbk(tree.zones()[4].subZones[3]), "\xD4\xA4\xB8\xE6\xA1\xA4\xD7\xCA\xD1\xB6");
    // text(true) is text(false) plus a final CRLF, and parsing it gives back an equal tree.
    EXPECT_EQ(CategoryTree::parse(tree.text(true)), tree);
    EXPECT_EQ(tree.text(false) + "\r\n", tree.text(true));
}

// Snapshot of what the two drop-downs show: the selected zone text, the selected sub-zone text and
// how many sub-zones are listed.
struct Selected {
    std::string zone;
    std::string subZone;
    std::size_t subZones;
};

Selected selected(const WindowState& window) {
    auto textAt = [&](const char* list) {
        const auto items = window.items(list);
        const int index = window.index(list);
        return index >= 0 && index < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(index)].text
                                                                     : std::string("<none>");
    };
    return {textAt(kZoneList), textAt(kSubZoneList), window.items(kSubZoneList).size()};
}

TEST(FillCategoryLists, SelectsTheSavedZoneAndSubZone) {
    struct Case {
        CategorySelection saved;
        Selected expected;
    } cases[] = {
        {{0, 0}, {"生活", "日常", 7}},
        {{1, 3}, {"游戏", "电子竞技", 8}},
        {{17, 3}, {"电影", "国产电影", 4}},
        {{-1, 0}, {"<none>", "<none>", 0}},
        {{18, 0}, {"<none>", "<none>", 0}},
        {{2, 2}, {"娱乐", "<none>", 2}},
    };
    // The sub-zone list is seeded with a selected left-over item, so each case shows that filling
    // replaces it. A zone index outside the tree (-1 or 18) leaves both lists empty. A sub-zone
    // index past the zone's list (2 in a zone of 2) leaves the zone selected with no sub-zone
    // selected.
    for (const Case& c : cases) {
        WindowState window(controlTable());
        window.setItems(kSubZoneList, {{"left over", 0}});
        window.setIndex(kSubZoneList, 0);
        fillCategoryLists(window, c.saved);
        const Selected got = selected(window);
        EXPECT_EQ(window.items(kZoneList).size(), 18u);
        EXPECT_EQ(got.zone, c.expected.zone) << c.saved.zone;
        EXPECT_EQ(got.subZone, c.expected.subZone) << c.saved.zone << "/" << c.saved.subZone;
        EXPECT_EQ(got.subZones, c.expected.subZones) << c.saved.zone;
    }
}

TEST(FillCategoryLists, ReadsTheSelectionFromTheSettingsFile) {
    testing::TempDir dir;
    // page.ini exists but setsoft.ini does not, so the selection falls back to the first sub-zone
    // of the first zone.
    dir.write("data/page.ini", "[page]\r\nlayout=classic\r\n");
    WindowState window(controlTable());
    fillCategoryLists(window, dir.path());
    EXPECT_EQ(selected(window).subZone, "日常") << "no settings file";
    // f1 and f2 under [pz] are the saved zone and sub-zone indexes; 1 and 3 pick the fourth
    // sub-zone of the second zone.
    dir.write("data/setsoft.ini", "[pz]\r\nf1=1\r\nf2=3\r\n");
    fillCategoryLists(window, dir.path());
    EXPECT_EQ(selected(window).subZone, "电子竞技");
}

TEST(ShowSubZones, FollowsTheSelectedZone) {
    WindowState window(controlTable());
    fillCategoryLists(window, CategorySelection{1, 3});
    // Index 11 is the twelfth zone in built-in order, whose six sub-zones replace the eight of the
    // second zone.
    window.setIndex(kZoneList, 11);
    showSubZones(window);
    EXPECT_EQ(selected(window).subZone, "宅舞");
    EXPECT_EQ(selected(window).subZones, 6u);
    // With no zone selected, the sub-zone list is emptied and its index cleared to -1.
    window.setIndex(kZoneList, -1);
    showSubZones(window);
    EXPECT_EQ(selected(window).subZones, 0u);
    EXPECT_EQ(window.index(kSubZoneList), -1);
}

// Item texts of the zone list in order, so whole lists can be compared.
std::vector<std::string> zoneNamesShown(const WindowState& window) {
    std::vector<std::string> names;
    for (const DropDownItem& item : window.items(kZoneList)) names.push_back(item.text);
    return names;
}

// The 30-name flat list the current layout shows when no usable flat file is present.
const std::vector<std::string> kTodaysZones = {
    "影视", "娱乐", "音乐", "舞蹈", "动画", "绘画", "鬼畜", "游戏", "资讯", "知识",
    "人工智能", "科技数码", "汽车", "时尚美妆", "家装房产", "户外潮流", "健身", "体育运动", "手工", "美食",
    "小剧场", "旅游出行", "三农", "动物", "亲子", "健康", "情感", "vlog", "生活兴趣", "生活经验"};

// The layout in page.ini decides what the lists hold when the program starts. Today's page
// has one flat list: the one the last refresh wrote, else the built-in one; a catalogue with
// sub-zones in the file is the classic page's and is not taken for it.
TEST(FillCategoryLists, ShowTheListsOfTheLayoutInForce) {
    const std::string flatFile = "++知识++\r\n++vlog++\r\n";
    const std::string treeFile = "++生活--日常++\r\n++游戏--单机游戏--网络游戏++\r\n";
    struct Case {
        std::string layout;
        std::string file;  // data/fenlei.txt, UTF-8; "" for none
        std::string saved;
        std::vector<std::string> zones;
        std::string zone;
        std::string subZone;
    };
    // Under current, only f1 counts: 3 picks the fourth name, while 30 and -1 fall outside the 30
    // names and select the first. A flat file replaces the built-in list, but a file holding a
    // sub-zone tree is ignored there. Under classic the flat file is ignored, and f1/f2 pick from
    // the tree.
    const std::vector<Case> cases = {
        {"current", "", "f1=3\r\nf2=5", kTodaysZones, "舞蹈", "<none>"},
        {"current", "", "f1=30", kTodaysZones, "影视", "<none>"},  // beyond the list: the first
        {"current", "", "f1=-1", kTodaysZones, "影视", "<none>"},
        {"current", flatFile, "f1=1", {"知识", "vlog"}, "vlog", "<none>"},
        {"current", treeFile, "f1=1", kTodaysZones, "娱乐", "<none>"},
        {"classic", flatFile, "f1=1\r\nf2=3", {}, "游戏", "电子竞技"},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        dir.write("data/page.ini", "[page]\r\nlayout=" + c.layout + "\r\n");
        dir.write("data/setsoft.ini", "[pz]\r\n" + c.saved + "\r\n");
        // The catalogue file is written GBK-encoded.
        if (!c.file.empty()) dir.write("data/fenlei.txt", utf8ToGbk(c.file));
        WindowState window(controlTable());
        fillCategoryLists(window, dir.path());
        const std::string label = c.layout + " " + c.saved + " " + c.file;
        if (c.layout == "current") EXPECT_EQ(zoneNamesShown(window), c.zones) << label;
        if (c.layout == "classic") EXPECT_EQ(window.items(kZoneList).size(), 18u) << label;
        EXPECT_EQ(selected(window).zone, c.zone) << label;
        EXPECT_EQ(selected(window).subZone, c.subZone) << label;
        // The sub-zone list is enabled only under the classic layout.
        EXPECT_EQ(window.enabled(kSubZoneList), c.layout == "classic") << label;
        if (c.layout == "classic") continue;
        EXPECT_EQ(window.items(kSubZoneList).size(), 0u) << label;
        // 影视 is a classic zone too: choosing it on today's list still brings no sub-zones.
        window.setIndex(kZoneList, 0);
        showSubZones(window);
        EXPECT_EQ(window.items(kSubZoneList).size(), 0u) << label;
        EXPECT_EQ(window.index(kSubZoneList), -1) << label;
    }
}

// page.ini switched back to the classic page between two fills: the sub-zones return.
TEST(FillCategoryLists, TheClassicListsComeBackAfterTodaysPage) {
    testing::TempDir dir;
    dir.write("data/page.ini", "[page]\r\nlayout=current\r\n");
    // The same window is filled twice, so the second fill must restore the tree and re-enable the
    // sub-zone list. With no setsoft.ini, the first zone and its first sub-zone are chosen.
    WindowState window(controlTable());
    fillCategoryLists(window, dir.path());
    ASSERT_FALSE(window.enabled(kSubZoneList));
    dir.write("data/page.ini", "[page]\r\nlayout=classic\r\n");
    fillCategoryLists(window, dir.path());
    EXPECT_TRUE(window.enabled(kSubZoneList));
    EXPECT_EQ(selected(window).zone, "生活");
    EXPECT_EQ(selected(window).subZone, "日常");
}

// "刷新分类" in browser 7 with the page facts of dir's page.ini and a clock that does not wait.
RefreshOutcome refreshWithPageIni(testing::RecordingAutomation& browser, WindowState& window, Clipboard& clipboard,
                                  const testing::TempDir& dir) {
    // The layout and any selector candidates come from the page.ini in dir.
    PageProfileSource profiles(dir.path() / "data/page.ini");
    CategoryRefreshServices services{browser, window, clipboard, dir.path(), {}, &profiles};
    StopSignal stop;
    FakeClock clock;
    Waiter waiter(clock, stop);
    return refreshCategories(services, 7, waiter);
}

TEST(RefreshCategories, AwayFromTheUploadPageReturnsTheListsToTheSavedSelection) {
    testing::TempDir dir;
    dir.write("data/setsoft.ini", "[pz]\r\nf1=1\r\nf2=3\r\n");
    dir.write("data/page.ini", "[page]\r\nlayout=classic\r\n");
    WindowState window(controlTable());
    fillCategoryLists(window, CategorySelection{5, 1});
    testing::RecordingAutomation browser;
    // The zone opener reports absent, so the page is not treated as the upload page. Nothing is
    // clicked, the clipboard and fenlei.txt stay untouched, and the lists are refilled from
    // setsoft.ini's 1/3 instead of the 5/1 filled before.
    browser.scriptPresence(".select-box-v2-controller", {0});
    // A clipboard that keeps what it is given and starts from a marker text, so an untouched
    // clipboard is recognisable.
    struct : Clipboard {
        bool setText(const std::string& t) override {
            held = t;
            return true;
        }
        std::string text() override { return held; }
        std::string held = "untouched";
    } clipboard;
    int backgroundRuns = 0;
    PageProfileSource classic({}, SiteLayout::Classic);
    CategoryRefreshServices services{browser, window, clipboard, dir.path(),
                                     [&](std::function<void()> work) { ++backgroundRuns, work(); }, &classic};
    StopSignal stop;
    SystemClock clock;
    Waiter waiter(clock, stop);
    EXPECT_EQ(refreshCategories(services, 7, waiter), RefreshOutcome::ListsRefilled);
    EXPECT_EQ(backgroundRuns, 1);
    EXPECT_EQ(selected(window).zone, "游戏");
    EXPECT_EQ(selected(window).subZone, "电子竞技");
    EXPECT_EQ(browser.callsStartingWith("click").size(), 0u);
    EXPECT_EQ(clipboard.held, "untouched");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "fenlei.txt"));
}

// Stop, the window closing (which stops its tasks) or the browser going away in the middle of
// the zones would leave a catalogue missing its last zones, or with empty ones.
TEST(RefreshCategories, AReadingCutShortWritesNeitherTheFileNorTheClipboard) {
    enum class Cut { Stopped, BrowserGone };
    for (const Cut cut : {Cut::Stopped, Cut::BrowserGone}) {
        testing::TempDir dir;
        dir.write("data/fenlei.txt", "old");
        dir.write("data/page.ini", "[page]\r\nlayout=classic\r\n");
        WindowState window(controlTable());
        testing::RecordingAutomation browser;
        // Six zone entries are counted, but only the first has a text. The cut comes at the click
        // on the entry at index 4.
        browser.scriptPresence(".select-box-v2-controller", {1});
        browser.scriptCount(".pre-item-content", 6);
        browser.scriptText(".pre-item-content", {"生活"});
        testing::HeldClipboard clipboard;
        clipboard.setText("untouched");
        StopSignal stop;
        FakeClock clock;
        Waiter waiter(clock, stop);
        // Runs on each recorded automation line; at that click it either requests a stop or makes
        // the browser report itself disconnected.
        browser.onCall = [&](const std::string& line) {
            if (line != "click .pre-item-content @4") return;
            if (cut == Cut::Stopped) stop.request();
            if (cut == Cut::BrowserGone) browser.scriptConnected(0);
        };
        PageProfileSource classic({}, SiteLayout::Classic);
        CategoryRefreshServices services{browser, window, clipboard, dir.path(), {}, &classic};
        EXPECT_EQ(refreshCategories(services, 7, waiter), RefreshOutcome::Interrupted);
        EXPECT_EQ(dir.read("data/fenlei.txt"), "old");
        EXPECT_EQ(clipboard.text(), "untouched");
        // The bound of three clicks fails if zone entries go on being clicked after the cut.
        EXPECT_LE(browser.callsStartingWith("click .pre-item-content").size(), 3u) << "goes on after the cut";
    }
}

// page.ini may give the zone refresh's roles as candidates: the first that matches on the
// page is read, its entries counted once.
TEST(RefreshCategories, ReadsThroughTheFirstCandidateThatMatches) {
    testing::TempDir dir;
    // Each role lists candidates separated by ||, with or without spaces around it. The first
    // candidate of each role has no count on the recorded page and the second does.
    dir.write("data/page.ini", "[page]\r\nlayout=classic\r\n[selectors]\r\nzone_opener=.old-opener || .select-box-v2-controller\r\n"
                               "zone=.old-zone || .pre-item-content\r\nsub_zone_panel=.old-panel||.panel\r\n");
    WindowState window(controlTable());
    testing::RecordingAutomation browser;
    browser.scriptCount(".select-box-v2-controller", 1);
    browser.scriptCount(".pre-item-content", 3);
    browser.scriptCount(".panel", 1);
    browser.scriptText(".pre-item-content", {"生活", "游戏"});
    testing::HeldClipboard clipboard;
    // With three zone entries counted, the opener is clicked once and entries @2 and @3 after it.
    // Each entry click is followed by reading the panel's HTML, the entries are counted only once,
    // and no presence check is made.
    EXPECT_EQ(refreshWithPageIni(browser, window, clipboard, dir), RefreshOutcome::ReadFromPage);
    EXPECT_EQ(browser.callsStartingWith("click"),
              (std::vector<std::string>{"click .select-box-v2-controller @0", "click .pre-item-content @2",
                                        "click .pre-item-content @3"}));
    EXPECT_EQ(browser.callsStartingWith("html?"), (std::vector<std::string>{"html? .panel @0", "html? .panel @0"}));
    EXPECT_EQ(browser.callsStartingWith("count? .pre-item-content").size(), 1u);
    EXPECT_EQ(browser.callsStartingWith("exists?").size(), 0u);
    for (const char* zone : {"生活", "游戏"}) EXPECT_NE(clipboard.text().find(zone), std::string::npos) << clipboard.text();
}

// Today's page showing a zone list whose names cannot be read (a renamed class): the lists
// and the file the last good refresh left stay, rather than an empty zone list.
TEST(RefreshCategories, TodaysPageWithoutReadableZoneNamesChangesNothing) {
    testing::TempDir dir;
    dir.write("data/page.ini", "[page]\r\nlayout=current\r\n");
    dir.write("data/fenlei.txt", utf8ToGbk("++知识++\r\n"));
    WindowState window(controlTable());
    fillCategoryLists(window, dir.path());
    testing::RecordingAutomation browser;
    // The opener and three list items are present, but the name element inside them is missing, so
    // no names can be read.
    browser.scriptPresence(".video-human-type .select-controller", {1});
    browser.scriptCount(".video-human-type .drop-list-v2-item", 3);
    browser.scriptMissing(".video-human-type .drop-list-v2-item p.item-cont-main");
    testing::HeldClipboard clipboard;
    // NothingRead leaves fenlei.txt, and the one-zone list filled from it, as they were.
    EXPECT_EQ(refreshWithPageIni(browser, window, clipboard, dir), RefreshOutcome::NothingRead);
    EXPECT_EQ(dir.read("data/fenlei.txt"), utf8ToGbk("++知识++\r\n"));
    EXPECT_EQ(zoneNamesShown(window), std::vector<std::string>{"知识"});
}

TEST(SubZoneNamesInHtml, TakesTheTextAfterEachMarkerUpToTheNextParagraphEnd) {
    // Each name is the text between a class="item-main" opening tag and the next </p>. Other
    // paragraphs and the tags in between are skipped, and a marker with no closing </p> after it
    // yields nothing.
    EXPECT_EQ(subZoneNamesInHtml(R"(<div><p class="item-main">日常</p><span>x</span>)"
                                 R"(<p class="item-main">搞笑</p><p class="other">no</p></div>)"),
              (std::vector<std::string>{"日常", "搞笑"}));
    EXPECT_EQ(subZoneNamesInHtml(R"(<p class="item-main">)"), std::vector<std::string>{});
    EXPECT_EQ(subZoneNamesInHtml(""), std::vector<std::string>{});
    // The next search starts after the previous marker, not after its "</p>".
    EXPECT_EQ(subZoneNamesInHtml(R"(<p class="item-main"><b class="item-main">a</p>)"),
              (std::vector<std::string>{R"(<b class="item-main">a)", "a"}));
}

}  // namespace
}  // namespace clipmill
