#include "platform/program_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "fixtures/scoped_env.h"
#include "fixtures/temp_dir.h"

namespace clipmill::testing {
namespace {

namespace fs = std::filesystem;

// The rule as a table; whether the folder may be written is given, so it holds for any user,
// root included (root may write everywhere).
TEST(ProgramFolder, BesideAWritableProgramFileElseInTheUsersDataFolder) {
    struct Case {
        const char* name;
        bool writable;
        std::optional<std::string> dataHome;  // nullopt: XDG_DATA_HOME unset
        fs::path expected;
    } cases[] = {
        {"writable folder", true, "/data/home", "/opt/clip mill"},
        {"unwritable, XDG_DATA_HOME absolute", false, "/data/home", "/data/home/clipmill"},
        {"unwritable, XDG_DATA_HOME unset", false, std::nullopt, "/home/u/.local/share/clipmill"},
        {"unwritable, XDG_DATA_HOME relative", false, "data/home", "/home/u/.local/share/clipmill"},
        {"unwritable, XDG_DATA_HOME empty", false, "", "/home/u/.local/share/clipmill"},
    };
    ScopedEnv home("HOME", "/home/u");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome.value_or(""));
        if (!c.dataHome) ::unsetenv("XDG_DATA_HOME");
        std::vector<fs::path> asked;
        const ProgramFolder folder = programFolderFor("/opt/clip mill", [&](const fs::path& f) {
            asked.push_back(f);
            return c.writable;
        });
        EXPECT_EQ(folder.path, c.expected);
        EXPECT_EQ(folder.programFileDir, "/opt/clip mill");
        EXPECT_EQ(folder.installed(), !c.writable);
        EXPECT_EQ(asked, std::vector<fs::path>{"/opt/clip mill"});
    }
}

// A program the system's package put under /usr is installed whoever runs it: root, who may
// write there, keeps its data in root's data folder too.
TEST(ProgramFolder, AProgramUnderUsrIsInstalledEvenWhereItsFolderIsWritable) {
    ScopedEnv home("HOME", "/root");
    ScopedEnv dataHome("XDG_DATA_HOME", "/root/.local/share");
    for (const fs::path dir : {"/usr/bin", "/usr/local/bin", "/usr/bin/../bin"}) {
        SCOPED_TRACE(dir.string());
        const ProgramFolder folder = programFolderFor(dir, [](const fs::path&) { return true; });
        EXPECT_EQ(folder.path, "/root/.local/share/clipmill");
        EXPECT_TRUE(folder.installed());
    }
    EXPECT_FALSE(programFolderFor("/usrlocal/bin", [](const fs::path&) { return true; }).installed());
}

// The program folder as a user other than root finds it: root may write into any folder, so
// under root the question is asked in a child process that runs as "nobody".
fs::path programFolderAsAUser(const fs::path& programFileDir) {
    if (::geteuid() != 0) return programFolderFor(programFileDir).path;
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        const std::string path = programFolderFor(programFileDir).path.string();
        ::_exit(::write(out[1], path.data(), path.size()) == static_cast<ssize_t>(path.size()) ? 0 : 1);
    }
    ::close(out[1]);
    std::string path;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) path.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return path;
}

// The same rule on real folders, with the system's own answer.
TEST(ProgramFolder, AReadOnlyFolderSendsTheDataToTheUsersDataFolder) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    ScopedEnv dataHome("XDG_DATA_HOME", (dir.path() / "share").string());
    const fs::path program = dir.path() / "bin";
    fs::create_directories(program);
    if (::geteuid() == 0) ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
    EXPECT_EQ(programFolderAsAUser(program), program);

    fs::permissions(program, fs::perms(0555));
    EXPECT_EQ(programFolderAsAUser(program), dir.path() / "share" / "clipmill");
}

TEST(ProgramFolder, AnInstalledCopysFolderIsCreatedForTheUserAlone) {
    TempDir dir;
    const ProgramFolder folder{dir.path() / "share" / "deeper" / "clipmill", "/usr/bin"};
    ASSERT_TRUE(createProgramFolder(folder));
    struct stat info {};
    ASSERT_EQ(::stat(folder.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder that is there keeps its mode: the user may have chosen another.
    fs::permissions(folder.path, fs::perms(0750));
    EXPECT_TRUE(createProgramFolder(folder));
    ASSERT_EQ(::stat(folder.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);

    dir.write("file", "x");
    EXPECT_FALSE(createProgramFolder(ProgramFolder{dir.path() / "file", "/usr/bin"}));
}

}  // namespace
}  // namespace clipmill::testing
