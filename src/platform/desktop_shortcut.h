#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace clipmill {

// The program's icon, shipped beside the program file.
inline constexpr const char* kProgramIconFile = "clipmill.png";
// Where the package installs the icon for a copy in the system's folders.
inline constexpr const char* kInstalledProgramIcon = "/usr/share/icons/hicolor/256x256/apps/clipmill.png";

// kInstalledProgramIcon when it is there, else "".
std::string installedProgramIcon();

// The icon beside `programFile`, else installedProgramIcon().
std::string programIcon(const std::filesystem::path& programFile);

// Where a launcher called `name` goes on the desktop: a name with a folder keeps only its
// file name without extension; ".desktop" is appended unless the name has it already.
std::filesystem::path shortcutPath(const std::string& name, const std::filesystem::path& desktop);

// A freedesktop launcher for `target`, showing `icon` (a picture file) when one is given;
// nullopt when the target has no folder.
std::optional<std::string> desktopEntryText(const std::string& name, const std::filesystem::path& target,
                                            const std::string& icon = {});

// Writes the launcher on the desktop, replacing one of the same name, executable. Without an
// `icon` it shows the program's icon from the target's folder, when it is there.
bool createDesktopShortcut(const std::string& name, const std::filesystem::path& target,
                           const std::filesystem::path& desktop, const std::string& icon = {});

}  // namespace clipmill
