/*
 * Records which element selectors missed or matched during one publication (PageTrace) and writes
 * failure folders under a root. Each folder is named by local time and account id and holds a text
 * file plus the page's screenshot and HTML. writeFailureRecord renders reason.txt with
 * failureReasonText and hands it to writeRecordFolder. That function makes a folder nobody has
 * taken yet, writes each file atomically, and only then prunes, so the new folder is counted
 * against `keep`.
 */
#include "browser/failure_record.h"

#include <algorithm>
#include <array>

#include "browser/page_profile.h"
#include "support/atomic_file.h"

namespace clipmill {

namespace fs = std::filesystem;

namespace {

bool essentialRole(const std::string& role) {
    static const std::array<const char*, 7> roles = {role::kVideo, role::kZone, role::kSubZone, role::kTagInput,
                                                     role::kDescription, role::kTitle, role::kSubmit};
    // The seven roles checked here are the ones named in firstEssentialMiss's comment.
    return std::any_of(roles.begin(), roles.end(), [&role](const char* r) { return role == r; });
}

std::string folderStamp(std::time_t when) {
    std::tm local{};
    // The stamp uses local time, not UTC, via the POSIX localtime_r.
    localtime_r(&when, &local);
    char text[32];
    // The stamp is fixed-width digits, so folder names compare in time order.
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// An account id names a folder: nothing in it may leave the records folder.
std::string safeName(const std::string& id) {
    std::string name;
    // Separators and NUL become underscores, so "a/b" names the folder "a_b" inside the root.
    for (char c : id) name += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    // "", "." and ".." would name the root or its parent; they become "_", "_." and "_..".
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name;
}

fs::path freshFolder(const fs::path& root, std::time_t when, const std::string& accountId) {
    const std::string base = folderStamp(when) + "_" + safeName(accountId);
    std::error_code ec;
    // An error here is ignored; the create_directory call below reports it.
    fs::create_directories(root, ec);
    // A folder already made for the same second and account makes create_directory return false
    // with no error, so the next suffix "-2", "-3"... is tried. A real error, or 999 names all
    // taken, gives an empty path.
    for (int n = 1; n < 1000; ++n) {
        fs::path folder = root / fs::u8path(n == 1 ? base : base + "-" + std::to_string(n));
        if (fs::create_directory(folder, ec)) return folder;
        if (ec) return {};
    }
    return {};
}

bool writePageFiles(const fs::path& folder, const PageSnapshot& page) {
    bool ok = true;
    // Each file is written only when the snapshot has it. One failed write makes the result false.
    if (!page.png.empty()) ok = writeFileAtomically(folder / "page.png", page.png);
    // The write comes before `&& ok` so a failed png does not skip the html.
    if (!page.html.empty()) ok = writeFileAtomically(folder / "page.html", page.html) && ok;
    return ok;
}

void pruneOldest(const fs::path& root, std::size_t keep) {
    std::vector<fs::path> folders;
    std::error_code ec;
    // The error_code overloads mean an unreadable root yields no folders rather than throwing.
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.is_directory(ec)) folders.push_back(entry.path());
    if (folders.size() <= keep) return;
    // The names begin with the date and time, so name order is age order.
    std::sort(folders.begin(), folders.end());
    // The oldest size minus keep names are removed: 203 folders with keep 200 remove indexes 0 to
    // 2. Writing `i + keep` avoids unsigned underflow.
    for (std::size_t i = 0; i + keep < folders.size(); ++i) fs::remove_all(folders[i], ec);
}

}  // namespace

void PageTrace::miss(ElementMiss missed) {
    // An equal miss (all five fields alike) is kept once, in the order first seen.
    if (std::find(misses.begin(), misses.end(), missed) == misses.end()) misses.push_back(std::move(missed));
}

void PageTrace::matched(const std::string& role, const std::string& selector) {
    const std::string line = role + "  " + selector;
    if (std::find(matches.begin(), matches.end(), line) == matches.end()) matches.push_back(line);
}

const ElementMiss* PageTrace::firstEssentialMiss() const {
    // The first miss in recording order wins, not the first essential role in the list.
    for (const ElementMiss& m : misses)
        if (essentialRole(m.role)) return &m;
    return nullptr;
}

bool PageTrace::missed(const std::string& role) const {
    return std::any_of(misses.begin(), misses.end(), [&role](const ElementMiss& m) { return m.role == role; });
}

fs::path failureRecordsRoot(const fs::path& programDir) { return programDir / "data" / fs::u8path("失败记录"); }

std::string failureReasonText(const FailureRecord& record) {
    std::string text;
    auto line = [&text](const std::string& name, const std::string& value) { text += name + "：" + value + "\n"; };
    line("结果", record.published ? "已发布（有页面元素未找到）" : "上传失败");
    line("原因", record.reasonText + (record.reasonWord.empty() ? "" : " (" + record.reasonWord + ")"));
    line("步骤", record.step);
    line("账号", record.accountId);
    line("视频", record.video);
    // Without a snapshot, the browser-unresponsive note stands in place of the address.
    line("页面地址", record.page.taken ? record.page.address : "（浏览器无响应）");
    line("发布前地址", record.trace.addressBeforeSubmit);
    line("发布后地址", record.trace.addressAfterSubmit);
    line("上传进度", record.trace.lastPercentage);
    // The header says none when nothing missed; otherwise one line per miss follows it.
    text += "未找到的元素：" + std::string(record.trace.misses.empty() ? "无" : "") + "\n";
    for (const ElementMiss& m : record.trace.misses)
        text += "  " + m.role + "  " + m.selector + "  位置" + std::to_string(m.position) + "  " + m.action + "  " +
                m.step + "\n";
    for (const std::string& match : record.trace.matches) text += "匹配的候选：" + match + "\n";
    for (const std::string& note : record.trace.notes) text += "注意：" + note + "\n";
    return text;
}

fs::path writeRecordFolder(const fs::path& root, std::time_t when, const std::string& accountId,
                           const std::string& textName, const std::string& text, const PageSnapshot& page,
                           std::size_t keep) {
    const fs::path folder = freshFolder(root, when, accountId);
    if (folder.empty()) return {};
    // A failed write leaves the folder on disk but returns an empty path.
    bool ok = writeFileAtomically(folder / textName, text);
    ok = writePageFiles(folder, page) && ok;
    // Pruning runs even after a failed write.
    pruneOldest(root, keep);
    return ok ? folder : fs::path();
}

fs::path writeFailureRecord(const fs::path& root, const FailureRecord& record, std::time_t when, std::size_t keep) {
    return writeRecordFolder(root, when, record.accountId, "reason.txt", failureReasonText(record), record.page, keep);
}

}  // namespace clipmill
