// A copy installed where its user may not write (the package puts the program in /usr/bin):
// the real program keeps its data in the user's data folder and leaves its own folder alone.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "program_fixture.h"

namespace clipmill::testing {
namespace {

namespace fs = std::filesystem;

// The uid and gid handed to setpriv below; the root path needs an account with this uid to exist.
constexpr uid_t kNobody = 65534;

// Every path under the folder, recursively, so any file added anywhere beneath it changes the set.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
    return names;
}

// Gives the folder and everything under it to kNobody; lchown changes links themselves rather than
// what they point to.
void giveToNobody(const fs::path& folder) {
    ::chown(folder.c_str(), kNobody, kNobody);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        ::lchown(entry.path().c_str(), kNobody, kNobody);
}

class InstalledCopy : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The installed folder is made read-only (0555) once the binary is copied in, so the
        // program cannot write beside itself; TearDown gives write permission back.
        installedDir = dir.path() / "usr" / "bin";
        fs::create_directories(installedDir);
        fs::copy_file(CLIPMILL_PROGRAM, installedDir / "clipmill");
        fs::permissions(installedDir, fs::perms(0555));
        // The program folder the fixture's helpers (run log, settings) read from.
        programDir = dir.path() / "data home" / "clipmill";
        home = dir.path() / "home";
        // The same agreement marker programEnvironment writes when the disclaimer is accepted.
        dir.write("home/Documents/qmxr.dll", "agreed");
        fs::create_directories(dir.path() / "data home");
    }
    void TearDown() override {
        output.reset();
        program.reset();
        // Processes are found by the installed folder's path, because programDir no longer holds
        // the binary the base TearDown would find.
        killProcessesMentioning(installedDir.string());
        fs::permissions(installedDir, fs::perms(0755));
        ProgramTest::TearDown();
    }

    // Root may write into any folder, so under root the program runs as "nobody".
    ::testing::AssertionResult startInstalledCopy() {
        std::vector<std::string> argv;
        if (::geteuid() == 0) {
            if (!::getpwuid(kNobody) || ::access("/usr/bin/setpriv", X_OK) != 0)
                return ::testing::AssertionFailure() << "no user but root to run as";
            // The temporary root is opened to 0755 so the unprivileged user can reach the folders
            // inside it.
            fs::permissions(dir.path(), fs::perms(0755));
            giveToNobody(home);
            giveToNobody(dir.path() / "data home");
            // setpriv sets the real and effective user and group to 65534 and clears supplementary
            // groups before running the program.
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        }
        argv.push_back((installedDir / "clipmill").string());
        program = std::make_unique<ChildProcess>(
            argv, std::map<std::string, std::string>{{"HOME", home.string()}, {"XDG_DATA_HOME", (dir.path() / "data home").string()}},
            ChildProcess::Streams::OutputAndError);
        output = std::make_unique<ProgramOutput>(*program);
        return ::testing::AssertionSuccess();
    }

    fs::path installedDir;
    fs::path home;
};

TEST_F(InstalledCopy, KeepsItsDataInTheUsersDataFolderAndSaysSoFirstInTheRunLog) {
    const auto installedBefore = namesIn(installedDir);
    // Skips instead of failing when running as root without that account or without setpriv.
    if (auto started = startInstalledCopy(); !started) GTEST_SKIP() << started.message();
    const std::string main = waitForWindow("Clipmillv8.8", 30000);
    ASSERT_FALSE(main.empty()) << "no main window";

    struct stat info {};
    ASSERT_EQ(::stat(programDir.c_str(), &info), 0);
    // Owner-only permissions and, under root, ownership by nobody show that the program created
    // the folder itself.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder keeps login cookies";
    EXPECT_EQ(info.st_uid, ::geteuid() == 0 ? kNobody : ::geteuid()) << "created by the program's user";
    EXPECT_TRUE(fs::is_directory(programDir / "data" / "list"));
    EXPECT_TRUE(fs::is_regular_file(programDir / "data" / "clipmill.lock"));
    const std::string log = readLog();
    const std::string first = "   程序目录：" + programDir.string() + "（安装版）\r\n";
    ASSERT_GE(log.size(), first.size()) << log;
    // The run log puts the newest lines first, so the start's first line is the file's last. That
    // line names the data folder and marks the copy as installed.
    EXPECT_EQ(log.substr(log.size() - first.size()), first) << "the start's first line (the newest stands on top):\n" << log;
    EXPECT_NE(log.find("   启动窗口创建完毕\r\n"), std::string::npos) << log;

    clickInWindow(main, 964, 28);  // 关闭软件
    EXPECT_EQ(waitForExit(5000), 0);
    EXPECT_NE(settingsText().find("[编辑框]"), std::string::npos) << "the settings are saved in the program folder";
    // Compared with the listing taken before the start, nothing was added or removed under the
    // installed folder.
    EXPECT_EQ(namesIn(installedDir), installedBefore) << "nothing is written beside the installed program";
}

}  // namespace
}  // namespace clipmill::testing
