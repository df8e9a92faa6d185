/*
 * Keeps the main window's settings in data/setsoft.ini under the program folder, through IniFile.
 * Every save goes through updateSettingsFile, which holds one process-wide mutex while it loads
 * the file for rewriting, lets a lambda set the keys, and saves with owner-only access; loads take
 * the same mutex. Field text and drop-down contents are escaped so that raw line breaks and double
 * quotes never reach a value. saveSettings chooses which groups to write by SaveMoment.
 * restoreSettings reads back texts, radio buttons and the statement choice, while
 * loadCategorySelection returns the zone indexes on their own.
 */
#include "settings/persistence.h"

#include <cstdio>
#include <mutex>
#include <system_error>

#include "settings/control_table.h"

namespace clipmill {
namespace {

constexpr std::string_view kLineBreakEscape = "><br><";
constexpr std::string_view kQuoteEscape = "#引号";
constexpr const char* kSelected = "真";
constexpr const char* kCleared = "假";

// Saves may come from more than one thread; each reads, changes and replaces the whole file.
std::mutex& settingsFileMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string replaceEach(std::string_view text, std::string_view wanted, std::string_view replacement) {
    std::string out;
    std::size_t start = 0;
    // For example, replacing "\"" in "a\"b" with kQuoteEscape gives "a#引号b"; the search restarts
    // after each match.
    for (std::size_t at; (at = text.find(wanted, start)) != std::string_view::npos; start = at + wanted.size()) {
        out.append(text, start, at - start).append(replacement);
    }
    return out.append(text, start);
}

// CR LF, and a CR or LF on its own (which would otherwise end the line in the file), all
// become the line-break escape.
std::string escapeLineBreaks(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // CR LF makes one escape, but "\n\r" makes two, because only a CR followed by LF is
            // joined.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += kLineBreakEscape;
        } else {
            out += text[i];
        }
    }
    return out;
}

template <typename Change>
bool updateSettingsFile(const std::filesystem::path& programDir, Change change) {
    const std::filesystem::path path = settingsFilePath(programDir);
    // The lock covers load, change and save, so two saves cannot each read the old file and lose
    // the other's keys.
    std::lock_guard lock(settingsFileMutex());
    std::optional<IniFile> ini = IniFile::loadForRewrite(path);
    // An unreadable file is not replaced; otherwise it would be overwritten with only this save's
    // keys.
    if (!ini) {
        std::fprintf(stderr, "clipmill: %s cannot be read; the settings were not saved over it\n", path.c_str());
        return false;
    }
    change(*ini);
    // Among the settings is the broadband password.
    return ini->save(path, FileAccess::OwnerOnly);
}

IniFile loadSettingsFile(const std::filesystem::path& programDir) {
    const std::filesystem::path path = settingsFilePath(programDir);
    std::lock_guard lock(settingsFileMutex());
    return IniFile::load(path);
}

}  // namespace

std::filesystem::path settingsFilePath(const std::filesystem::path& programDir) {
    std::error_code ignored;
    // A failure to create the folder is ignored; the path is still returned, and the later read or
    // write is what fails.
    std::filesystem::create_directories(programDir / "data", ignored);
    return programDir / "data" / "setsoft.ini";
}

std::string escapeFieldText(std::string_view text) {
    return replaceEach(escapeLineBreaks(text), "\"", kQuoteEscape);
}

std::string unescapeFieldText(std::string_view stored) {
    // Every escape comes back as CR LF, so a lone LF that was saved is restored as CR LF.
    return replaceEach(replaceEach(stored, kLineBreakEscape, "\r\n"), kQuoteEscape, "\"");
}

std::string dropDownValue(const std::vector<DropDownItem>& items, int index) {
    std::string value;
    for (const DropDownItem& item : items) value += item.text + "<|>" + std::to_string(item.value) + "<||>";
    const bool selected = index >= 0 && index < static_cast<int>(items.size());
    // Items ("A",1) and ("B",2) with index 1 give "A<|>1<||>B<|>2<||>1<|>B". An out-of-range index
    // such as -1 gives "...-1<|>" with no text.
    value += std::to_string(index) + "<|>" + (selected ? items[static_cast<std::size_t>(index)].text : "");
    return replaceEach(value, "\"", kQuoteEscape);
}

