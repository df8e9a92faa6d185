#include "platform/desktop_notice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/poll_until.h"
#include "fixtures/scoped_env.h"
#include "fixtures/temp_dir.h"

namespace clipmill::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in for notify-send (no notification service runs on the test machines): it records
// its process id and its argument vector, one argument after another ended by a NUL byte, then
// does what the file "then" says (nothing when it is missing).
class StandInNotifySend {
public:
    explicit StandInNotifySend(const std::string& then = "exit 0") {
        program_ = dir_.write("notify-send", "#!/bin/bash\n"
                                             "dir=\"$(dirname \"$0\")\"\n"
                                             "echo $$ > \"$dir/pid\"\n"
                                             "printf '%s\\0' \"$@\" > \"$dir/args\"\n" +
                                                 then + "\n");
        fs::permissions(program_, fs::perms::owner_all);
    }
    std::string program() const { return program_.string(); }
    const TempDir& dir() const { return dir_; }
    std::vector<std::string> arguments() const {
        std::vector<std::string> args;
        std::string recorded = dir_.read("args");
        for (std::size_t start = 0, end; (end = recorded.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(recorded.substr(start, end - start));
        return args;
    }
    // -1 when it did not run.
    int pid() const {
        const std::string recorded = dir_.read("pid");
        return recorded.empty() ? -1 : std::stoi(recorded);
    }

private:
    TempDir dir_;
    fs::path program_;
};

// Processes of the group `group` that still run (a zombie no longer runs).
int runningInGroup(int group) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        char state = 0;
        int parent = 0, processGroup = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %d %d", &state, &parent, &processGroup) != 3)
            continue;
        if (processGroup == group && state != 'Z') ++count;
    }
    return count;
}

TEST(DesktopNotices, ArgumentsArriveByteForByte) {
    StandInNotifySend standIn;
    const std::string marker = standIn.dir().str() + "/ran";
    const struct {
        std::string title, body;
    } cases[] = {
        {"需要输入验证码", "账号 张三 在发布时需要输入验证码，请处理。"},
        {"say \"hi\" 'there'", "$(touch " + marker + ") `touch " + marker + "` ; touch " + marker},
        {"  two  spaces ", "line one\nline two\n"},
        {"-u critical", "--help"},
        {"--", "-"},
        {"账号已退出登录", ""},
    };
    DesktopNotices notices(standIn.program(), "/opt/clip mill/clipmill.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(notices.show(c.title, c.body));
        EXPECT_EQ(standIn.arguments(), (std::vector<std::string>{"--app-name=Clipmill",
                                                                 "--icon=/opt/clip mill/clipmill.png", "--",
                                                                 c.title, c.body}));
    }
    EXPECT_FALSE(fs::exists(marker)) << "a shell saw the text";
}

TEST(DesktopNotices, NoIconOptionWithoutAnIcon) {
    StandInNotifySend standIn;
    ASSERT_TRUE(DesktopNotices(standIn.program(), "").show("标题", "正文"));
    EXPECT_EQ(standIn.arguments(), (std::vector<std::string>{"--app-name=Clipmill", "--", "标题", "正文"}));
}

TEST(DesktopNotices, FalseWhenTheProgramIsMissingOrFails) {
    TempDir dir;
    const fs::path notExecutable = dir.write("not-executable", "#!/bin/sh\nexit 0\n");
    StandInNotifySend failing("echo 'Unknown option --app-name' >&2; exit 1");
    const ScopedEnv path("PATH", dir.str());
    const struct {
        const char* name;
        std::string program;
    } cases[] = {
        {"not on PATH", "notify-send"},
        {"no such file", (dir.path() / "gone").string()},
        {"not executable", notExecutable.string()},
        {"exits with an error", failing.program()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(DesktopNotices(c.program, "").show("标题", "正文"));
        EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    }
}

// A notification service that hangs holds the caller no longer than the time limit, and the
// program is killed, with what it started, and reaped.
TEST(DesktopNotices, AHungProgramIsEndedAndReaped) {
    StandInNotifySend standIn("sleep 30");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(DesktopNotices(standIn.program(), "").show("标题", "正文"));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    const int pid = standIn.pid();
    ASSERT_GT(pid, 0) << "the stand-in did not run";
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << "the program " << pid << " was not reaped";
    EXPECT_TRUE(pollUntil([&] { return runningInGroup(pid) == 0; }, 2s)) << "a process it started still runs";
}

}  // namespace
}  // namespace clipmill::testing
