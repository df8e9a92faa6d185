#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace clipmill {

// An account id names the account's file (data/list/<id>.json) and its browser profile, and
// reaches the program from files a person may edit (the account files, setsoft.ini, the
// journal). Only ids of ASCII letters, digits, "_" and "-" are used: such an id names one
// plain file or folder and nothing else. The program's own ids are decimal numbers.
bool isUsableAccountId(std::string_view id);

// What the user is told when an id is refused.
std::string unusableAccountIdText(std::string_view id);

// listFolder/<id>.json; nothing for an id that is not usable.
std::optional<std::filesystem::path> accountFileIn(const std::filesystem::path& listFolder, std::string_view id);

}  // namespace clipmill
