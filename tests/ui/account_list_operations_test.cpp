/*
 * Tests the account list 超级列表框1, its 账号管理 context menu, and the buttons and fields around it,
 * through the WindowTest fixture. Accounts are added through the menu and kept as
 * data/list/<id>.json. The tests check how each operation renumbers rows, deletes files, asks for
 * confirmation, refuses a bad id, fills fields on selection, and fills folder and category
 * widgets. Many operations finish asynchronously, so results are polled with waitUntil or follow
 * waitForTasks. processEvents is used before checking that something did not happen.
 */
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "catalogue/category_lists.h"
#include "window_fixture.h"

namespace clipmill::ui::testing {
namespace {

namespace fs = std::filesystem;

// The text that label 标签14 must show after the material folder changes.
constexpr const char* kHint = "修改素材目录后，一定点击【修改账号信息】让设置生效";

class ListOperationsTest : public WindowTest {
protected:
    QTreeWidget* list() const { return widget<QTreeWidget>("超级列表框1"); }
    // Actions are found by their text inside the menu named 账号管理 that belongs to the list.
    QAction* action(const char* text) const {
        return list()->findChild<QMenu*>("账号管理")->findChild<QAction*>(toQt(text));
    }

    // Accounts 100, 101, ... with the material folders /videos/1, /videos/2, ...
    void addAccounts(int count) {
        // The add action takes the folder from the field, so the field is set before each trigger;
        // account i gets /videos/i.
        for (int i = 1; i <= count; ++i) {
            program->window().setText("编辑框_视频素材目录", "/videos/" + std::to_string(i));
            action("添加账号")->trigger();
        }
        // Adding completes asynchronously, so this waits until all the rows exist.
        ASSERT_TRUE(waitUntil([&] { return list()->topLevelItemCount() == count; }));
    }

