/*
 * Tests that the main window's settings are saved to and restored from data/setsoft.ini. It covers
 * the escaping of field text and drop-down values, which lines a save keeps, refusal to replace a
 * file it cannot read, the file's permission bits, what each SaveMoment writes, and the zone and
 * creation-statement selections. Fixture files are built with iconv as GBK with CR LF, so the
 * expected bytes do not depend on the encoder under test. Each Program gives a test its own
 * temporary folder and a window at its defaults. A restart is mimicked by restoring into a second
 * WindowState built from controlTable().
 */
#include "settings/persistence.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <sstream>

#include "fixtures/file_mode.h"
#include "fixtures/temp_dir.h"
#include "fixtures/unreadable_file.h"
#include "settings/control_table.h"
#include "support/gbk.h"

namespace clipmill {
namespace {

// A file as Windows writes it: GBK bytes (converted here by the C library, not by the code
// under test) and CR LF line ends.
std::string windowsFile(const std::string& utf8Lines) {
    // Every LF becomes CR LF before encoding, so fixtures are written with plain "\n"; an input
    // that already has "\r\n" would end up with "\r\r\n".
    std::string crlf;
    for (char c : utf8Lines) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    iconv_t cd = iconv_open("GBK", "UTF-8");
    // A character takes at most two GBK bytes and at least one UTF-8 byte, so twice the input size
    // always leaves room for the output.
    std::string out(crlf.size() * 2, '\0');
    char* in = crlf.data();
    std::size_t inLeft = crlf.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    // iconv returns (size_t)-1 when a character has no GBK form; the test then fails, but the
    // prefix converted so far is still returned.
    const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    EXPECT_NE(result, static_cast<std::size_t>(-1)) << "fixture not representable in GBK";
    // outLeft is the unused tail of the buffer, so cutting it off leaves exactly the converted
    // bytes.
    out.resize(out.size() - outLeft);
    return out;
}

// getline splits on LF only, so each line keeps its trailing CR, and a last line without LF is
// still returned.
std::vector<std::string> fileLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of a file, each with its CR, leaving out the keys persistence writes.
std::vector<std::string> linesNotOurs(const std::string& bytes) {
    std::vector<std::string> kept;
    for (const std::string& line : fileLines(bytes)) {
        // Keys are compared in UTF-8, so the GBK line is decoded first; the key is everything
        // before the first '=', or the whole line when it has none.
        const std::string text = gbkToUtf8(line);
        const std::string key = text.substr(0, text.find('='));
        // A line counts as written by persistence only when it has an '=' and its key is f1, f2,
        // f3 or a control in the table. Keys are not trimmed, so "备注 = 保留原样" (key "备注 ") is kept,
        // as are section headers, comments and blank lines.
        const bool ours = text.find('=') != std::string::npos &&
                          (key == "f1" || key == "f2" || key == "f3" || findControl(key) != nullptr);
        if (!ours) kept.push_back(line);
    }
    return kept;
}

// A fresh main window with every control at its default, as at program start.
struct Program {
    testing::TempDir dir;
    WindowState window{controlTable()};
    // Loads the file from disk on every call, so it always reflects the most recent save.
    IniFile file() const { return IniFile::load(dir.path() / "data" / "setsoft.ini"); }
};

// Each case gives the text, its stored form and what restoring that stored form yields. The last
// two show that restoring is not the inverse of storing when the text already contains an escape.
TEST(FieldTextEscape, LineBreaksAndQuotesTravelAsEscapes) {
    struct Case {
        std::string text;
        std::string stored;
        std::string restored;
    } cases[] = {
        {"a\r\nb\r\nc", "a><br><b><br><c", "a\r\nb\r\nc"},
        {"say \"hi\"", "say #引号hi#引号", "say \"hi\""},
        // A break on its own would end the line in the file; it comes back as CR LF.
        {"a\nb\rc", "a><br><b><br><c", "a\r\nb\r\nc"},
        // Texts that happen to contain the escapes come back changed.
        {"x><br><y", "x><br><y", "x\r\ny"},
        {"x#引号y", "x#引号y", "x\"y"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeFieldText(c.text), c.stored) << c.text;
        EXPECT_EQ(unescapeFieldText(c.stored), c.restored) << c.stored;
    }
}

TEST(DropDownValue, ListsItemsThenIndexAndCurrentText) {
    // The items are written as text<|>number and joined by <||>, followed by <||>, the index, <|>
    // and the current item's text. Traced: with index 1 the value ends "1<|>游戏". Index -1 leaves
    // the current text empty, and an empty list leaves only "-1<|>". Quotes are escaped in both
    // the items and the current text.
    EXPECT_EQ(dropDownValue({{"动画", 1}, {"游戏", 4}}, 1), "动画<|>1<||>游戏<|>4<||>1<|>游戏");
    EXPECT_EQ(dropDownValue({{"动画", 1}}, -1), "动画<|>1<||>-1<|>");
    EXPECT_EQ(dropDownValue({}, -1), "-1<|>");
    EXPECT_EQ(dropDownValue({{"a\"b", 0}}, 0), "a#引号b<|>0<||>0<|>a#引号b");
}

TEST(Persistence, ChangedTextsAndRadioButtonsSurviveARestart) {
    Program before;
    before.window.setText("编辑框_标题库", "标题一\r\n标题二\r\n标题三");
    before.window.setText("编辑框_转载说明", "来自 \"某站\" 的><br><转载#引号");
    before.window.setText("编辑框_固定标签", "");
    before.window.setText("宽带_密码", "  secret  ");
    before.window.setChecked("单选框_标题库", true);
    before.window.setChecked("单选框_移动", true);
    before.window.setChecked("单选框_定时发布", true);
    before.window.setText("编辑框_定时开始", "09:30");
    before.window.setChecked("选择框_自动循环", false);
    ASSERT_TRUE(saveSettings(before.window, before.dir.path(), SaveMoment::SaveButton));

    const std::string bytes = before.dir.read("data/setsoft.ini");
    // The stored line must match the GBK, CR LF bytes, with each CR LF inside the value written as
    // ><br><.
    EXPECT_NE(bytes.find(windowsFile("编辑框_标题库=标题一><br><标题二><br><标题三\n")), std::string::npos);
    // An emptied field is still written, with an empty value.
    EXPECT_NE(bytes.find(windowsFile("编辑框_固定标签=\n")), std::string::npos);

    WindowState after(controlTable());
    restoreSettings(after, before.dir.path());
    EXPECT_EQ(after.text("编辑框_标题库"), "标题一\r\n标题二\r\n标题三");
    // The escape sequences typed literally into the field come back as a line break and a quote,
    // as in the escape test.
    EXPECT_EQ(after.text("编辑框_转载说明"), "来自 \"某站\" 的\r\n转载\"");
    EXPECT_EQ(after.text("宽带_密码"), "  secret  ");
    // An empty stored value is restored as the field's default rather than as empty text.
    EXPECT_EQ(after.text("编辑框_固定标签"), "原创+视频") << "an emptied field comes back at its default";
    EXPECT_TRUE(after.checked("单选框_标题库"));
    EXPECT_FALSE(after.checked("单选框_视频文件名"));
    EXPECT_TRUE(after.checked("单选框_移动"));
    EXPECT_FALSE(after.checked("单选框_删除"));
    EXPECT_TRUE(after.checked("单选框_定时发布"));
    EXPECT_FALSE(after.checked("单选框_立即发布"));
    // The check box was cleared before saving but comes back at its default, since check boxes are
    // not stored.
    EXPECT_TRUE(after.checked("选择框_自动循环")) << "check boxes are not stored";
    // Every other text field must come back exactly as it was before saving; the two skipped
    // fields are the ones this test expects to change.
    for (const ControlDef* field : controlsOfKind(ControlKind::TextField)) {
        if (field->name == "编辑框_固定标签" || field->name == "编辑框_转载说明") continue;
        EXPECT_EQ(after.text(field->name), before.window.text(field->name)) << field->name;
    }
}

// A file written by the Windows program and then edited by hand.
const char* const kWindowsWritten =
    "; 我的设置，手工修改过\n"
    "[编辑框]\n"
    "编辑框_转载说明=来源：#引号某站#引号\n"
    "编辑框_标题库=第一行><br><第二行\n"
    "编辑框_已删除的控件=旧的值\n"
    "编辑框_单账号上传=\n"
    "\n"
    "[单选框]\n"
    "单选框_自制=假\n"
    "单选框_转载=是\n"
    "单选框_系统封面=1\n"
    "单选框_系统封面_随机=假\n"
    "\n"
    "[自定义]\n"
    "; 这一节不是程序写的\n"
    "备注 = 保留原样\n";

TEST(Persistence, RestoresAFileWrittenOnWindows) {
    Program program;
    program.dir.write("data/setsoft.ini", windowsFile(kWindowsWritten));
    restoreSettings(program.window, program.dir.path());
    EXPECT_EQ(program.window.text("编辑框_转载说明"), "来源：\"某站\"");
    EXPECT_EQ(program.window.text("编辑框_标题库"), "第一行\r\n第二行");
    // The empty value in the file yields the field's default "3".
    EXPECT_EQ(program.window.text("编辑框_单账号上传"), "3");
    // "是" and "1" both select the radio button; only "假" clears it.
    EXPECT_TRUE(program.window.checked("单选框_转载")) << "a value neither 真 nor 假 selects";
    EXPECT_FALSE(program.window.checked("单选框_自制"));
    EXPECT_TRUE(program.window.checked("单选框_系统封面"));
    EXPECT_FALSE(program.window.checked("单选框_系统封面_随机"));
    EXPECT_TRUE(program.window.checked("单选框_混合标签")) << "a group without keys keeps its default";
}

// The save runs over the hand-edited file with the window at its defaults.
TEST(Persistence, SavingKeepsEveryLineThatIsNotOneOfOurKeys) {
    Program program;
    const std::string original = windowsFile(kWindowsWritten);
    program.dir.write("data/setsoft.ini", original);
    ASSERT_TRUE(saveSettings(program.window, program.dir.path(), SaveMoment::SaveButton));

    const std::string saved = program.dir.read("data/setsoft.ini");
    std::vector<std::string> expected = linesNotOurs(original);
    // Sections missing from the file are appended at its end, each header with its CR. "[pz]" is
    // ASCII, so it is the same in GBK.
    expected.push_back(windowsFile("[组合框]") + "\r");
    expected.push_back("[pz]\r");
    EXPECT_EQ(linesNotOurs(saved), expected);
    // A key that no control uses stays in its section on save.
    EXPECT_EQ(program.file().value("编辑框", "编辑框_已删除的控件"), "旧的值");
    // Reading trims the spaces around the key and value of the hand-written line.
    EXPECT_EQ(program.file().value("自定义", "备注"), "保留原样");
}

// Saving over a file that is there but could not be read would lose every setting in it.
TEST(Persistence, AFileThatCannotBeReadIsNeverReplaced) {
    // Covers both a file the process may not read and a folder at the file's path; makeUnreadable
    // places the original content for the first.
    for (const testing::Unreadable kind : {testing::Unreadable::NoPermission, testing::Unreadable::FolderInItsPlace}) {
        Program program;
        const std::filesystem::path path = program.dir.path() / "data" / "setsoft.ini";
        const std::string original = windowsFile(kWindowsWritten);
        testing::makeUnreadable(path, kind, original);
        bool saved = true;
        testing::asOrdinaryUser(
            [&] { saved = saveSettings(program.window, program.dir.path(), SaveMoment::SaveButton); });
        EXPECT_FALSE(saved) << static_cast<int>(kind);
        if (kind == testing::Unreadable::NoPermission) EXPECT_EQ(program.dir.read("data/setsoft.ini"), original);
        if (kind == testing::Unreadable::FolderInItsPlace) EXPECT_TRUE(std::filesystem::is_directory(path));
        // Nothing half-done is left next to it either.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
    }
}

// The file holds the broadband password: it is its owner's alone once the program saved it,
// also when it was found readable by others.
TEST(Persistence, TheSettingsFileIsTheOwnersAloneAfterEverySave) {
    // With umask 022 a plain new file would get 0644, so 0600 shows that the save sets the mode
    // itself.
    testing::ScopedUmask usual(022);
    Program program;
    program.window.setText("宽带_密码", "secret");
    const std::filesystem::path path = program.dir.path() / "data" / "setsoft.ini";
    ASSERT_TRUE(saveSettings(program.window, program.dir.path(), SaveMoment::SaveButton));
    EXPECT_EQ(testing::permissionBits(path), 0600u) << "created";
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(saveSettings(program.window, program.dir.path(), SaveMoment::WindowDestroyed));
    EXPECT_EQ(testing::permissionBits(path), 0600u) << "found at 0644";
}

// SaveButton writes both the drop-downs (section 组合框) and the zone selection (pz f1). CloseButton
// writes only the drop-downs, and WindowDestroyed writes only the selection. Text fields and radio
// buttons are written at every moment; the expected values are their defaults.
TEST(Persistence, EachMomentWritesItsSections) {
    struct Case {
        SaveMoment moment;
        bool dropDowns;
        bool selection;
    } cases[] = {{SaveMoment::SaveButton, true, true},
                 {SaveMoment::CloseButton, true, false},
                 {SaveMoment::WindowDestroyed, false, true}};
    for (const Case& c : cases) {
        Program program;
        program.window.setItems("组合框1", {{"生活", 0}, {"游戏", 0}});
        program.window.setIndex("组合框1", 1);
        ASSERT_TRUE(saveSettings(program.window, program.dir.path(), c.moment));
        const IniFile file = program.file();
        EXPECT_EQ(file.value("组合框", "组合框1").has_value(), c.dropDowns);
        EXPECT_EQ(file.value("pz", "f1").has_value(), c.selection);
        EXPECT_EQ(file.value("单选框", "单选框_自制"), "真");
        EXPECT_EQ(file.value("单选框", "单选框_转载"), "假");
        EXPECT_EQ(file.value("编辑框", "编辑框_单账号上传"), "3");
    }
}

TEST(Persistence, TheSavedZoneSelectionIsKeptByTheCloseButton) {
    Program program;
    // With no file, loading yields zone 0.
    EXPECT_EQ(loadCategorySelection(program.dir.path()).zone, 0) << "no file";
    program.window.setItems("组合框1", {{"生活", 0}, {"游戏", 0}});
    program.window.setItems("组合框2", {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}});
    program.window.setIndex("组合框1", 1);
    program.window.setIndex("组合框2", 3);
    saveSettings(program.window, program.dir.path(), SaveMoment::SaveButton);
    program.window.setIndex("组合框1", 0);
    // CloseButton writes 组合框1 with index 0 but leaves pz untouched, so the zone 1 and sub-zone 3
    // saved earlier are still what loads.
    saveSettings(program.window, program.dir.path(), SaveMoment::CloseButton);
    const CategorySelection saved = loadCategorySelection(program.dir.path());
    EXPECT_EQ(saved.zone, 1);
    EXPECT_EQ(saved.subZone, 3);
    EXPECT_EQ(program.file().value("组合框", "组合框1"), "生活<|>0<||>游戏<|>0<||>0<|>生活");

