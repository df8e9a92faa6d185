/*
 * End-to-end tests of the real program under the ProgramTest fixture, driven with xdotool on its
 * display. They cover start-up and the run log, the close button, starting and stopping a run with
 * the hot key, restart, a second copy in the same folder, and a handed-over copy. Windows are
 * found by their title and clicked at fixed positions. Processes are told apart by the pid xdotool
 * reports for a window, and checked through /proc.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/relaunch.h"
#include "program_fixture.h"

namespace clipmill::testing {
namespace {

namespace fs = std::filesystem;

// Where the buttons sit in the main window.
constexpr int kCloseButtonX = 964, kCloseButtonY = 28;    // 关闭软件
// Fixed click positions; they hold only while the main window keeps its layout.
constexpr int kRestartButtonX = 885, kRestartButtonY = 28;  // 重启软件

// Title the main window is looked up by; only its start is matched.
const char* const kMainWindow = "Clipmillv8.8";


using ProgramRun = ProgramTest;

TEST_F(ProgramRun, StartsThroughTheStartupWindowLogsAndEndsWithTheCloseButton) {
    startProgram();
    // The trailing $ keeps the main window, whose title also begins with Clipmill, from satisfying
    // the wait for the start-up window.
    ASSERT_TRUE(windowShows("Clipmill$"));
    const std::string main = waitForWindow(kMainWindow, kWindowWaitMs);
    ASSERT_FALSE(main.empty()) << "no main window";
    EXPECT_TRUE(xdotool({"search", "--onlyvisible", "--name", "^Clipmill$"}).empty()) << "start-up window still shown";

    const std::string log = readLog();
    const auto created = log.find("   启动窗口创建完毕\r\n");
    const auto thread = log.find("   启动窗口线程\r\n");
    ASSERT_NE(created, std::string::npos) << log;
    ASSERT_NE(thread, std::string::npos) << log;
    // The log is newest first, so the line found nearer the start of the text was written later.
    EXPECT_LT(thread, created) << "the newest line comes first";
    // Newest first puts this start's first line at the very end of the text. The size check keeps
    // the substr below in range.
    const std::string first = "   程序目录：" + programDir.string() + "（便携版）\r\n";
    ASSERT_GE(log.size(), first.size());
    EXPECT_EQ(log.substr(log.size() - first.size()), first) << "the start's first line names the program folder";

    clickInWindow(main, kCloseButtonX, kCloseButtonY);
    EXPECT_EQ(waitForExit(5000), 0);
    const std::string settings = settingsText();
    EXPECT_NE(settings.find("编辑框_单账号上传=3\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("[组合框]"), std::string::npos);
    EXPECT_EQ(settings.find("f1="), std::string::npos) << "关闭软件 does not store the zone selection";
    EXPECT_NE(settings.find("[pz]\r\nf3=0\r\n"), std::string::npos) << "the creation statement is kept however the program ends";
}

TEST_F(ProgramRun, HotKeyPublishesTheVideosAndASecondPressStops) {
    addAccount("100", 1);
    addAccount("101", 1);
    writeSettings({{"编辑框_单账号上传", "1"}, {"编辑框_视频间隔", "0"}, {"编辑框_视频间隔1", "0"},
                   {"编辑框_混合标签个数", "2"}, {"编辑框_循环间隔", "2"}});
    startProgram();
    const std::string main = waitForWindow(kMainWindow, kWindowWaitMs);
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(waitForAccountList(2));
    ASSERT_TRUE(startRun());
    // One submit per account is expected; 240 s leaves room for the browsers to start.
    ASSERT_TRUE(pollUntil([&] { return countIn(recordFile, "\"event\":\"submit\"") >= 2; }, std::chrono::seconds(240)))
        << "published " << countIn(recordFile, "\"event\":\"submit\"");
    EXPECT_TRUE(pollUntil([&] { return fs::is_empty(materialFolder("100")) && fs::is_empty(materialFolder("101")); },
                        std::chrono::seconds(10)))
        << "published videos are deleted";

    ASSERT_TRUE(stopRun());
    // Taken after Stop, so a video that arrives later can only come from a run that went on.
    const int videosReceived = countIn(recordFile, "\"kind\":\"video\"");
    std::ofstream(materialFolder("100") / "新视频.mp4", std::ios::binary) << std::string(1000, 'n');
    // What is tested is that nothing happens: a run that went on would take up the new video
    // within a pass (two seconds apart) and the site would have it well within this time.
    std::this_thread::sleep_for(std::chrono::seconds(12));
    EXPECT_EQ(countIn(recordFile, "\"kind\":\"video\""), videosReceived) << "the run went on after Stop";
    EXPECT_TRUE(fs::exists(materialFolder("100") / "新视频.mp4"));

    closeFromTitleBar(main);
    EXPECT_EQ(waitForExit(5000), 0);
    // Unlike the close button above, closing from the title bar writes the zone section.
    EXPECT_NE(settingsText().find("[pz]"), std::string::npos) << "closing from the title bar stores the zone";
}

TEST_F(ProgramRun, RestartStartsTheProgramAgainFromAFolderWithSpacesAndQuotes) {
    startProgram();
    const std::string first = waitForWindow(kMainWindow, kWindowWaitMs);
    ASSERT_FALSE(first.empty());
    // Kept so that the relaunched window can be told apart from the old one.
    const std::string firstPid = xdotool({"getwindowpid", first});
    clickInWindow(first, kRestartButtonX, kRestartButtonY);
    EXPECT_EQ(waitForExit(5000), 0);
    std::string second, secondPid;
    ASSERT_TRUE(pollUntil(
        [&] {
            // The short window wait keeps each poll brief, so the whole search stays within the 10
            // s bound.
            second = waitForWindow(kMainWindow, 200);
            secondPid = second.empty() ? "" : xdotool({"getwindowpid", second});
            // A different pid that still exists means a new process opened the main window.
            return !secondPid.empty() && secondPid != firstPid && fs::exists("/proc/" + secondPid);
        },
        std::chrono::seconds(10)))
        << "no new copy of the program";
    // The executable link shows the relaunch ran the copy in the program folder, not some other
    // build.
    EXPECT_EQ(fs::read_symlink("/proc/" + secondPid + "/exe"), programDir / "clipmill");
    clickInWindow(second, kCloseButtonX, kCloseButtonY);
    // This copy is not the fixture's `program`, so waitForExit cannot see it; its /proc entry is
    // watched instead.
    EXPECT_TRUE(pollUntil([&] { return !fs::exists("/proc/" + secondPid); }, std::chrono::seconds(5)));
}

TEST_F(ProgramRun, ASecondStartInTheSameFolderSaysSoAndEndsWhileTheFirstRunsOn) {
    startProgram();
    ASSERT_TRUE(windowShows(kMainWindow));
    auto second = startAnotherCopy();
    const std::string box = waitForWindow("信息：", kWindowWaitMs);
    ASSERT_FALSE(box.empty()) << "no box from the second copy";
    // Proves the box came from the second copy and not from the first.
    EXPECT_EQ(xdotool({"getwindowpid", box}), std::to_string(second->pid()));
    // The window must have focus before Return reaches it and dismisses the box.
    xdotool({"windowfocus", "--sync", box});
    xdotool({"key", "--clearmodifiers", "Return"});
    EXPECT_EQ(second->wait(10000), 1);
    // A zero timeout only checks once; -1 means the first copy is still running.
    EXPECT_EQ(waitForExit(0), -1) << "the first copy runs on";
}

// A relaunched copy (a restart, a new release) waits for the one it replaces to end.
TEST_F(ProgramRun, AHandedOverStartWaitsForTheProgramItReplaces) {
    startProgram();
    const std::string first = waitForWindow(kMainWindow, kWindowWaitMs);
    ASSERT_FALSE(first.empty());
    auto next = startAnotherCopy({kHandoverArgument});
    // Still running after two seconds, and with no box shown, means the new copy is waiting rather
    // than refusing.
    EXPECT_EQ(next->wait(2000), -1);
    EXPECT_TRUE(waitForWindow("信息：", 0).empty());
    clickInWindow(first, kCloseButtonX, kCloseButtonY);
    EXPECT_EQ(waitForExit(5000), 0);
    std::string window;
    EXPECT_TRUE(pollUntil(
        [&] {
            window = waitForWindow(kMainWindow, 200);
            // The main window counts only once it belongs to the handed-over copy's pid.
            return !window.empty() && xdotool({"getwindowpid", window}) == std::to_string(next->pid());
        },
        std::chrono::seconds(15)))
        << "the handed-over copy never opened its main window";
}

}  // namespace
}  // namespace clipmill::testing