    // After a reload the row order need not follow the ids, so id lists are sorted before
    // comparing.
    static std::vector<std::string> sorted(std::vector<std::string> texts) {
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    // Returns the displayed text of column col for each top-level row, in row order.
    std::vector<std::string> column(int col) const {
        std::vector<std::string> texts;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            texts.push_back(fromQt(list()->topLevelItem(i)->text(col)));
        return texts;
    }

    void select(int row) { list()->setCurrentItem(list()->topLevelItem(row)); }
    ::testing::AssertionResult shown(const std::string& control, const std::string& text) const {
        // Polls until the line edit shows the text, and returns a result that ASSERT or EXPECT can
        // report.
        return waitUntil([&] { return fieldTextOf(control) == text; });
    }
    std::string fieldTextOf(const std::string& control) const { return fromQt(widget<QLineEdit>(control)->text()); }
};

TEST_F(ListOperationsTest, MovingTheSecondOfFiveRowsToTheBottomKeepsTheOtherNumbersAndLeavesTheStatusBehind) {
    addAccounts(5);
    program->accounts().setCell(1, kColumnDoneToday, "3");
    select(1);
    action("此项移动到最底部")->trigger();

    ASSERT_TRUE(waitUntil([&] { return column(kColumnId).back() == "101"; }));
    // The rows left in place keep their numbers, and the moved row is numbered 5, so the gap at 2
    // stays and 5 appears twice. Traced: 1..5 with row 2 moved gives 1, 3, 4, 5, then 5 for the
    // appended row.
    EXPECT_EQ(column(kColumnIndex), (std::vector<std::string>{"1", "3", "4", "5", "5"}));
    EXPECT_EQ(column(kColumnId), (std::vector<std::string>{"100", "102", "103", "104", "101"}));
    EXPECT_EQ(column(kColumnFolder).back(), "/videos/2");
    // The moved row's done-today and status cells are left empty.
    EXPECT_EQ(program->accounts().cell(4, kColumnDoneToday), "");
    EXPECT_EQ(program->accounts().cell(4, kColumnStatus), "");
    // The files are not touched: a reload numbers all five from 1 again.
    QTest::mouseClick(widget("按钮_读取所有账号"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return column(kColumnIndex) == std::vector<std::string>{"1", "2", "3", "4", "5"}; }));
    EXPECT_EQ(sorted(column(kColumnId)), (std::vector<std::string>{"100", "101", "102", "103", "104"}));
}

// Deleting from the menu renumbers the rows, but the button keeps the remaining numbers, so 1, 2,
// 3 becomes 1, 3.
TEST_F(ListOperationsTest, DeletingFromTheMenuRenumbersWhileTheButtonLeavesAGap) {
    addAccounts(4);
    const fs::path files = dir.path() / "data" / "list";
    select(1);
    action("删除此账号")->trigger();
    ASSERT_TRUE(waitUntil([&] { return column(kColumnIndex) == std::vector<std::string>{"1", "2", "3"}; }));
    ASSERT_TRUE(waitUntil([&] { return sorted(column(kColumnId)) == std::vector<std::string>{"100", "102", "103"}; }));
    EXPECT_FALSE(fs::exists(files / "101.json"));

    // The order after the menu delete is not fixed, so the ids are captured and the expectations
    // are built from them.
    const std::vector<std::string> ids = column(kColumnId);
    select(1);
    // The queued answer says yes to the confirmation the button shows.
    dialogs.answers = {true};
    QTest::mouseClick(widget("按钮_删除本账号"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list()->topLevelItemCount() == 2; }));
    EXPECT_EQ(column(kColumnIndex), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(column(kColumnId), (std::vector<std::string>{ids[0], ids[2]}));
    EXPECT_FALSE(fs::exists(files / (ids[1] + ".json")));
    EXPECT_TRUE(fs::exists(files / (ids[0] + ".json")) && fs::exists(files / (ids[2] + ".json")));
}

// "删除本账号" deletes the account of the selected row, whatever the id field says, and only
// once the user said yes to a question that names it.
TEST_F(ListOperationsTest, TheDeleteButtonAsksThenDeletesTheSelectedRowsAccount) {
    addAccounts(3);
    const fs::path files = dir.path() / "data" / "list";
    auto filesLeft = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(files)) names.push_back(entry.path().filename());
        return sorted(names);
    };
    const std::vector<std::string> all = {"100.json", "101.json", "102.json"};
    select(1);
    ASSERT_TRUE(shown("编辑框_账号标识", "101"));
    // The id field now names another account, which the delete must ignore.
    program->window().setText("编辑框_账号标识", "102");

    dialogs.answers = {false};
    QTest::mouseClick(widget("按钮_删除本账号"), Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, clipmill::testing::RecordingDialogs::Kind::Confirm);
    // The question names the selected row's id, 101, and not the 102 typed into the field.
    EXPECT_NE(dialogs.shown[0].text.find("101"), std::string::npos) << dialogs.shown[0].text;
    EXPECT_EQ(dialogs.shown[0].text.find("102"), std::string::npos) << dialogs.shown[0].text;
    // Lets any queued work run before checking that the cancelled delete removed nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(filesLeft(), all) << "cancelled";
    EXPECT_EQ(column(kColumnId), (std::vector<std::string>{"100", "101", "102"}));

    dialogs.answers = {true};
    QTest::mouseClick(widget("按钮_删除本账号"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return column(kColumnId) == std::vector<std::string>{"100", "102"}; }));
    EXPECT_EQ(column(kColumnIndex), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(filesLeft(), (std::vector<std::string>{"100.json", "102.json"}));

    // With no row selected, the button shows an information message and deletes nothing, even
    // though the answer queued is yes.
    list()->clearSelection();
    dialogs.shown.clear();
    dialogs.answers = {true};
    QTest::mouseClick(widget("按钮_删除本账号"), Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, clipmill::testing::RecordingDialogs::Kind::Information);
    EXPECT_EQ(dialogs.shown[0].text, "请先在账号列表中选中要删除的账号");
    QCoreApplication::processEvents();
    EXPECT_EQ(filesLeft(), (std::vector<std::string>{"100.json", "102.json"})) << "no row selected";
    EXPECT_EQ(column(kColumnId), (std::vector<std::string>{"100", "102"}));
}