    // A non-numeric f1 gives zone 0, and the absent f2 gives sub-zone 0.
    program.dir.write("data/setsoft.ini", windowsFile("[pz]\nf1=abc\n"));
    EXPECT_EQ(loadCategorySelection(program.dir.path()).zone, 0);
    EXPECT_EQ(loadCategorySelection(program.dir.path()).subZone, 0);
}

// The creation statement is a choice the user makes once: it comes back after every way of
// leaving the program, and an index the list does not have leaves the first statement.
TEST(Persistence, TheCreationStatementSurvivesARestart) {
    const std::vector<std::string> statements = {"内容无需标注", "含AI生成内容", "含虚构演绎内容", "内容含营销信息",
                                                 "个人观点，仅供参考", "内容为转载", "内容为自制：未经作者允许，禁止转载"};
    for (const SaveMoment moment : {SaveMoment::SaveButton, SaveMoment::CloseButton, SaveMoment::WindowDestroyed}) {
        Program before;
        std::vector<std::string> offered;
        for (const DropDownItem& item : before.window.items("组合框_创作声明")) offered.push_back(item.text);
        EXPECT_EQ(offered, statements);
        EXPECT_EQ(before.window.index("组合框_创作声明"), 0);
        before.window.setIndex("组合框_创作声明", 5);
        ASSERT_TRUE(saveSettings(before.window, before.dir.path(), moment));
        // The statement is stored as its index in pz f3 at every moment, including CloseButton,
        // which writes no f1.
        EXPECT_EQ(before.file().value("pz", "f3"), "5");

        WindowState after(controlTable());
        restoreSettings(after, before.dir.path());
        EXPECT_EQ(after.index("组合框_创作声明"), 5) << static_cast<int>(moment);
    }
    // The list has seven statements (indices 0 to 6), so 7 is out of range; 7, -1, a non-numeric
    // value and an empty value all restore index 0.
    for (const char* stored : {"7", "-1", "abc", ""}) {
        Program program;
        program.dir.write("data/setsoft.ini", windowsFile(std::string("[pz]\nf1=2\nf3=") + stored + "\n"));
        restoreSettings(program.window, program.dir.path());
        EXPECT_EQ(program.window.index("组合框_创作声明"), 0) << stored;
    }
}

}  // namespace
}  // namespace clipmill
