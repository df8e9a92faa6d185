/*
 * Tests of AccountStore run against a fresh temporary folder: each test builds a window holding
 * the three edit fields, an account table and dialogs that only record what they would show, hands
 * all of them to the store, then drives add, modify, load and delete. Results are checked in three
 * places: the account files under data/list/<id>.json, the table's cells, and the list of boxes
 * recorded. Tests that touch the trash point XDG_DATA_HOME at the temporary folder, so the user's
 * own trash is never involved.
 */
#include "accounts/account_store.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "accounts/account_file.h"
#include "fixtures/file_mode.h"
#include "fixtures/poll_until.h"
#include "fixtures/recording_dialogs.h"
#include "fixtures/scoped_env.h"
#include "fixtures/temp_dir.h"
#include "fixtures/unreadable_file.h"

namespace clipmill {
namespace {

namespace fs = std::filesystem;
using testing::RecordingDialogs;
using testing::ScopedEnv;
using testing::TempDir;

// The three edit controls the store reads its input from; the id field starts as "100", and add
// overwrites it with the id it picks.
std::vector<ControlDef> editFields() {
    return {
        {.name = AccountStore::kFolderField, .kind = ControlKind::TextField},
        {.name = AccountStore::kIdField, .kind = ControlKind::TextField, .defaultText = "100"},
        {.name = AccountStore::kCollectionField, .kind = ControlKind::TextField},
    };
}

// Sorted so the comparisons do not depend on the order in which the directory iterator returns
// entries.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The members are declared in the order they must be built: store comes last, so dir, window,
// table and dialogs already exist when it is given references to them.
class AccountStoreTest : public ::testing::Test {
protected:
    // The raw text of the file, for checks of exact bytes; readFile below parses it instead.
    std::string file(const std::string& id) { return dir.read("data/list/" + id + ".json"); }
    void writeFile(const std::string& id, const std::string& json) { dir.write("data/list/" + id + ".json", json); }
    // The path is dereferenced without a check, so only ids the store maps to a path may be passed
    // here.
    AccountRecord readFile(const std::string& id) {
        AccountRecord record;
        readAccountFile(*store.accountFilePath(id), record);
        return record;
    }
    // Columns 0 to 4 of a row.
    std::vector<std::string> cells(int row) {
        auto r = table.row(row);
        return {r[0], r[1], r[2], r[3], r[4]};
    }
    // Only the id and folder fields are set; the collection field keeps whatever an earlier step
    // put there.
    void edit(const std::string& id, const std::string& folder) {
        window.setText(AccountStore::kIdField, id);
        window.setText(AccountStore::kFolderField, folder);
    }

