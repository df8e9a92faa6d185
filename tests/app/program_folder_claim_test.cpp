#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/program.h"
#include "fixtures/recording_dialogs.h"
#include "fixtures/temp_dir.h"

namespace clipmill::testing {
namespace {

namespace fs = std::filesystem;

// An installed copy's first start makes its program folder; a second program on that folder
// hears that one runs already, and a folder that cannot be made is named as such.
TEST(ClaimProgramFolder, MakesAnInstalledCopysFolderAndTellsWhyItCannotRun) {
    TempDir dir;
    RecordingDialogs dialogs;
    const ProgramFolder folder{dir.path() / "share" / "clipmill", "/usr/bin"};
    const auto lock = claimProgramFolder(folder, false, dialogs);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(fs::is_regular_file(folder.path / "data" / "clipmill.lock"));
    EXPECT_EQ(fs::status(folder.path).permissions(), fs::perms::owner_all);

    EXPECT_FALSE(claimProgramFolder(folder, false, dialogs));
    dir.write("share/not a folder", "");
    EXPECT_FALSE(claimProgramFolder(ProgramFolder{dir.path() / "share" / "not a folder", "/usr/bin"}, false, dialogs));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text, kAlreadyRunningText);
    EXPECT_EQ(dialogs.shown[1].text, kNoProgramFolderText + (dir.path() / "share" / "not a folder").string());
}

}  // namespace
}  // namespace clipmill::testing