// A file whose id could name another file or folder is not loaded: its row says why when the
// pointer rests on it, and logging it in is refused instead of opening some account's browser.
TEST_F(ListOperationsTest, AnAccountFileWithAnUnusableIdIsShownRefusedAndCannotBeLoggedIn) {
    dir.write("data/list/100.json", R"({"缓存id":"100","素材目录":"/videos/1"})");
    // The id "../x" would reach outside the list folder, so this file must be refused.
    dir.write("data/list/101.json", R"({"昵称":"坏","缓存id":"../x","素材目录":"/videos/2"})");
    QTest::mouseClick(widget("按钮_读取所有账号"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list()->topLevelItemCount() == 2; }));
    const std::vector<std::string> status = column(kColumnStatus);
    // The row order is not fixed, so the refused row is the one whose status is not empty.
    const int refused = status[0].empty() ? 1 : 0;
    ASSERT_EQ(status[refused], "账号标识无效，未载入");
    const QTreeWidgetItem* item = list()->topLevelItem(refused);
    EXPECT_EQ(fromQt(item->text(kColumnId)), "");
    EXPECT_EQ(fromQt(item->text(kColumnFolder)), "");
    const std::string why = fromQt(item->toolTip(kColumnStatus));
    EXPECT_NE(why.find("101.json"), std::string::npos) << why;
    // The tooltip names the file and quotes the refused id.
    EXPECT_NE(why.find("“../x”"), std::string::npos) << why;

    select(refused);
    action("配置登陆此账号")->trigger();
    window->waitForTasks();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // Logging in uses the refused row's empty id, so the message quotes an empty id and no huancun
    // folder is created.
    EXPECT_NE(dialogs.shown[0].text.find("账号标识“”无效"), std::string::npos) << dialogs.shown[0].text;
    EXPECT_FALSE(fs::exists(dir.path() / "huancun"));
}

TEST_F(ListOperationsTest, ItemsThatNeedARowDoNothingWithoutOne) {
    addAccounts(3);
    list()->clearSelection();
    // The model's current row and the id field both point at 102, but with nothing selected in the
    // list none of the four actions may act on them.
    program->accounts().setCurrentRow(2);
    program->window().setText("编辑框_账号标识", "102");
    for (const char* item : {"删除此账号", "配置登陆此账号", "此项移动到最底部", "使用cookies登陆此账号"}) {
        SCOPED_TRACE(item);
        action(item)->trigger();
        window->waitForTasks();
        QCoreApplication::processEvents();
        EXPECT_EQ(column(kColumnId), (std::vector<std::string>{"100", "101", "102"}));
        // Neither the current row nor the id field is changed by any action.
        EXPECT_EQ(program->accounts().currentRow(), 2);
        EXPECT_EQ(program->window().text("编辑框_账号标识"), "102");
    }
    EXPECT_FALSE(fs::exists(dir.path() / "huancun"));
}

TEST_F(ListOperationsTest, ARowWithoutFolderKeepsThePreviousFolderWhichModifyThenStores) {
    addAccounts(2);
    // Row 1 is left without a material folder.
    program->accounts().setCell(1, kColumnFolder, "");
    select(0);
    ASSERT_TRUE(shown("编辑框_视频素材目录", "/videos/1"));
    select(1);
    ASSERT_TRUE(shown("编辑框_账号标识", "101"));
    EXPECT_EQ(program->accounts().currentRow(), 1);
    // Selecting a row with an empty folder makes it current but leaves the field holding row 0's
    // /videos/1.
    EXPECT_EQ(fieldTextOf("编辑框_视频素材目录"), "/videos/1");

    // Modify stores the field as it stands, so after clearing and reloading both rows show
    // /videos/1.
    QTest::mouseClick(widget("按钮_修改账号信息"), Qt::LeftButton);
    program->accounts().clear();
    QTest::mouseClick(widget("按钮_读取所有账号"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return column(kColumnFolder) == std::vector<std::string>{"/videos/1", "/videos/1"}; }));
}

