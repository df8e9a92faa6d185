/*
 * Builds the dialog that reports one page check. The constructor always shows the summary, the
 * report folder and a Close button. Only when the check was shown does it add the list of page.ini
 * lines to fix, coloured by whether any remain, the notes, a grey hint when some roles were not
 * yet looked for, and a table with one coloured row per role. The anonymous helpers make the
 * labels, fill and colour the table, and join the lines to fix into one text.
 */
#include "ui/page_check_window.h"

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/desktop_open.h"
#include "ui/qt_text.h"

namespace clipmill::ui {

namespace {

// The column order is shared by the header labels, each row's cells array and colourRow's loop, so
// ColumnCount must stay last.
enum Column { Role, Kind, State, Count, Candidate, IniLine, ColumnCount };
constexpr int kMostCandidateWidth = 300;
constexpr const char* kLaterNote =
    "灰色的行：检查时不交出文件、不点击、不投稿，这些元素要在页面上操作后才出现，所以这次没有找它们。";

// Every label wraps and can be selected, so its text can be copied. colour is any CSS colour
// string, and null keeps the default.
QLabel* textLabel(const std::string& text, QWidget* parent, const char* colour = nullptr) {
    auto* label = new QLabel(toQt(text), parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    if (colour) label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return label;
}

// What needs fixing stands out; what only shows later is greyed.
void colourRow(QTableWidget* table, int row, RoleFinding finding) {
    // A default QBrush has style NoBrush, which below means the colour is left alone. Findings
    // outside the three sets keep the table's own colours.
    QBrush background;
    QBrush foreground;
    if (finding == RoleFinding::Missing || finding == RoleFinding::TextMissing) background = QColor(255, 220, 220);
    if (finding == RoleFinding::Matched || finding == RoleFinding::TextFound) background = QColor(225, 245, 225);
    if (finding == RoleFinding::NotYet || finding == RoleFinding::InForce) foreground = QColor(110, 110, 110);
    for (int column = 0; column < ColumnCount; ++column) {
        if (background.style() != Qt::NoBrush) table->item(row, column)->setBackground(background);
        if (foreground.style() != Qt::NoBrush) table->item(row, column)->setForeground(foreground);
    }
}

QTableWidget* roleTable(const PageCheck& check, QWidget* parent) {
    auto* table = new QTableWidget(static_cast<int>(check.roles.size()), ColumnCount, parent);
    table->setObjectName(QString::fromUtf8(PageCheckWindow::kTableName));
    table->setHorizontalHeaderLabels({QStringLiteral("角色"), QStringLiteral("种类"), QStringLiteral("状态"),
                                      QStringLiteral("数量"), QStringLiteral("匹配的候选（未匹配时：尝试过的候选）"),
                                      QStringLiteral("page.ini 中的行")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    for (int row = 0; row < table->rowCount(); ++row) {
        const RoleCheck& role = check.roles[row];
        // Only selector roles have an element count; for the other kinds the count cell is left
        // empty rather than showing 0.
        const bool counted = role.entry->kind == ProfileKind::Selector;
        const std::string cells[ColumnCount] = {role.entry->role,  role.kindText(),       role.findingText(),
                                                counted ? std::to_string(role.count) : "",
                                                role.candidateText(), role.iniLine()};
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(toQt(cells[column]));
            item->setToolTip(item->text());
            table->setItem(row, column, item);
        }
        colourRow(table, row, role.finding);
    }
    // Columns are first sized to their content; the cap below can only narrow the candidate
    // column. For example, 520 px becomes 300, while 180 px stays 180.
    table->resizeColumnsToContents();
    // A long candidate list would push the page.ini line out of sight; its tooltip has it all.
    table->setColumnWidth(Candidate, std::min(table->columnWidth(Candidate), kMostCandidateWidth));
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Puts each line from pageIniLinesToFix on its own line, indented by two spaces; an empty list
// gives a single "none" sentence instead.
std::string fixesText(const PageCheck& check) {
    const std::vector<std::string> lines = pageIniLinesToFix(check);
    if (lines.empty()) return "data/page.ini 中要修改的行：无";
    std::string text = "data/page.ini 中要修改的行（改成页面上现在的选择器，或用 || 加上新的候选）：";
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

}  // namespace

PageCheckWindow::PageCheckWindow(const PageCheck& check, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::fromUtf8(kObjectName));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("检查页面"));
    resize(980, 640);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textLabel(pageCheckSummary(check), this));
    // When check.shown is false, the fixes, notes and role table are left out, and only the
    // summary, folder and buttons appear.
    if (check.shown) {
        // Green text when nothing needs changing, red otherwise.
        const bool fine = pageIniLinesToFix(check).empty();
        layout->addWidget(textLabel(fixesText(check), this, fine ? "#2a7a2a" : "#c00000"));
        for (const std::string& note : check.notes) layout->addWidget(textLabel("注意：" + note, this, "#b36b00"));
        if (check.countOf(RoleFinding::NotYet) > 0) layout->addWidget(textLabel(kLaterNote, this, "#606060"));
        // Stretch factor 1 gives the table all the spare height.
        layout->addWidget(roleTable(check, this), 1);
    }
    // An empty folder means no report was written: a placeholder is shown and no Open Folder
    // button is added.
    const std::string folder = check.folder.empty() ? "（没有写出报告）" : check.folder.string();
    layout->addWidget(textLabel("报告文件夹：" + folder, this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (!check.folder.empty()) {
        auto* open = new QPushButton(QStringLiteral("打开文件夹"), this);
        // The lambda captures folder by value, so the path stays valid after the constructor
        // returns.
        connect(open, &QPushButton::clicked, this, [folder] { openWithDesktop(folder); });
        buttons->addWidget(open);
    }
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

}  // namespace clipmill::ui
