#include "platform/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/user_folders.h"

namespace clipmill {

namespace fs = std::filesystem;

bool folderIsWritable(const fs::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }

// The system's packages own /usr: a program there is installed even for root, who may write
// anywhere, so `sudo clipmill` never scatters data/ and huancun/ into /usr/bin.
bool isUnderSystemPrefix(const fs::path& folder) {
    const fs::path normal = folder.lexically_normal();
    return normal == "/usr" || normal.string().starts_with("/usr/");
}

ProgramFolder programFolderFor(const fs::path& programFileDir, const FolderWritable& writable) {
    if (!isUnderSystemPrefix(programFileDir) && writable(programFileDir)) return {programFileDir, programFileDir};
    return {dataHomeFolder() / "clipmill", programFileDir};
}

bool createProgramFolder(const ProgramFolder& folder) {
    std::error_code ec;
    fs::create_directories(folder.path.parent_path(), ec);
    if (::mkdir(folder.path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return fs::is_directory(folder.path, ec);
}

}  // namespace clipmill
