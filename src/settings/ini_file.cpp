/*
 * Reads a GBK INI file into a list of lines, each keeping its own line ending, and answers every
 * lookup and write by scanning that list. fromBytes splits the bytes, findSection finds a header
 * and the span up to the next header, and findKey searches only inside that span. value, keys and
 * setValue convert their UTF-8 names to GBK first, so names are compared in GBK with only ASCII
 * letters folded. setValue edits a line in place or inserts a new one, and bytes joins text and
 * endings again, so lines it does not touch come back byte for byte.
 */
#include "settings/ini_file.h"

#include "support/atomic_file.h"
#include "support/gbk.h"

namespace clipmill {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// ASCII letters folded to lower case; the second byte of a two-byte character is left
// alone, since it may fall in the ASCII letter range.
std::string foldCase(std::string_view gbk) {
    std::string out(gbk);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto byte = static_cast<unsigned char>(out[i]);
        if (isGbkLeadByte(byte)) {
            // Skipping the second byte keeps it out of the fold: a second byte of 0x41 ('A') would
            // otherwise become 0x61 and change the character.
            ++i;
        } else if (byte >= 'A' && byte <= 'Z') {
            out[i] = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return out;
}

// The position of `c` in a GBK text, skipping the second bytes of two-byte characters.
std::size_t findAscii(std::string_view gbk, char c) {
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        if (gbk[i] == c) return i;
        // The match is tested before the skip, so `c` is only ever found at the start of a
        // character.
        if (isGbkLeadByte(static_cast<unsigned char>(gbk[i]))) ++i;
    }
    return std::string_view::npos;
}

// The name of a section header line, or nothing when the line is not one.
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    // With no closing bracket, findAscii gives npos and substr keeps the rest, so "[abc" names
    // section "abc".
    return trim(line.substr(0, findAscii(line, ']')));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view line) {
    std::string_view trimmed = trim(line);
    // Lines starting with ';' are comments and lines starting with '[' are headers, so neither is
    // a key. The split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
    std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return KeyLine{trim(trimmed.substr(0, equals)), trim(trimmed.substr(equals + 1))};
}

std::string withoutLineBreaks(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

bool readerWouldChange(std::string_view value) {
    // These are the two things value() strips on read. " x" would read back as "x", so it is
    // written as "\" x\"". "\"q\"" would lose its quotes, so it is written as "\"\"q\"\"", which
    // reads back as "\"q\"".
    if (value.empty()) return false;
    if (isBlank(value.front()) || isBlank(value.back())) return true;
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

}  // namespace

// A CR is stripped only when it comes right before an LF, and it is kept in `ending` for bytes()
// to restore. Input ending in "\r\n" gives no empty last line, because the loop stops once the
// bytes run out. Empty input gives no lines.
IniFile IniFile::fromBytes(std::string_view bytes) {
    IniFile file;
    while (!bytes.empty()) {
        std::size_t newline = bytes.find('\n');
        Line line;
        if (newline == std::string_view::npos) {
            line.text = std::string(bytes);
            bytes = {};
        } else {
            bool crlf = newline > 0 && bytes[newline - 1] == '\r';
            line.text = std::string(bytes.substr(0, crlf ? newline - 1 : newline));
            line.ending = crlf ? "\r\n" : "\n";
            bytes.remove_prefix(newline + 1);
        }
        file.lines_.push_back(std::move(line));
    }
    return file;
}

IniFile IniFile::load(const std::filesystem::path& path) {
    std::optional<std::string> bytes = readWholeFile(path);
    // A missing file and an unreadable file both give an empty IniFile here; only loadForRewrite
    // tells them apart.
    return bytes ? fromBytes(*bytes) : IniFile();
}

std::optional<IniFile> IniFile::loadForRewrite(const std::filesystem::path& path) {
    const ExistingContent found = readExistingContent(path);
    if (found.state == ExistingContent::State::Unreadable) return std::nullopt;
    return fromBytes(found.bytes);
}

std::optional<IniFile::Range> IniFile::findSection(std::string_view gbkSection) const {
    // The first header that matches wins, so a later section of the same name is never read or
    // written.
    const std::string wanted = foldCase(trim(gbkSection));
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::optional<std::string_view> name = sectionName(lines_[i].text);
        if (!name || foldCase(*name) != wanted) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !sectionName(lines_[end].text)) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::findKey(const Range& range, std::string_view gbkKey) const {
    const std::string wanted = foldCase(trim(gbkKey));
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        std::optional<KeyLine> line = keyLine(lines_[i].text);
        // The first matching key in the section wins; later duplicates are left untouched.
        if (line && foldCase(line->key) == wanted) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    std::optional<Range> range = findSection(utf8ToGbk(section));
    if (!range) return std::nullopt;
    std::optional<std::size_t> at = findKey(*range, utf8ToGbk(key));
    if (!at) return std::nullopt;
    std::string_view value = keyLine(lines_[*at].text)->value;
    // Only one pair of quotes is removed, and a lone '"' (size 1) is kept as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // The cut is made on the GBK bytes before conversion, so the limit counts file bytes and
    // gbkPrefixLength keeps a two-byte character whole.
    return gbkToUtf8(value.substr(0, gbkPrefixLength(value, kMaxValueBytes)));
}

std::string IniFile::value(std::string_view section, std::string_view key, std::string_view fallback) const {
    std::optional<std::string> found = value(section, key);
    return found ? *found : std::string(fallback);
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> found;
    std::optional<Range> range = findSection(utf8ToGbk(section));
    if (!range) return found;
    for (std::size_t i = range->header + 1; i < range->end; ++i)
        if (std::optional<KeyLine> line = keyLine(lines_[i].text)) found.push_back(gbkToUtf8(line->key));
    return found;
}

void IniFile::insertLine(std::size_t at, std::string text) {
    // A last line with no line end gets CR LF before anything is placed after it; otherwise the
    // new line would join onto it.
    if (at > 0 && lines_[at - 1].ending.empty()) lines_[at - 1].ending = "\r\n";
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), "\r\n"});
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string gbkSection = withoutLineBreaks(utf8ToGbk(section));
    const std::string gbkKey = withoutLineBreaks(utf8ToGbk(key));
    std::string gbkValue = withoutLineBreaks(utf8ToGbk(value));
    // Quoting comes after the line breaks are replaced, so the quoted form is what ends up on a
    // single line.
    if (readerWouldChange(gbkValue)) gbkValue = '"' + gbkValue + '"';
    std::string line = gbkKey + "=" + gbkValue;

    std::optional<Range> range = findSection(gbkSection);
    if (!range) {
        // A missing section is added at the end of the file, with its header and this key.
        insertLine(lines_.size(), "[" + gbkSection + "]");
        insertLine(lines_.size(), std::move(line));
        return;
    }
    if (std::optional<std::size_t> at = findKey(*range, gbkKey)) {
        lines_[*at].text = std::move(line);
        return;
    }
    // After the section's last key, so that blank lines and comments that lead into the next
    // section stay with it.
    std::size_t after = range->end;
    while (after > range->header + 1 && !keyLine(lines_[after - 1].text)) --after;
    // For a section holding "k=1", a blank line and ";c", `after` steps back past ";c" and the
    // blank line and stops just below "k=1".
    insertLine(after, std::move(line));
}

std::string IniFile::bytes() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

bool IniFile::save(const std::filesystem::path& path, FileAccess access) const {
    return writeFileAtomically(path, bytes(), access);
}

}  // namespace clipmill
