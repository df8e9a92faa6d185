/*
 * Decides which account ids are usable (non-empty, only ASCII letters, digits, "_" and "-") and
 * builds the refusal message and an id's .json path.
 */
#include "accounts/account_id.h"

#include <algorithm>

namespace clipmill {

namespace {

bool isIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

bool isUsableAccountId(std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), isIdCharacter);
}

std::string unusableAccountIdText(std::string_view id) {
    return "账号标识“" + std::string(id) + "”无效，只能由英文字母、数字、_ 和 - 组成";
}

std::optional<std::filesystem::path> accountFileIn(const std::filesystem::path& listFolder, std::string_view id) {
    // An id with a slash or dot never gets past this check, so the path is always one file
    // directly inside listFolder.
    if (!isUsableAccountId(id)) return std::nullopt;
    return listFolder / (std::string(id) + ".json");
}

}  // namespace clipmill
