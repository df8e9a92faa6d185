/*
 * Carries out the account list's user commands by combining AccountTable edits, AccountStore file
 * operations, window field updates and dialogs. The constructor subscribes to window field changes
 * so that text changes of the material folder field put a hint on a label, and the destructor
 * removes that subscription. The row-taking operations check the row against the table's current
 * count before touching anything.
 */
#include "accounts/list_operations.h"

#include <system_error>

#include "accounts/account_id.h"

namespace clipmill {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsedFolderName = "已使用视频";

std::string deleteQuestion(const std::string& id, const std::string& nickname, int row) {
    if (id.empty()) return "确定从列表中移除第" + std::to_string(row + 1) + "行吗？";
    const std::string named = nickname.empty() ? id : id + "（" + nickname + "）";
    return "确定删除账号 " + named + " 吗？账号文件将被删除，无法恢复。";
}

}  // namespace

AccountListOperations::AccountListOperations(WindowState& window, AccountTable& table, AccountStore& store,
                                             Dialogs& dialogs, fs::path programDir)
    : window_(window), table_(table), store_(store), dialogs_(dialogs), programDir_(std::move(programDir)) {
    // The lambda captures this, which is why the destructor must unsubscribe before the object
    // goes.
    subscription_ = window_.subscribe([this](const std::string& control, ControlField field) {
        if (field == ControlField::Text && control == AccountStore::kFolderField)
            window_.setCaption(kHintLabel, kFolderHint);
    });
}

AccountListOperations::~AccountListOperations() {
    window_.unsubscribe(subscription_);
}

void AccountListOperations::selectRow(int row) {
    if (row < 0 || row >= table_.rowCount()) return;
    table_.chooseRow(row);
    window_.setText(AccountStore::kIdField, table_.cell(row, kColumnId));
    const std::string folder = table_.cell(row, kColumnFolder);
    if (!folder.empty()) window_.setText(AccountStore::kFolderField, folder);
    // Unlike the folder, an empty collection is shown too: an account without one would
    // otherwise take the previous account's at its next modify.
    window_.setText(AccountStore::kCollectionField, table_.cell(row, kColumnCollection));
}

void AccountListOperations::deleteRowAccount(int row) {
    if (row < 0 || row >= table_.rowCount()) return;
    store_.deleteAccountFile(table_.cell(row, kColumnId));
    store_.loadAccountList();
}

void AccountListOperations::deleteSelectedAccount(int row) {
    if (row < 0 || row >= table_.rowCount()) {
        dialogs_.information("请先在账号列表中选中要删除的账号");
        return;
    }
    const std::string id = table_.cell(row, kColumnId);
    // The confirm dialog waits for the user, and other threads may edit the table meanwhile.
    if (!dialogs_.confirm(deleteQuestion(id, table_.cell(row, kColumnNick), row))) return;
    // The list may have changed while the question waited: the account is found again by its id.
    const int found = table_.rowOf(id, row);
    store_.deleteAccountFile(id);
    table_.removeRow(found);
}

void AccountListOperations::clearList() {
    table_.clear();
    store_.deleteAllAccountFiles();
}

std::optional<std::string> AccountListOperations::pickForLogIn(int row) {
    if (row < 0 || row >= table_.rowCount()) return std::nullopt;
    std::string accountId = table_.cell(row, kColumnId);
    if (!isUsableAccountId(accountId)) {
        dialogs_.information(unusableAccountIdText(accountId));
        return std::nullopt;
    }
    table_.chooseRow(row);
    window_.setText(AccountStore::kIdField, accountId);
    return accountId;
}

void AccountListOperations::moveRowToBottom(int row) {
    const int count = table_.rowCount();
    if (row < 0 || row >= count) return;
    // A copy is taken because appendRow and removeRow change the table under the row index.
    const AccountTable::Row moved = table_.row(row);
    // Appended before the removal, so the old index is still valid when it is removed. Removing it
    // then shifts the new row to index count - 1. A selection on the moved row becomes -1 and does
    // not follow it.
    const int last = table_.appendRow();
    table_.setCell(last, kColumnIndex, std::to_string(count));
    for (int column : {kColumnNick, kColumnFolder, kColumnId, kColumnCollection})
        table_.setCell(last, column, moved[column]);
    table_.removeRow(row);
}

void AccountListOperations::defaultUsedFolder() {
    // A field the user already filled is left as it is.
    if (!window_.text(kUsedFolderField).empty()) return;
    const fs::path folder = programDir_ / kUsedFolderName;
    window_.setText(kUsedFolderField, folder.string());
    std::error_code ec;
    // The error_code overload keeps a failure, or an existing folder, from throwing; the field
    // keeps the path either way.
    fs::create_directory(folder, ec);
}

}  // namespace clipmill