void saveTextFields(const WindowState& window, IniFile& ini) {
    for (const ControlDef* field : controlsOfKind(ControlKind::TextField)) {
        ini.setValue(kTextFieldSection, field->name, escapeFieldText(window.text(field->name)));
    }
}

void saveRadioButtons(const WindowState& window, IniFile& ini) {
    for (const ControlDef* radio : controlsOfKind(ControlKind::RadioButton)) {
        // A radio button is stored as kSelected or kCleared, never as empty, so
        // restoreRadioButtons always finds a value for it.
        ini.setValue(kRadioButtonSection, radio->name, window.checked(radio->name) ? kSelected : kCleared);
    }
}

void saveDropDowns(const WindowState& window, IniFile& ini) {
    for (const ControlDef* dropDown : controlsOfKind(ControlKind::DropDown)) {
        ini.setValue(kDropDownSection, dropDown->name,
                     dropDownValue(window.items(dropDown->name), window.index(dropDown->name)));
    }
}

void saveCategorySelection(const WindowState& window, IniFile& ini) {
    ini.setValue(kCategorySection, kZoneIndexKey, std::to_string(window.index("组合框1")));
    ini.setValue(kCategorySection, kSubZoneIndexKey, std::to_string(window.index("组合框2")));
}

void saveStatementChoice(const WindowState& window, IniFile& ini) {
    ini.setValue(kCategorySection, kStatementIndexKey, std::to_string(window.index(kStatementList)));
}

void restoreTextFields(WindowState& window, const IniFile& ini) {
    for (const ControlDef* field : controlsOfKind(ControlKind::TextField)) {
        const std::string stored = ini.value(kTextFieldSection, field->name, "");
        // A field saved as empty is skipped here, so it keeps whatever text it had before the
        // restore.
        if (!stored.empty()) window.setText(field->name, unescapeFieldText(stored));
    }
}

void restoreRadioButtons(WindowState& window, const IniFile& ini) {
    for (const ControlDef* radio : controlsOfKind(ControlKind::RadioButton)) {
        const std::string stored = ini.value(kRadioButtonSection, radio->name, "");
        if (!stored.empty()) window.setChecked(radio->name, stored != kCleared);
    }
}

void restoreStatementChoice(WindowState& window, const IniFile& ini) {
    const std::optional<std::string> stored = ini.value(kCategorySection, kStatementIndexKey);
    if (!stored) return;
    const int index = parseWholeNumber(*stored);
    // The index is checked against the list as it is now, so a saved index beyond the current
    // statements leaves the choice unchanged.
    if (index >= 0 && index < static_cast<int>(window.items(kStatementList).size())) window.setIndex(kStatementList, index);
}

bool saveSettings(const WindowState& window, const std::filesystem::path& programDir, SaveMoment moment) {
    return updateSettingsFile(programDir, [&](IniFile& ini) {
        saveTextFields(window, ini);
        saveRadioButtons(window, ini);
        // Drop-down contents are skipped when the window is destroyed, and zone indexes are
        // skipped on the close button; all other groups are written at every moment.
        if (moment != SaveMoment::WindowDestroyed) saveDropDowns(window, ini);
        if (moment != SaveMoment::CloseButton) saveCategorySelection(window, ini);
        saveStatementChoice(window, ini);
    });
}

void restoreSettings(WindowState& window, const std::filesystem::path& programDir) {
    const IniFile ini = loadSettingsFile(programDir);
    restoreTextFields(window, ini);
    restoreRadioButtons(window, ini);
    restoreStatementChoice(window, ini);
}

CategorySelection loadCategorySelection(const std::filesystem::path& programDir) {
    const IniFile ini = loadSettingsFile(programDir);
    // A missing key reaches parseWholeNumber as "".
    return {parseWholeNumber(ini.value(kCategorySection, kZoneIndexKey, "")),
            parseWholeNumber(ini.value(kCategorySection, kSubZoneIndexKey, ""))};
}

}  // namespace clipmill
