/*
 * Keeps the account list as two parallel vectors of fixed-width rows, one for cell text and one
 * for tooltips, both guarded by one mutex, plus two atomic row markers for the current and the
 * selected row. Every mutator checks bounds and changes the data under the lock, then releases it
 * before notifying listeners. Because the mutex is not recursive, this lets a listener call back
 * into the table without deadlocking. Reads return copies, so no caller keeps a reference into the
 * vectors once the lock is gone.
 */
#include "accounts/account_table.h"

namespace clipmill {

namespace {
bool validColumn(int column) { return column >= 0 && column < kAccountColumnCount; }
}  // namespace

int AccountTable::rowCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

std::string AccountTable::cell(int row, int column) const {
    std::lock_guard lock(mutex_);
    // An out-of-range row or column gives an empty string instead of indexing past the vector or
    // array.
    if (row < 0 || row >= static_cast<int>(rows_.size()) || !validColumn(column)) return {};
    return rows_[row][column];
}

void AccountTable::setCell(int row, int column, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size()) || !validColumn(column)) return;
        // Returns early only when nothing would change. If the text matches but a tooltip is set,
        // the code goes on so the tooltip is cleared and listeners hear of it.
        if (rows_[row][column] == text && tips_[row][column].empty()) return;
        rows_[row][column] = text;
        tips_[row][column].clear();
    }
    // Sent after the lock scope has closed, because a listener that reads cell() takes the same
    // mutex.
    notify({Change::CellChanged, row, column});
}

std::string AccountTable::cellToolTip(int row, int column) const {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || !validColumn(column)) return {};
    return tips_[row][column];
}

void AccountTable::setCellToolTip(int row, int column, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size()) || !validColumn(column)) return;
        if (tips_[row][column] == text) return;
        tips_[row][column] = text;
    }
    notify({Change::CellChanged, row, column});
}

std::vector<AccountTable::Row> AccountTable::toolTips() const {
    std::lock_guard lock(mutex_);
    return tips_;
}

AccountTable::Row AccountTable::row(int row) const {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    return rows_[row];
}

std::vector<AccountTable::Row> AccountTable::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

// The hint is tried first, so a row that did not move is found without a scan. Otherwise the first
// match from the top wins: with the id in rows 2 and 5, hint 5 gives 5 and hint -1 gives 2.
int AccountTable::rowOf(const std::string& id, int hint) const {
    std::lock_guard lock(mutex_);
    const int count = static_cast<int>(rows_.size());
    if (hint >= 0 && hint < count && rows_[hint][kColumnId] == id) return hint;
    for (int row = 0; row < count; ++row)
        if (rows_[row][kColumnId] == id) return row;
    return -1;
}

int AccountTable::appendRow() {
    int index;
    {
        std::lock_guard lock(mutex_);
        rows_.emplace_back();
        tips_.emplace_back();
        // The index is taken under the lock, so concurrent appends each get their own row.
        index = static_cast<int>(rows_.size()) - 1;
    }
    notify({Change::RowAppended, index});
    return index;
}

void AccountTable::removeRow(int row) {
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size())) return;
        rows_.erase(rows_.begin() + row);
        tips_.erase(tips_.begin() + row);
        // Keeps the selection on its row: with row 2 removed, a selection of 4 becomes 3, a
        // selection of 2 becomes -1 and a selection of 1 stays. currentRow_ is not adjusted.
        const int selected = selectedRow_.load();
        if (selected == row) selectedRow_ = -1;
        if (selected > row) selectedRow_ = selected - 1;
    }
    notify({Change::RowRemoved, row});
}

void AccountTable::moveRowToBottom(int row) {
    {
        std::lock_guard lock(mutex_);
        if (row < 0 || row >= static_cast<int>(rows_.size())) return;
        // Moved out before the erase, which would otherwise destroy the row; the erase then drops
        // only the emptied element.
        Row moved = std::move(rows_[row]);
        rows_.erase(rows_.begin() + row);
        rows_.push_back(std::move(moved));
        Row movedTips = std::move(tips_[row]);
        tips_.erase(tips_.begin() + row);
        tips_.push_back(std::move(movedTips));
        const int selected = selectedRow_.load();
        // The selection follows the row: with 5 rows, moving selected row 1 sets it to 4, while a
        // selection of 3 shifts to 2.
        if (selected == row) selectedRow_ = static_cast<int>(rows_.size()) - 1;
        if (selected > row) selectedRow_ = selected - 1;
    }
    // The event carries the old index; the row now sits at rowCount() - 1.
    notify({Change::RowMoved, row});
}

void AccountTable::clear() {
    {
        std::lock_guard lock(mutex_);
        rows_.clear();
        tips_.clear();
        // Only the selection is reset; currentRow_ keeps its value.
        selectedRow_ = -1;
    }
    notify({Change::Reset});
}

// Stored without the mutex and without checking it against the row count.
void AccountTable::setCurrentRow(int row) { currentRow_.store(row); }

void AccountTable::setSelectedRow(int row) { selectedRow_.store(row); }

// Two separate atomic stores, so a reader between them can see the new current row with the old
// selection.
void AccountTable::chooseRow(int row) {
    setCurrentRow(row);
    setSelectedRow(row);
}

int AccountTable::subscribe(Listener listener) { return listeners_.add(std::move(listener)); }

void AccountTable::unsubscribe(int id) { listeners_.remove(id); }

void AccountTable::notify(const Event& event) { listeners_.notify(event); }

}  // namespace clipmill
