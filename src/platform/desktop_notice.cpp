/*
 * Builds an argument vector for the notifier program (app name, an optional icon, then "--", title
 * and body) and runs it directly, counting a notice as shown only when the program finished within
 * kNoticeTimeLimit and exited with 0.
 */
#include "platform/desktop_notice.h"

#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "platform/desktop_shortcut.h"
#include "platform/relaunch.h"

namespace clipmill {

std::string iconOfThisProgram() { return programIcon(programFileOfThisProcess().path()); }

DesktopNotices::DesktopNotices(std::string program, std::string icon)
    : program_(std::move(program)), icon_(std::move(icon)) {}

bool DesktopNotices::show(const std::string& title, const std::string& body) {
    std::vector<std::string> argv{program_, "--app-name=Clipmill"};
    if (!icon_.empty()) argv.push_back("--icon=" + icon_);
    // After "--" a title that starts with '-' is still the title, not an option.
    argv.insert(argv.end(), {"--", title, body});
    const CommandResult result = runCommand(argv, kNoticeTimeLimit);
    // A run that was cut off at the time limit counts as failed, whatever its exit code.
    return result.finished && result.exitCode == 0;
}

}  // namespace clipmill
