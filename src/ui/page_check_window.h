#pragma once

#include <QDialog>

#include "browser/page_check.h"

namespace clipmill::ui {

// The report of one page check: what was checked, the lines of page.ini to fix, and a row for
// each role (what matched or was tried, how many elements, its state, its line in page.ini),
// with the report folder and a button that opens it. Closing it deletes it.
class PageCheckWindow : public QDialog {
    Q_OBJECT
public:
    explicit PageCheckWindow(const PageCheck& check, QWidget* parent = nullptr);

    static constexpr const char* kObjectName = "页面检查";
    static constexpr const char* kTableName = "页面检查表";
};

}  // namespace clipmill::ui
