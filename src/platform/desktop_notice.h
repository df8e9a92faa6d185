#pragma once

#include <chrono>
#include <string>

namespace clipmill {

// The longest a notification may hold its caller: a notification service that hangs must not
// hang a publishing run.
inline constexpr std::chrono::milliseconds kNoticeTimeLimit{2000};

// The program's icon for the running program file: the one beside it, else the one the package
// installed, else "".
std::string iconOfThisProgram();

// Shows desktop notifications through the freedesktop notification service, by starting
// notify-send (or `program`) with an argument vector, never through a shell.
class DesktopNotices {
public:
    explicit DesktopNotices(std::string program = "notify-send", std::string icon = iconOfThisProgram());

    // Shows `title` and `body` (UTF-8, passed byte for byte). False when the program is missing,
    // fails or has not finished within kNoticeTimeLimit (it is then killed and reaped); the
    // caller goes on either way.
    bool show(const std::string& title, const std::string& body);

private:
    std::string program_;
    std::string icon_;
};

}  // namespace clipmill
