/*
 * Finds the user's home, documents, desktop and data folders. homeFolder tries $HOME, then the
 * home that the user database gives, then /tmp. userFolder asks xdg-user-dir through runCommand
 * and otherwise falls back to a named folder under home. dataHomeFolder takes an absolute
 * $XDG_DATA_HOME, else ~/.local/share.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/child_process.h"

namespace clipmill {

namespace {

// $HOME, else the home folder the user database names for this user.
std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    // getpwuid_r writes the entry's strings into this buffer. If they do not fit, the call returns
    // nonzero and the code falls through to /tmp.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

std::filesystem::path userFolder(const char* kind, const char* fallback) {
    const CommandResult named = runCommand({"xdg-user-dir", kind}, std::chrono::seconds(5));
    // Trailing line breaks are stripped from the output so that the text can compare equal to the
    // home folder and can name a directory.
    std::string path = named.output;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    std::error_code ec;
    // xdg-user-dir names the home folder itself for a folder that is not configured.
    const bool configured = !path.empty() && std::filesystem::path(path) != homeFolder();
    if (named.finished && named.exitCode == 0 && configured && std::filesystem::is_directory(path, ec)) return path;
    return homeFolder() / fallback;
}

}  // namespace

std::filesystem::path documentsFolder() { return userFolder("DOCUMENTS", "Documents"); }

std::filesystem::path desktopFolder() { return userFolder("DESKTOP", "Desktop"); }

std::filesystem::path dataHomeFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && std::filesystem::path(dataHome).is_absolute()) return dataHome;
    return homeFolder() / ".local" / "share";
}

}  // namespace clipmill
