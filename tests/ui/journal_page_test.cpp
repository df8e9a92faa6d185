/*
 * Checks the journal page against a real journal file written through PublicationJournal. The page
 * loads that file without blocking, so each test waits on the row count or on loading() before it
 * asserts. Only outcomes become rows, newest first, and they are filtered by the account and day
 * drop-downs. A label counts today's publications for each account. Behaviour that leaves the page
 * goes through injected callbacks: setOpener for a failure's record folder, and setDecider for
 * settling an unknown outcome, which the tests answer by appending to the same journal.
 */
#include "ui/journal_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "event_loop_wait.h"
#include "fixtures/temp_dir.h"
#include "ui/qt_text.h"

namespace clipmill::testing {
namespace {

// Derives the nickname and video path from the account and file name, so entry(kEventSubmitted, …,
// "100", "a.mp4") gives the path "/v/a.mp4" and the title "标题a.mp4". Only a submitted entry gets a
// title.
JournalEntry entry(const char* event, const char* time, const char* account, const char* video) {
    JournalEntry e;
    e.event = event;
    e.time = time;
    e.accountId = account;
    e.nickname = std::string("昵称") + account;
    e.video = {std::string("/v/") + video, 5, 1};
    if (e.event == kEventSubmitted) e.title = std::string("标题") + video;
    return e;
}

// Reads the display text of one cell and converts it to UTF-8, so checks can compare it with plain
// string literals.
std::string cell(ui::JournalModel& model, int row, int column) {
    return ui::fromQt(model.data(model.index(row, column), Qt::DisplayRole).toString());
}

// Outcomes only, newest first, filtered, with today's count per account; a double-click
// on a failure opens its record; lines a run appends later show up on their own.
TEST(JournalPage, ShowsTheOutcomesNewestFirstAndFollowsTheFile) {
    TempDir dir;
    PublicationJournal journal(dir.path() / "data/发布记录.jsonl");
    journal.append(entry(kEventSubmitting, "2024-05-01 10:00:00", "100", "a.mp4"));
    journal.append(entry(kEventSubmitted, "2024-05-01 10:00:05", "100", "a.mp4"));
    journal.append(entry(kEventDisposed, "2024-05-01 10:00:06", "100", "a.mp4"));
    JournalEntry failed = entry(kEventFailed, "2024-05-02 09:00:00", "101", "b.mp4");
    failed.reason = kFailElementMissing;
    failed.reasonText = "找不到页面元素：submit（.x）";
    failed.recordFolder = dir.path().string();
    journal.append(failed);
    journal.append(entry(kEventSubmitted, "2024-05-02 09:30:00", "100", "c.mp4"));

    ui::JournalPage page(journal.file());
    // With the day fixed at 2024-05-02, only c.mp4 from account 100 counts as published today.
    // b.mp4 failed and a.mp4 was published the day before, which gives "100：1".
    page.setToday("2024-05-02");
    std::vector<std::string> opened;
    page.setOpener([&](const std::string& folder) { opened.push_back(folder); });
    auto& model = page.model();
    // Of the five lines, the submitting and disposed ones are not outcomes. That leaves a's
    // submission, b's failure and c's submission, three rows, with c on top.
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 3; }));
    EXPECT_EQ(cell(model, 0, ui::JournalModel::Video), "c.mp4");
    EXPECT_EQ(cell(model, 1, ui::JournalModel::Result), "上传失败");
    EXPECT_EQ(cell(model, 1, ui::JournalModel::Reason), "找不到页面元素：submit（.x）");
    EXPECT_EQ(cell(model, 2, ui::JournalModel::Title), "标题a.mp4");
    // The label is checked only after a refresh that follows setToday, once loading has finished.
    page.refresh();
    ASSERT_TRUE(waitUntil([&] { return !page.loading(); }));
    EXPECT_EQ(page.findChild<QLabel*>("发布记录_今日")->text(), ui::toQt("今日已发：  100：1"));

    auto* table = page.findChild<QTableView*>("发布记录_表格");
    // Opening works only for a row with a record folder, so the list ends up holding just the
    // failure's folder.
    emit table->doubleClicked(model.index(0, 0));  // a publication: nothing to open
    emit table->doubleClicked(model.index(1, 0));
    EXPECT_EQ(opened, std::vector<std::string>{dir.path().string()});

    auto* accounts = page.findChild<QComboBox*>("发布记录_账号");
    // There are three items for two accounts. Index 2 leaves one row, which fits only account 101
    // and its single failure.
    ASSERT_EQ(accounts->count(), 3);
    accounts->setCurrentIndex(2);
    // setCurrentIndex alone does not emit activated, so the signal the page reacts to is emitted
    // by hand.
    emit accounts->activated(2);
    EXPECT_EQ(model.rowCount(), 1);
    auto* days = page.findChild<QComboBox*>("发布记录_日期");
    // Item 1 is the newest day, so index 2 is 2024-05-01. With all accounts selected, that day
    // holds only a.mp4's submission.
    ASSERT_EQ(ui::fromQt(days->itemText(1)), "2024-05-02");
    accounts->setCurrentIndex(0);
    emit accounts->activated(0);
    days->setCurrentIndex(2);
    emit days->activated(2);
    EXPECT_EQ(model.rowCount(), 1);
    // Resetting both filters lets the later count include every row.
    days->setCurrentIndex(0);
    emit days->activated(0);

    // The line is appended after the page has loaded, and refresh has to pick it up. The new row
    // has the latest time, so it goes to the top.
    journal.append(entry(kEventSubmitted, "2024-05-02 11:00:00", "101", "d.mp4"));
    page.refresh();
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 4; }));
    EXPECT_EQ(cell(model, 0, ui::JournalModel::Video), "d.mp4");
}

