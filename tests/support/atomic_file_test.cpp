#include "support/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/file_mode.h"
#include "fixtures/temp_dir.h"

namespace clipmill {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, ReplacesContentKeepsModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    fs::path target = dir.write("a.json", "old content that is longer");
    ::chmod(target.c_str(), 0640);

    ASSERT_TRUE(writeFileAtomically(target, std::string("new\0bytes", 9)));

    EXPECT_EQ(dir.read("a.json"), std::string("new\0bytes", 9));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.json"});

    ASSERT_TRUE(writeFileAtomically(dir.path() / "fresh.json", "x"));
    EXPECT_EQ(dir.read("fresh.json"), "x");
}

// A file that holds a secret is the owner's alone once written, whatever the umask and
// whatever mode the file it replaces had.
TEST(AtomicFile, AnOwnerOnlyFileEndsAt0600NewOrReplaced) {
    testing::ScopedUmask widest(0);
    TempDir dir;
    const fs::path replaced = dir.write("replaced.ini", "old");
    ::chmod(replaced.c_str(), 0644);
    for (const fs::path& target : {replaced, dir.path() / "new.ini"}) {
        ASSERT_TRUE(writeFileAtomically(target, "password=secret", FileAccess::OwnerOnly)) << target;
        EXPECT_EQ(testing::permissionBits(target), 0600u) << target;
    }
}

// The temporary file is the owner's before the first byte goes in: a process that dies
// half-way through the write leaves it behind, and it must not show the secret to others.
TEST(AtomicFile, AnOwnerOnlyFileIsPrivateBeforeItsFirstByte) {
    for (bool replacing : {true, false}) {
        TempDir dir;
        const fs::path target = dir.path() / "setsoft.ini";
        if (replacing) {
            dir.write("setsoft.ini", "old");
            ::chmod(target.c_str(), 0644);
        }
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::umask(0);
            rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            rlimit limit{16, 16};  // the write past 16 bytes ends the process (SIGXFSZ)
            ::setrlimit(RLIMIT_FSIZE, &limit);
            writeFileAtomically(target, "password=" + std::string(4096, 's'), FileAccess::OwnerOnly);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the write should have been cut off";
        for (const std::string& name : namesIn(dir.path())) {
            if (name == "setsoft.ini") continue;
            EXPECT_EQ(dir.read(name).substr(0, 9), "password=") << name;
            EXPECT_EQ(testing::permissionBits(dir.path() / name), 0600u) << name << (replacing ? " replacing" : " new");
        }
        EXPECT_EQ(namesIn(dir.path()).size(), replacing ? 2u : 1u);
    }
}

TEST(AtomicFile, FailedRenameLeavesTargetAndFolderAsTheyWere) {
    TempDir dir;
    dir.write("busy.json/inside", "kept");  // the target name is taken by a folder

    EXPECT_FALSE(writeFileAtomically(dir.path() / "busy.json", "new"));
    EXPECT_EQ(dir.read("busy.json/inside"), "kept");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"busy.json"});

    EXPECT_FALSE(writeFileAtomically(dir.path() / "missing" / "a.json", "new"));
}

// A write that runs into the file-size limit fails half-way, as on a full disk. It runs
// in a child so the limit does not reach the test program.
TEST(AtomicFile, FailedWriteLeavesOldFileIntact) {
    TempDir dir;
    fs::path target = dir.write("a.json", "old");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool written = writeFileAtomically(target, std::string(4096, 'n'));
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have reported failure";
    EXPECT_EQ(dir.read("a.json"), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.json"});
}

TEST(AtomicFile, ReadWholeFile) {
    TempDir dir;
    std::string big(200000, 'b');
    big[100] = '\0';
    dir.write("big", big);
    dir.write("sub/x", "");

    EXPECT_EQ(readWholeFile(dir.path() / "big"), big);
    EXPECT_EQ(readWholeFile(dir.path() / "sub" / "x"), "");
    EXPECT_EQ(readWholeFile(dir.path() / "none"), std::nullopt);
    EXPECT_EQ(readWholeFile(dir.path() / "sub"), std::nullopt);
}

}  // namespace
}  // namespace clipmill
