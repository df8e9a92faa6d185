#include "platform/desktop_shortcut.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/temp_dir.h"

namespace clipmill {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(DesktopShortcut, NamesAndEntry) {
    const fs::path desktop = "/home/u/Desktop";
    EXPECT_EQ(shortcutPath("Clipmill", desktop), desktop / "Clipmill.desktop");
    EXPECT_EQ(shortcutPath("/opt/x/Clipmill.bin", desktop), desktop / "Clipmill.desktop");
    EXPECT_EQ(shortcutPath("Clipmill.DESKTOP", desktop), desktop / "Clipmill.DESKTOP");
    EXPECT_FALSE(desktopEntryText("Clipmill", "clipmill"));
    EXPECT_EQ(*desktopEntryText("Clipmill", "/opt/my \"tools\"/$x/clip%mill"),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Clipmill\n"
              "Exec=\"/opt/my \\\\\"tools\\\\\"/\\\\$x/clip%%mill\"\nPath=/opt/my \"tools\"/$x\n"
              "Terminal=false\n");
    EXPECT_NE(desktopEntryText("Clipmill", "/opt/x/clipmill", "/opt/x/clipmill.png")->find("\nIcon=/opt/x/clipmill.png\n"),
              std::string::npos);
}

TEST(DesktopShortcut, ReplacesAnOldLauncherAndIsExecutable) {
    TempDir dir;
    dir.write("Desktop/Clipmill.desktop", "old");
    ASSERT_TRUE(createDesktopShortcut("Clipmill", dir.path() / "app" / "clipmill", dir.path() / "Desktop"));
    const fs::path link = dir.path() / "Desktop" / "Clipmill.desktop";
    EXPECT_NE(dir.read("Desktop/Clipmill.desktop").find("Exec=\"" + (dir.path() / "app" / "clipmill").string()),
              std::string::npos);
    EXPECT_NE(fs::status(link).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// The launcher shows the picture that ships beside the program; a program file is no picture,
// so without one the launcher names none.
TEST(DesktopShortcut, ShowsThePictureBesideTheProgram) {
    TempDir dir;
    const fs::path program = dir.path() / "app" / "clipmill-8.9";
    ASSERT_TRUE(createDesktopShortcut("Clipmill", program, dir.path() / "Desktop"));
    EXPECT_EQ(dir.read("Desktop/Clipmill.desktop").find("Icon="), std::string::npos);

    const fs::path picture = dir.write(std::string("app/") + kProgramIconFile, "picture");
    ASSERT_TRUE(createDesktopShortcut("Clipmill", program, dir.path() / "Desktop"));
    EXPECT_NE(dir.read("Desktop/Clipmill.desktop").find("\nIcon=" + picture.string() + "\n"), std::string::npos);
}

// Notifications show the icon beside a portable copy, else the one an installed package put
// among the system's (none when there is neither).
TEST(DesktopShortcut, ProgramIconIsTheOneBesideTheProgramElseTheInstalledOne) {
    TempDir dir;
    const fs::path program = dir.path() / "app" / "clipmill";
    EXPECT_EQ(programIcon(program), installedProgramIcon());
    const fs::path picture = dir.write(std::string("app/") + kProgramIconFile, "picture");
    EXPECT_EQ(programIcon(program), picture.string());
}

}  // namespace
}  // namespace clipmill