// An unknown outcome is listed as such until something decides it; the user may decide it
// by hand, and the row follows what the journal then says.
TEST(JournalPage, AnUnknownOutcomeCanBeDecidedByHand) {
    TempDir dir;
    PublicationJournal journal(dir.path() / "data/发布记录.jsonl");
    JournalEntry unknown = entry(kEventUnknown, "2024-05-02 09:00:00", "100", "a.mp4");
    // The reason code alone produces the reason text checked below, since no reasonText is set.
    unknown.reason = kFailAnswerUnseen;
    journal.append(entry(kEventSubmitting, "2024-05-02 08:59:00", "100", "a.mp4"));
    journal.append(unknown);

    ui::JournalPage page(journal.file());
    std::vector<std::pair<std::string, bool>> decided;
    // The decider records the call and appends a copy of the unknown entry carrying the chosen
    // outcome and a later time. The journal's return value goes back to the page.
    page.setDecider([&](const VideoIdentity& video, bool published) {
        decided.emplace_back(video.path, published);
        JournalEntry outcome = unknown;
        outcome.event = published ? kEventSubmitted : kEventFailed;
        outcome.time = "2024-05-02 09:10:00";
        return journal.append(outcome);
    });
    auto& model = page.model();
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 1; }));
    EXPECT_EQ(cell(model, 0, ui::JournalModel::Result), "待核实");
    EXPECT_EQ(cell(model, 0, ui::JournalModel::Reason), "已提交，未见网站答复，结果待核实");
    page.setToday("2024-05-02");
    page.refresh();
    ASSERT_TRUE(waitUntil([&] { return !page.loading(); }));
    EXPECT_EQ(page.findChild<QLabel*>("发布记录_今日")->text(), ui::toQt("今日已发：无"));  // not known to be published

    auto* table = page.findChild<QTableView*>("发布记录_表格");
    auto* published = page.findChild<QPushButton*>("发布记录_已发布");
    ASSERT_NE(published, nullptr);
    EXPECT_FALSE(published->isEnabled());  // nothing selected
    table->selectRow(0);
    ASSERT_TRUE(published->isEnabled());
    published->click();
    // The appended outcome becomes row 0. The older unknown row then shows where it ended up,
    // "待核实→已发布".
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 2; }));
    EXPECT_EQ(decided, (std::vector<std::pair<std::string, bool>>{{"/v/a.mp4", true}}));
    EXPECT_EQ(cell(model, 0, ui::JournalModel::Result), "已发布");
    EXPECT_EQ(cell(model, 1, ui::JournalModel::Result), "待核实→已发布");
    table->selectRow(1);
    EXPECT_FALSE(published->isEnabled());  // decided now
}

// A publication the site makes public later shows when, where a failure shows its reason; one
// made public at once shows nothing there.
TEST(JournalPage, APublicationShowsItsScheduledTime) {
    TempDir dir;
    PublicationJournal journal(dir.path() / "data/发布记录.jsonl");
    JournalEntry scheduled = entry(kEventSubmitted, "2026-12-13 09:00:00", "100", "a.mp4");
    // A scheduled time appears in the Reason column as month, day and time, "定时 12-14 10:05", with
    // the full value in the tooltip.
    scheduled.schedule = "2026-12-14 10:05";
    journal.append(scheduled);
    journal.append(entry(kEventSubmitted, "2026-12-13 09:10:00", "100", "b.mp4"));
    JournalEntry failed = entry(kEventFailed, "2026-12-13 09:20:00", "100", "c.mp4");
    failed.reason = kFailElementMissing;
    // A failure also carries a schedule here, but its row shows the reason instead.
    failed.schedule = "2026-12-14 10:10";
    journal.append(failed);

    ui::JournalPage page(journal.file());
    auto& model = page.model();
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 3; }));
    EXPECT_EQ(ui::fromQt(model.headerData(ui::JournalModel::Reason, Qt::Horizontal, Qt::DisplayRole).toString()),
              "原因/定时");
    EXPECT_EQ(cell(model, 2, ui::JournalModel::Reason), "定时 12-14 10:05");
    EXPECT_EQ(ui::fromQt(model.data(model.index(2, ui::JournalModel::Reason), Qt::ToolTipRole).toString()),
              "定时发布：2026-12-14 10:05");
    // b.mp4 has no schedule, so the column is empty for it.
    EXPECT_EQ(cell(model, 1, ui::JournalModel::Reason), "");
    EXPECT_EQ(cell(model, 0, ui::JournalModel::Reason), "找不到页面元素");
    EXPECT_EQ(cell(model, 0, ui::JournalModel::Result), "上传失败");
}

}  // namespace
}  // namespace clipmill::testing