// Selecting a row shows its collection, none included: an account without one must not take
// the previous account's on its next modify. Moving a row to the bottom carries it along.
TEST_F(ListOperationsTest, SelectingARowShowsItsCollectionWhichModifyStores) {
    dir.write("data/list/100.json", R"({"缓存id":"100","素材目录":"/videos/1","合集":"日常合集"})");
    dir.write("data/list/101.json", R"({"缓存id":"101","素材目录":"/videos/2"})");
    QTest::mouseClick(widget("按钮_读取所有账号"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list()->topLevelItemCount() == 2; }));
    // The rows are matched by id, since the order after reading is not fixed.
    const int withOne = column(kColumnId)[0] == "100" ? 0 : 1;
    const int without = 1 - withOne;
    EXPECT_EQ(column(kColumnCollection)[withOne], "日常合集");
    select(withOne);
    ASSERT_TRUE(shown("编辑框_合集", "日常合集"));
    select(without);
    // A row without a collection clears the field instead of keeping the previous row's text.
    ASSERT_TRUE(shown("编辑框_合集", ""));

    widget<QLineEdit>("编辑框_合集")->setText(toQt("教程合集"));
    QTest::mouseClick(widget("按钮_修改账号信息"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return column(kColumnCollection)[without] == "教程合集"; }));
    // The file is written with a space after the colon, as this search expects.
    EXPECT_NE(dir.read("data/list/101.json").find("\"合集\": \"教程合集\""), std::string::npos);

    select(withOne);
    action("此项移动到最底部")->trigger();
    ASSERT_TRUE(waitUntil([&] { return column(kColumnId).back() == "100"; }));
    // After the move the order is 101 then 100, and each collection travels with its row.
    EXPECT_EQ(column(kColumnCollection), (std::vector<std::string>{"教程合集", "日常合集"}));
}

TEST_F(ListOperationsTest, ChangingTheMaterialFolderShowsTheHintWhetherTypedOrSetBySelection) {
    addAccounts(2);
    auto* hint = widget<QLabel>("标签14");
    // The caption is cleared first, so it can be seen being set again.
    program->window().setCaption("标签14", "");
    ASSERT_TRUE(waitUntil([&] { return hint->text().isEmpty(); }));
    QTest::keyClicks(widget("编辑框_视频素材目录"), "x");
    EXPECT_TRUE(waitUntil([&] { return fromQt(hint->text()) == kHint; }));

    program->window().setCaption("标签14", "");
    ASSERT_TRUE(waitUntil([&] { return hint->text().isEmpty(); }));
    select(0);
    // Selecting a row sets the folder field and shows the hint, just like typing.
    EXPECT_TRUE(waitUntil([&] { return fromQt(hint->text()) == kHint; }));
}

TEST_F(ListOperationsTest, FolderButtonsFillTheirFieldWithThePickedFolderAndCancelKeepsIt) {
    for (auto [button, field] :
         {std::pair{"按钮8", "编辑框_视频素材目录"}, std::pair{"按钮9", "编辑框_使用过视频目录"}}) {
        SCOPED_TRACE(button);
        program->window().setText(field, "/before");
        std::vector<std::pair<std::string, std::string>> asked;
        std::optional<std::string> answer = "  /picked/素材 ";
        // The scripted picker records each prompt and start folder and returns the current answer.
        window->folderPicker().setScript([&](const std::string& prompt, const std::string& start) {
            asked.emplace_back(prompt, start);
            return answer;
        });
        QTest::mouseClick(widget(button), Qt::LeftButton);
        // The picked path is trimmed of its surrounding spaces before it fills the field.
        EXPECT_TRUE(shown(field, "/picked/素材"));
        // An empty answer stands for a cancelled picker; the field must keep the last folder
        // picked.
        answer.reset();
        QTest::mouseClick(widget(button), Qt::LeftButton);
        EXPECT_EQ(program->window().text(field), "/picked/素材");
        ASSERT_EQ(asked.size(), 2u);
        // The picker starts in the fixture's folder, not at the folder shown in the field.
        EXPECT_EQ(asked[0], std::pair(std::string("请选择一个文件夹"), dir.str()));
    }
}

