#pragma once

#include <filesystem>
#include <functional>

namespace clipmill {

// Where the program keeps everything it writes (data/, huancun/, the run logs, img/, the
// failure records, the folder lock): beside the program file when this user may write there
// (a portable copy), else in the user's own data folder (an installed copy, e.g. /usr/bin).
struct ProgramFolder {
    std::filesystem::path path;
    std::filesystem::path programFileDir;  // the folder of the program file itself

    // The program file lies in a folder that is not the user's: nothing is ever written there,
    // and a new release comes as a package.
    bool installed() const { return path != programFileDir; }
};

using FolderWritable = std::function<bool(const std::filesystem::path& folder)>;

// Whether this user may create files in `folder`.
bool folderIsWritable(const std::filesystem::path& folder);

// The program folder of a program file in `programFileDir`: that folder when `writable` says
// so and it is not under /usr, else the user's data folder + "/clipmill".
ProgramFolder programFolderFor(const std::filesystem::path& programFileDir,
                               const FolderWritable& writable = folderIsWritable);

// Creates the program folder when it is missing, open to this user alone (it keeps the
// browsers' login cookies); its parents get the usual mode. A folder that is there is left as
// it is. False when it is not a folder afterwards.
bool createProgramFolder(const ProgramFolder& folder);

}  // namespace clipmill
