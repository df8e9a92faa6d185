#pragma once

#include <filesystem>

namespace clipmill {

// The user's documents and desktop folders as the desktop names them (xdg-user-dir), else
// ~/Documents and ~/Desktop.
std::filesystem::path documentsFolder();
std::filesystem::path desktopFolder();

// Where programs keep the user's data: $XDG_DATA_HOME when it is an absolute path (the
// desktop's rule ignores a relative one), else ~/.local/share.
std::filesystem::path dataHomeFolder();

}  // namespace clipmill
