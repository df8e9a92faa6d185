#include <QLabel>
#include <QTableWidget>
#include <filesystem>
#include <fstream>

#include "fixtures/browser_test_support.h"
#include "ui/page_check_window.h"
#include "window_fixture.h"

namespace clipmill::ui::testing {
namespace {

namespace fs = std::filesystem;

// The window of a program whose site is the practice site, with a real browser.
class PageCheckWindowTest : public WindowTest {
protected:
    void SetUp() override {
        site.setKnobs("rename-class=select-box-v2-controller%3Dzone-picker");
        fs::create_directories(dir.path() / "data");
        std::ofstream(dir.path() / "data" / "endpoints.ini") << "[site]\r\nupload=" << site.url("/video/upload.html")
                                                             << "\r\nlogin=" << site.url("/login") << "\r\n";
        std::ofstream(dir.path() / "data" / "page.ini") << "[page]\r\nlayout=classic\r\n";
        WindowTest::SetUp();
    }
    void TearDown() override {
        if (program) program->automation().form_close_browsers();
        WindowTest::TearDown();
    }
    PageCheckWindow* report() const { return window->findChild<PageCheckWindow*>(PageCheckWindow::kObjectName); }
    // The row of a role in the report's table; -1 when it has none.
    static int rowOf(QTableWidget* table, const QString& role) {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->text() == role && table->item(row, 1)->text() == QStringLiteral("选择器")) return row;
        return -1;
    }

    clipmill::testing::TempDir siteDir;
    clipmill::testing::PracticeSite site{siteDir.str() + "/record.jsonl"};
};

// The button checks the page in the selected account's browser and shows the report: the
// renamed class as the one line of page.ini to fix, the other roles matched or showing later,
// and the folder the report was written to.
TEST_F(PageCheckWindowTest, TheButtonShowsTheReportWithTheLineToFix) {
    program->window().setText("编辑框_账号标识", "100");
    QTest::mouseClick(widget("按钮_检查页面"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return report() != nullptr; }, 60000));
    PageCheckWindow* shown = report();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(fs::is_directory(dir.path() / "huancun" / "Norvane100"));

    auto* table = shown->findChild<QTableWidget*>(PageCheckWindow::kTableName);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnCount(), 6);
    const int opener = rowOf(table, QStringLiteral("zone_opener"));
    ASSERT_GE(opener, 0);
    EXPECT_EQ(table->item(opener, 2)->text(), QStringLiteral("未匹配"));
    EXPECT_EQ(table->item(opener, 3)->text(), QStringLiteral("0"));
    EXPECT_EQ(table->item(opener, 5)->text(), QStringLiteral("[selectors] zone_opener=.select-box-v2-controller"));
    const int title = rowOf(table, QStringLiteral("title"));
    ASSERT_GE(title, 0);
    EXPECT_EQ(table->item(title, 2)->text(), QStringLiteral("匹配"));
    EXPECT_EQ(table->item(title, 4)->text(), QStringLiteral(".input-box-v2-1-val"));
    EXPECT_EQ(table->item(rowOf(table, QStringLiteral("verification")), 2)->text(), QStringLiteral("投稿后才出现"));

    QStringList labels;
    for (const QLabel* label : shown->findChildren<QLabel*>()) labels << label->text();
    const QString all = labels.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("\n  [selectors] zone_opener=.select-box-v2-controller"))) << fromQt(all);
    const fs::path reports = dir.path() / "data" / fs::u8path("页面检查");
    ASSERT_TRUE(fs::is_directory(reports));
    const fs::path folder = fs::directory_iterator(reports)->path();
    EXPECT_TRUE(all.contains(toQt("报告文件夹：" + folder.string()))) << fromQt(all);
    EXPECT_TRUE(fs::exists(folder / "report.txt") && fs::exists(folder / "page.png") && fs::exists(folder / "page.html"));
}

}  // namespace
}  // namespace clipmill::ui::testing
