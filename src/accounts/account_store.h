#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <mutex>
#include <string>

#include "accounts/account_record.h"
#include "accounts/account_table.h"
#include "settings/window_state.h"
#include "support/dialogs.h"
#include "support/listener_list.h"

namespace clipmill {

// The fields of the account being edited, as the window holds them.
struct EditedAccount {
    std::string folder;
    std::string id;
    std::string collection;
};

// The account files in <program>/data/list/<id>.json and the operations that turn them
// into rows of the account list and back.
//
// loadAccountList may run on any thread, also on two at once (the load at start and the
// user's reload); the other operations are meant for the interface thread.
class AccountStore {
public:
    static constexpr const char* kFolderField = "编辑框_视频素材目录";
    static constexpr const char* kIdField = "编辑框_账号标识";
    static constexpr const char* kCollectionField = "编辑框_合集";

    AccountStore(std::filesystem::path programDir, WindowState& window, AccountTable& table, Dialogs& dialogs);

    // Rebuilds the list from the account files, in the order the folder lists them. Loads
    // run one after the other, so each leaves every file listed once. A file whose id is not
    // usable is not loaded: its row has no id and says why.
    void loadAccountList();
    // Heard at the end of every loadAccountList, on its thread, with the rows it listed.
    int onListLoaded(std::function<void(int rows)> listener);
    void removeListLoadedListener(int id);
    // Creates an account with the next free id and the material folder and collection of the
    // window.
    void addAccount();
    // Writes the edited id's material folder and collection into its file and into the selected
    // row, keeping the file's other keys; an empty folder or id field, or an id that is not
    // usable, is refused with a message and changes nothing.
    void modifyAccount();
    // Deletes the id's file for good; a missing file is no error, an id that is not usable
    // deletes nothing.
    void deleteAccountFile(const std::string& id);
    // Sends every account file to the desktop trash; false if any stayed behind.
    bool deleteAllAccountFiles();

    std::filesystem::path listFolder() const;
    // The id's file in the list folder; nothing for an id that is not usable (account_id.h).
    std::optional<std::filesystem::path> accountFilePath(const std::string& id) const;
    // The first id from 100 upwards that has no file.
    std::string nextFreeId() const;

private:
    std::vector<std::filesystem::path> listAccountFiles() const;
    void appendRowFor(const std::filesystem::path& file);
    // The row of a file whose id is not usable: it says why, and has no id to act on.
    void showRefusedFile(int row, const std::filesystem::path& file, const std::string& id);
    // The account in `file`: empty when there is none or it holds no account, nothing when
    // the file is there but cannot be read.
    std::optional<AccountRecord> storedRecord(const std::filesystem::path& file) const;
    bool validateEditFields();
    EditedAccount editedAccount() const;
    // The edited fields in the row's cells.
    void showEdit(int row, const EditedAccount& edit);

    std::filesystem::path programDir_;
    WindowState& window_;
    AccountTable& table_;
    Dialogs& dialogs_;
    std::mutex loadMutex_;
    ListenerList<std::function<void(int)>> listLoaded_;
};

}  // namespace clipmill