TEST_F(ListOperationsTest, ChoosingMoveFillsAnEmptyUsedFolderOnceAndCreatesIt) {
    const fs::path used = dir.path() / "已使用视频";
    program->window().setText("编辑框_使用过视频目录", "");
    // 删除 is selected first, so the click on 移动 is a change of choice.
    program->window().setChecked("单选框_删除", true);
    QTest::mouseClick(widget("单选框_移动"), Qt::LeftButton);
    // An empty used-folder field is filled with <dir>/已使用视频, and that folder is created.
    ASSERT_TRUE(shown("编辑框_使用过视频目录", used.string()));
    EXPECT_TRUE(fs::is_directory(used));

    program->window().setText("编辑框_使用过视频目录", "/elsewhere");
    QTest::mouseClick(widget("单选框_删除"), Qt::LeftButton);
    // Choosing 移动 again with the field already set leaves the field as it is.
    QTest::mouseClick(widget("单选框_移动"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(program->window().text("编辑框_使用过视频目录"), "/elsewhere");
}

TEST_F(ListOperationsTest, SubZonesFollowTheZoneTheUserChoosesAndRefreshWithoutUploadPageRestoresTheSavedOne) {
    dir.write("data/page.ini", "[page]\r\nlayout=classic\r\n");
    fillCategoryLists(program->window(), CategorySelection{});
    auto* zones = widget<QComboBox>("组合框1");
    auto* subZones = widget<QComboBox>("组合框2");
    // With the default selection, the zone list holds 18 zones and the sub-zone list shows 日常.
    ASSERT_TRUE(waitUntil([&] { return zones->count() == 18 && subZones->currentText() == "日常"; }));

    zones->setFocus();
    // A key press counts as the user's choice, so the sub-zones are refilled with the eight
    // entries for 游戏, with index 0 current.
    QTest::keyClick(zones, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return subZones->itemText(0) == "单机游戏"; }));
    EXPECT_EQ(zones->currentText(), "游戏");
    EXPECT_EQ(subZones->count(), 8);
    EXPECT_EQ(subZones->currentIndex(), 0);

    // A zone selected by the program does not refill the sub-zones by itself.
    program->window().setIndex("组合框1", 4);
    // Setting the index from code changes the zone but leaves the sub-zones as they were.
    ASSERT_TRUE(waitUntil([&] { return zones->currentText() == "影视"; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(subZones->itemText(0), "单机游戏");

    // No browser shows the upload page: the lists go back to the (absent) saved selection.
    QTest::mouseClick(widget("按钮4"), Qt::LeftButton);
    window->waitForTasks();
    // Refreshing with no browser sets both lists back to the default selection and writes no
    // fenlei.txt.
    EXPECT_TRUE(waitUntil([&] { return zones->currentText() == "生活" && subZones->currentText() == "日常"; }));
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "fenlei.txt"));
}

TEST_F(ListOperationsTest, BrowserVersionWithoutABrowserShowsTheCaptionsWithEmptyValues) {
    QTest::mouseClick(widget("按钮11"), Qt::LeftButton);
    window->waitForTasks();
    // With no browser, each caption line stays but its value is empty. The lines are joined by CR
    // LF, and the last line gives the software version.
    EXPECT_TRUE(waitUntil([&] {
        return program->window().caption("标签_版本") ==
               "浏览器版本：\r\nV8引擎版本：\r\nUA：\r\n协议版本：\r\nwebkit版本：\r\n软件版本：8.8";
    }));
}

}  // namespace
}  // namespace clipmill::ui::testing
