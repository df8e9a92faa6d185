#include <QComboBox>
#include <QLabel>

#include "window_fixture.h"

namespace clipmill::ui::testing {
namespace {

// A program folder whose page.ini names today's upload page, as a user switches to it.
class TodaysPageWindowTest : public WindowTest {
protected:
    void SetUp() override {
        dir.write("data/page.ini", "[page]\r\nlayout=current\r\n");
        dir.write("data/setsoft.ini", "[pz]\r\nf1=27\r\nf2=3\r\nf3=6\r\n");
        WindowTest::SetUp();
    }
};

// At start the window offers today's flat zone list with the saved zone, no sub-zones, and
// the creation statements with the saved one.
TEST_F(TodaysPageWindowTest, ShowsTheFlatZonesAndTheSavedStatementAtStart) {
    auto* zones = widget<QComboBox>("组合框1");
    auto* subZones = widget<QComboBox>("组合框2");
    auto* statements = widget<QComboBox>("组合框_创作声明");
    ASSERT_NE(statements, nullptr);
    program->loadListsInBackground();
    ASSERT_TRUE(waitUntil([&] { return zones->count() == 30; })) << zones->count();
    EXPECT_EQ(fromQt(zones->itemText(0)), "影视");
    EXPECT_EQ(fromQt(zones->itemText(29)), "生活经验");
    EXPECT_EQ(fromQt(zones->currentText()), "vlog");
    EXPECT_EQ(subZones->count(), 0);
    EXPECT_FALSE(subZones->isEnabled());
    EXPECT_EQ(statements->count(), 7);
    EXPECT_EQ(fromQt(statements->currentText()), "内容为自制：未经作者允许，禁止转载");
    EXPECT_EQ(fromQt(widget<QLabel>("标签_创作声明")->text()), "创作声明：");

    // The user's choice of a zone brings no sub-zones with it.
    zones->setFocus();
    QTest::keyClick(zones, Qt::Key_Up);
    EXPECT_EQ(fromQt(zones->currentText()), "情感");
    QCoreApplication::processEvents();
    EXPECT_EQ(subZones->count(), 0);
}

}  // namespace
}  // namespace clipmill::ui::testing