    TempDir dir;
    WindowState window{editFields()};
    AccountTable table;
    RecordingDialogs dialogs;
    AccountStore store{dir.path(), window, table, dialogs};
};

// Files 100 and 102 already exist, so the lowest free id is 101; the row already in the table
// makes the new row index 1, numbered "2".
TEST_F(AccountStoreTest, AddTakesTheFirstFreeIdAndWritesTheNewAccount) {
    writeFile("100", "{}");
    writeFile("102", "{}");
    table.appendRow();
    window.setText(AccountStore::kFolderField, "/videos/a");

    store.addAccount();
    EXPECT_EQ(window.text(AccountStore::kIdField), "101");
    EXPECT_EQ(table.currentRow(), 1);
    // Cells are the number, nickname, folder, id and status; the nickname cell stays empty until
    // the file's placeholder is replaced.
    EXPECT_EQ(cells(1), (std::vector<std::string>{"2", "", "/videos/a", "101", "已添加"}));
    // Exact bytes: a fixed key order, four-space indent, categories as the number 0, and a
    // trailing newline.
    EXPECT_EQ(file("101"),
              "{\n    \"昵称\": \"自动获取\",\n    \"素材目录\": \"/videos/a\",\n    \"缓存id\": \"101\",\n"
              "    \"分类1\": 0,\n    \"分类2\": 0,\n    \"标签\": \"\",\n    \"简介\": \"\",\n    \"合集\": \"\"\n}\n");

    // With 100, 101 and 102 taken, the next add moves on to 103 and appends row 2.
    store.addAccount();
    EXPECT_EQ(window.text(AccountStore::kIdField), "103");
    EXPECT_EQ(table.currentRow(), 2);
    EXPECT_EQ(readFile("103").text("缓存id"), "103");

    // Once 100's file is removed, the search from 100 upward finds it free again: the lowest free
    // id wins, not the one after the highest.
    fs::remove(*store.accountFilePath("100"));
    EXPECT_EQ(store.nextFreeId(), "100");
}

// Account files hold the login cookies: each is its owner's alone once the program wrote it,
// also when it was found readable by others.
TEST_F(AccountStoreTest, AccountFilesAreTheOwnersAloneWhenAddedAndAfterAModify) {
    // Under umask 022 a file created with default mode would be 0644, so 0600 shows that the store
    // sets the mode itself.
    testing::ScopedUmask usual(022);
    store.addAccount();
    const fs::path path = dir.path() / "data" / "list" / "100.json";
    EXPECT_EQ(testing::permissionBits(path), 0600u) << "added";
    ::chmod(path.c_str(), 0644);
    edit("100", "/videos/b");
    store.modifyAccount();
    EXPECT_EQ(readFile("100").text("素材目录"), "/videos/b");
    EXPECT_EQ(testing::permissionBits(path), 0600u) << "modified after it was found at 0644";
}

// TempDir starts empty, so this add also has to create data/list; an empty folder field is still
// written as a key holding an empty string.
TEST_F(AccountStoreTest, AddWithEmptyFolderCreatesTheListFolderAndStoresEmptyText) {
    store.addAccount();

    EXPECT_EQ(cells(0), (std::vector<std::string>{"1", "", "", "100", "已添加"}));
    AccountRecord record = readFile("100");
    EXPECT_TRUE(record.has("素材目录"));
    EXPECT_EQ(record.text("素材目录"), "");
    EXPECT_TRUE(dialogs.shown.empty());
}

// The row and file are compared before and after each case, so a refused modify must change
// neither of them.
TEST_F(AccountStoreTest, ModifyRefusesEmptyFieldsAndChangesNothing) {
    const std::string stored = "{\"昵称\":\"小明\",\"素材目录\":\"/old\",\"缓存id\":\"100\"}";
    writeFile("100", stored);
    store.loadAccountList();
    const auto rowBefore = table.row(0);
    struct Case {
        std::string id, folder, message;
    };
    // When both fields are empty, the message names the id, so the id is checked before the
    // folder.
    const std::vector<Case> cases = {
        {"", "/new", "账号标识 不能为空"},
        {"100", "", "视频素材目录 不能为空"},
        {"", "", "账号标识 不能为空"},
    };
    for (const auto& c : cases) {
        // Cleared on every pass, so each case expects exactly its own single box.
        dialogs.shown.clear();
        edit(c.id, c.folder);
        store.modifyAccount();
        EXPECT_EQ(dialogs.shown, (std::vector<RecordingDialogs::Shown>{
                                     {RecordingDialogs::Kind::Information, c.message, "信息："}}));
        EXPECT_EQ(file("100"), stored);
        EXPECT_EQ(table.row(0), rowBefore);
    }
}

// The file carries a nickname, a category, a tag and two keys the program does not name, so the
// test can see which keys modify resets and which it keeps.
TEST_F(AccountStoreTest, ModifyRewritesFolderAndFixedKeysButKeepsNickAndOtherKeys) {
    writeFile("100", "{\"昵称\":\"小明\",\"素材目录\":\"/old\",\"缓存id\":\"100\",\"分类1\":21,\"标签\":\"t\","
                     "\"cookies\":\"c=1\",\"次数\":3}");
    writeFile("101", "{\"缓存id\":\"101\"}");
    store.loadAccountList();
    // Load order follows the folder, not the ids, so the row is found by its id.
    int row = table.cell(0, kColumnId) == "100" ? 0 : 1;
    table.chooseRow(row);

    edit("100", "/new");
    store.modifyAccount();

    AccountRecord record = readFile("100");
    EXPECT_EQ(record.text("昵称"), "小明");
    EXPECT_EQ(record.text("素材目录"), "/new");
    EXPECT_EQ(record.text("缓存id"), "100");
    // The fixed keys are written afresh: 分类1 returns to 0, 分类2 is added and 标签 is emptied, while
    // cookies and 次数 survive.
    EXPECT_EQ(record.integer("分类1"), 0);
    EXPECT_TRUE(record.has("分类2"));
    EXPECT_EQ(record.text("标签"), "");
    EXPECT_EQ(record.text("cookies"), "c=1");
    EXPECT_EQ(record.integer("次数"), 3);
    EXPECT_EQ(table.cell(row, kColumnFolder), "/new");
    EXPECT_EQ(table.cell(row, kColumnNick), "小明");
    // The other account's file gains no folder, so modify writes only the chosen row's file.
    EXPECT_EQ(readFile("101").text("素材目录"), "");
    EXPECT_TRUE(dialogs.shown.empty());
}

// The collection is edited with the other fields: add and modify store the field's text, also
// an empty one that clears it, and a reload shows what the files hold.
TEST_F(AccountStoreTest, CollectionIsStoredByAddAndModifyAndShownFromTheFile) {
    window.setText(AccountStore::kCollectionField, "日常合集");
    store.addAccount();
    EXPECT_EQ(table.cell(0, kColumnCollection), "日常合集");
    EXPECT_EQ(readFile("100").text("合集"), "日常合集");

    writeFile("101", "{\"昵称\":\"小明\",\"素材目录\":\"/old\",\"缓存id\":\"101\",\"cookies\":\"c=1\",\"次数\":3}");
    store.loadAccountList();
    // rowOf again, since rows follow the folder order.
    const int row = table.rowOf("101");
    // A file without a 合集 key shows an empty cell.
    EXPECT_EQ(table.cell(row, kColumnCollection), "");
    table.chooseRow(row);
    edit("101", "/old");
    window.setText(AccountStore::kCollectionField, "旅行记录");
    store.modifyAccount();
    EXPECT_EQ(table.cell(row, kColumnCollection), "旅行记录");
    AccountRecord record = readFile("101");
    EXPECT_EQ(record.text("合集"), "旅行记录");
    EXPECT_EQ(record.text("昵称"), "小明");
    EXPECT_EQ(record.text("cookies"), "c=1");
    EXPECT_EQ(record.integer("次数"), 3);

    store.loadAccountList();
    EXPECT_EQ(table.cell(table.rowOf("100"), kColumnCollection), "日常合集");
    EXPECT_EQ(table.cell(table.rowOf("101"), kColumnCollection), "旅行记录");

    table.chooseRow(table.rowOf("101"));
    // An empty field is stored as an empty value, which clears the collection without dropping the
    // other keys.
    window.setText(AccountStore::kCollectionField, "");
    store.modifyAccount();
    EXPECT_EQ(readFile("101").text("合集"), "");
    EXPECT_EQ(readFile("101").text("cookies"), "c=1");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(AccountStoreTest, ModifyLeavesAnAccountFileThatCannotBeReadAsItIs) {
    using testing::Unreadable;
    const std::string content = "{\"缓存id\":\"100\",\"cookies\":\"SESSDATA=keep\"}";
    // Two ways a file can exist yet fail to be read: no read permission, or a folder standing at
    // its path.
    for (Unreadable kind : {Unreadable::NoPermission, Unreadable::FolderInItsPlace}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Each kind starts from a fresh list folder so the previous kind's leftovers cannot affect
        // it.
        fs::remove_all(store.listFolder());
        fs::create_directories(store.listFolder());
        const fs::path path = *store.accountFilePath("100");
        testing::makeUnreadable(path, kind, content);
        dialogs.shown.clear();
        table.clear();
        table.chooseRow(table.appendRow());
        edit("100", "/new");

        // Run as an ordinary user, because a privileged process could read the file despite its
        // permission bits.
        testing::asOrdinaryUser([&] { store.modifyAccount(); });

        if (kind == Unreadable::NoPermission) {
            // Read permission is restored only so the test can compare the untouched content.
            fs::permissions(path, fs::perms::owner_read);
            EXPECT_EQ(file("100"), content);
        } else {
            EXPECT_TRUE(fs::is_directory(path));
        }
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_NE(dialogs.shown[0].text.find("账号文件无法读取"), std::string::npos);
    }
}

// The row has an id but no file exists yet; modify then creates a file holding only what modify
// writes.
TEST_F(AccountStoreTest, ModifyOfAnAccountWithoutFileCreatesIt) {
    fs::create_directories(store.listFolder());
    table.chooseRow(table.appendRow());
    edit("105", "/v");
    store.modifyAccount();

    // Unlike add, a modify leaves the status cell empty.
    EXPECT_EQ(cells(0), (std::vector<std::string>{"1", "", "/v", "105", ""}));
    EXPECT_EQ(readFile("105").text("素材目录"), "/v");
    EXPECT_FALSE(readFile("105").has("昵称"));
}

TEST_F(AccountStoreTest, LoadListShowsEachFileAsARow) {
    // The first file starts with a UTF-8 byte order mark, the third is cut short, and the second's
    // id inside the file differs from its file name.
    writeFile("100", "\xEF\xBB\xBF{\"昵称\":\"改过的名字\",\"素材目录\":\"/v/甲\",\"缓存id\":\"100\"}");
    writeFile("101", "{\"昵称\":\"自动获取\",\"素材目录\":\"\",\"缓存id\":\"207\"}");
    writeFile("102", "{\"昵称\":\"坏");
    table.appendRow();
    // A stale row with a status; the load must replace it, so exactly three rows remain.
    table.setCell(0, kColumnStatus, "old");

    store.loadAccountList();

    ASSERT_EQ(table.rowCount(), 3);
    std::map<std::string, std::vector<std::string>> byId;
    for (int row = 0; row < 3; ++row) {
        auto c = cells(row);
        EXPECT_EQ(c[0], std::to_string(row + 1));
        byId[c[3]] = {c[1], c[2], c[4]};
    }
    using Cells = std::vector<std::string>;
    EXPECT_EQ(byId["100"], (Cells{"改过的名字", "/v/甲", ""}));
    // The id column comes from the file's content (207), not from its name (101).
    EXPECT_EQ(byId["207"], (Cells{"自动获取", "", ""}));
    EXPECT_EQ(byId["102"], (Cells{"", "", ""}));  // unreadable: named by its file
    // After a load, the last row is the current one.
    EXPECT_EQ(table.currentRow(), 2);
}

TEST_F(AccountStoreTest, LoadListKeepsTheFolderOrderAndSkipsOtherEntries) {
    for (const char* id : {"130", "101", "119", "100", "125", "107", "111", "b", "a", "115"})
        writeFile(id, std::string("{\"缓存id\":\"") + id + "\"}");
    dir.write("data/list/notes.txt", "");
    dir.write("data/list/100.json.bak", "");
    dir.write("data/list/sub.json/200.json", "{\"缓存id\":\"200\"}");

    // The expected order is the folder's raw readdir order, with the same filter the store must
    // apply: names longer than ".json", ending in it, and not the sub.json folder.
    std::vector<std::string> listed;
    DIR* folder = ::opendir(store.listFolder().c_str());
    ASSERT_NE(folder, nullptr);
    while (dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name.size() > 5 && name.ends_with(".json") && name != "sub.json") listed.push_back(name.substr(0, name.size() - 5));
    }
    ::closedir(folder);

    // The second pass first moves a row, so the check shows that a reload rebuilds the order from
    // the folder and not from the table.
    for (int pass = 0; pass < 2; ++pass) {
        store.loadAccountList();
        std::vector<std::string> shown;
        for (const auto& row : table.rows()) shown.push_back(row[kColumnId]);
        EXPECT_EQ(shown, listed);
        table.moveRowToBottom(0);
    }
}

TEST_F(AccountStoreTest, MissingListFolderGivesAnEmptyList) {
    table.appendRow();
    // The callback receives the row count, here 0, because the missing folder still counts as a
    // finished load.
    std::vector<int> heard;
    store.onListLoaded([&](int rows) { heard.push_back(rows); });
    store.loadAccountList();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(heard, std::vector<int>{0});
}

// The list loads on a thread of its own at start while the user may press reload. A
// second load that starts while the first is half-way must not leave rows twice, and
// each is heard of once its list is whole.
TEST_F(AccountStoreTest, ConcurrentLoadsLeaveEachFileListedOnce) {
    std::vector<std::string> ids;
    for (int id = 100; id < 110; ++id) {
        ids.push_back(std::to_string(id));
        writeFile(ids.back(), "{\"缓存id\":\"" + ids.back() + "\"}");
    }
    std::atomic<bool> started{false};
    std::atomic<bool> secondDone{false};
    std::mutex heardMutex;
    std::vector<int> heard;
    store.onListLoaded([&](int rows) {
        std::lock_guard lock(heardMutex);
        heard.push_back(rows);
    });
    std::thread second;
    int listener = table.subscribe([&](const AccountTable::Event& event) {
        // exchange makes only the first appended row of the first load start the second load.
        if (event.change != AccountTable::Change::RowAppended || started.exchange(true)) return;
        second = std::thread([&] {
            store.loadAccountList();
            secondDone = true;
        });
        // The second load must wait for this one to end; were it not held, it would be done by then.
        testing::pollUntil([&] { return secondDone.load(); }, std::chrono::milliseconds(200), std::chrono::milliseconds(2));
    });
    store.loadAccountList();
    second.join();
    table.unsubscribe(listener);

    std::vector<std::string> shown;
    for (int row = 0; row < table.rowCount(); ++row) {
        // The number column is renumbered 1 to n with no gaps after both loads.
        EXPECT_EQ(table.cell(row, kColumnIndex), std::to_string(row + 1));
        shown.push_back(table.cell(row, kColumnId));
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, ids);
    // Each load reports the full ten, never a partial count.
    EXPECT_EQ(heard, (std::vector<int>{10, 10}));
}

TEST_F(AccountStoreTest, DeleteRemovesOnlyFilesInTheListFolder) {
    writeFile("100", "{}");
    writeFile("101", "{}");
    dir.write("data/outside.json", "{}");
    dir.write("outside.json", "{}");

    // "100" appears twice, so deleting a file that is already gone must not fail; the other ids
    // point outside the list folder or name no file.
    for (const char* id : {"100", "100", "999", "", "../outside", "../../outside", "..", "."})
        store.deleteAccountFile(id);

    EXPECT_FALSE(fs::exists(*store.accountFilePath("100")));
    EXPECT_TRUE(fs::exists(*store.accountFilePath("101")));
    EXPECT_TRUE(fs::exists(dir.path() / "data" / "outside.json"));
    EXPECT_TRUE(fs::exists(dir.path() / "outside.json"));
}

// An id names the account's file and its browser profile, so only ids of ASCII letters,
// digits, "_" and "-" are taken from a file; a file with any other id is not loaded: its row
// has no id for the list operations and the run to act on, and says why.
TEST_F(AccountStoreTest, LoadRefusesAnIdThatCouldNotNameAFile) {
    const std::vector<std::string> accepted = {"100", "a7", "Z_9-x"};
    const std::vector<std::string> refused = {"../x", "a/b", "", "a b", "账号", "..", "a.b", "a\\b"};
    for (const std::string& id : accepted) writeFile(id, "{\"昵称\":\"n\",\"缓存id\":\"" + id + "\"}");
    for (std::size_t i = 0; i < refused.size(); ++i)
        writeFile("r" + std::to_string(i), "{\"昵称\":\"坏\",\"素材目录\":\"/v\",\"缓存id\":\"" + refused[i] + "\"}");
    writeFile("r-missing", "{\"昵称\":\"坏\"}");  // no id at all
    // Its name has a space, so even the file name cannot supply an id.
    writeFile("x y", "{\"昵称\":");             // unreadable, and its name is no id either

    store.loadAccountList();

    std::vector<std::string> loaded;
    std::vector<std::string> refusedFiles;
    for (int row = 0; row < table.rowCount(); ++row) {
        const auto c = cells(row);
        if (!c[3].empty()) {
            loaded.push_back(c[3]);
            continue;
        }
        // Refused rows keep their number but have empty nickname, folder and id cells; the reason
        // is given in the status cell.
        EXPECT_EQ(c, (std::vector<std::string>{std::to_string(row + 1), "", "", "", "账号标识无效，未载入"}));
        const std::string why = table.cellToolTip(row, kColumnStatus);
        // The tooltip begins with the file's name, which is cut out here up to and including
        // ".json".
        refusedFiles.push_back(why.substr(0, why.find(".json") + 5));
        EXPECT_NE(why.find("只能由英文字母、数字、_ 和 - 组成"), std::string::npos) << why;
    }
    std::sort(loaded.begin(), loaded.end());
    std::sort(refusedFiles.begin(), refusedFiles.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{"100", "Z_9-x", "a7"}));
    EXPECT_EQ(refusedFiles, (std::vector<std::string>{"r-missing.json", "r0.json", "r1.json", "r2.json", "r3.json",
                                                      "r4.json", "r5.json", "r6.json", "r7.json", "x y.json"}));
    EXPECT_TRUE(dialogs.shown.empty()) << "the list says it; no box per file";
}

// Modify refuses an id that could not name a file, as it refuses an empty one: nothing is
// written and the row keeps its id.
TEST_F(AccountStoreTest, ModifyRefusesAnIdThatCouldNotNameAFile) {
    writeFile("100", "{\"缓存id\":\"100\"}");
    store.loadAccountList();
    const auto rowBefore = table.row(0);
    for (const char* id : {"../outside", "a/b", "a b", "账号"}) {
        dialogs.shown.clear();
        edit(id, "/v");
        store.modifyAccount();
        ASSERT_EQ(dialogs.shown.size(), 1u) << id;
        // The box quotes the refused id between “ and ”.
        EXPECT_NE(dialogs.shown[0].text.find(std::string("“") + id + "”"), std::string::npos) << dialogs.shown[0].text;
        EXPECT_EQ(table.row(0), rowBefore) << id;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "outside.json"));
    // Only the original file remains: nothing was written under the refused ids, either inside the
    // folder or outside it.
    EXPECT_EQ(namesIn(store.listFolder()), std::vector<std::string>{"100.json"});
}


TEST_F(AccountStoreTest, DeleteAllSendsAccountFilesToTheTrash) {
    writeFile("100", "{\"缓存id\":\"100\"}");
    writeFile("101", "{}");
    dir.write("data/list/keep.txt", "notes");
    dir.write("data/list/sub.json/200.json", "{}");
    dir.write("data/outside.json", "{}");
    // A 100.json already sits in the trash, so the newly trashed file must take another name
    // rather than overwrite it.
    dir.write("trash-home/Trash/files/100.json", "earlier");
    dir.write("trash-home/Trash/info/100.json.trashinfo", "earlier");
    ScopedEnv dataHome("XDG_DATA_HOME", (dir.path() / "trash-home").string());

    EXPECT_TRUE(store.deleteAllAccountFiles());
    // The clash is settled by inserting ".2" before the extension; the earlier trashed file keeps
    // its content.
    EXPECT_EQ(dir.read("trash-home/Trash/files/100.2.json"), "{\"缓存id\":\"100\"}");
    EXPECT_EQ(dir.read("trash-home/Trash/files/100.json"), "earlier");
    EXPECT_EQ(dir.read("trash-home/Trash/files/101.json"), "{}");
    EXPECT_TRUE(fs::exists(dir.path() / "trash-home/Trash/info/101.json.trashinfo"));
    // Only .json files directly in the list folder are moved; keep.txt and the folder named
    // sub.json stay where they are.
    EXPECT_EQ(namesIn(store.listFolder()), (std::vector<std::string>{"keep.txt", "sub.json"}));
    EXPECT_EQ(dir.read("data/list/sub.json/200.json"), "{}");
    EXPECT_EQ(dir.read("data/outside.json"), "{}");
}

TEST_F(AccountStoreTest, DeleteAllReportsFilesItCouldNotMoveAndKeepsThem) {
    writeFile("100", "{\"缓存id\":\"100\"}");
    writeFile("101", "{}");
    // A trash folder that cannot be made: a plain file stands where it would go.
    dir.write("trash-home/Trash", "");
    ScopedEnv dataHome("XDG_DATA_HOME", (dir.path() / "trash-home").string());

    // False reports the failure; the files stay in place, so a failed move loses no account.
    EXPECT_FALSE(store.deleteAllAccountFiles());
    EXPECT_EQ(file("100"), "{\"缓存id\":\"100\"}");
    EXPECT_EQ(file("101"), "{}");
}

}  // namespace
}  // namespace clipmill
