/*
 * Opens the upload page in an account's browser, checks every role of the page profile's layout
 * against that page, and turns the findings into a report. checkUploadPage rereads the profile and
 * waits a bounded time for the page to open. It then waits for the page-ready text and calls
 * checkRoles, which reads the page's HTML once and walks the profile table: selector candidates
 * are counted on the page, texts are looked for in that HTML, and positions are only reported with
 * their value in force. The PageCheck it fills feeds pageCheckSummary, pageIniLinesToFix and
 * pageCheckText, and writePageCheck stores that text together with the page snapshot.
 */
#include "browser/page_check.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "browser/interrupt.h"
#include "browser/page_work.h"

namespace clipmill {

namespace fs = std::filesystem;

namespace {

// How long form_page_wait_loaded waits for the page-ready text. Its result is not looked at, so
// the roles are checked against whatever the page shows when the wait ends.
constexpr int kLoadTimeoutMs = 15000;
// A browser that will not start is not waited for longer than this.
constexpr int kOpeningSeconds = 60;

// Every RoleCheck starts here with its finding left at InForce, which is what positions keep.
// `entry` points into the static table of pageProfileTable, so the pointer stays valid after the
// check returns.
RoleCheck roleValue(const ProfileEntry& entry, std::string value) {
    RoleCheck check;
    check.entry = &entry;
    check.value = std::move(value);
    return check;
}

RoleCheck checkSelector(BrowserAutomation& automation, int handle, const ProfileEntry& entry,
                        const PageProfile& profile) {
    // Candidates are tried in the order page.ini or the table lists them, and the first one with
    // at least one element wins. For ".a || .b", with .a absent and .b matching 3 elements, this
    // gives tried ".a || .b", matched ".b" and count 3.
    RoleCheck check = roleValue(entry, profile.selector(entry.role));
    for (const std::string& candidate : profile.candidates(entry.role)) {
        check.tried += (check.tried.empty() ? "" : " || ") + candidate;
        check.count = automation.form_dom_count(handle, candidate);
        if (check.count > 0) {
            check.matched = candidate;
            check.finding = RoleFinding::Matched;
            return check;
        }
    }
    // The last candidate's count was not above zero, and it is set back to 0 so the report shows
    // zero whatever that count was.
    check.count = 0;
    // Only a role that is there once the page has loaded counts as Missing and so needs a fix in
    // page.ini. A role that shows later is only NotYet, because the check never uploads or clicks
    // anything.
    check.finding = entry.appears == PageMoment::OnLoad ? RoleFinding::Missing : RoleFinding::NotYet;
    return check;
}

// Texts are searched in the HTML that checkRoles read once, not in the live page.
RoleCheck checkText(const ProfileEntry& entry, const PageProfile& profile, const std::string& html) {
    RoleCheck check = roleValue(entry, profile.text(entry.role));
    // A text the loaded page cannot show, such as one that only appears after a submit, keeps
    // InForce and is never searched for.
    if (entry.appears != PageMoment::OnLoad) return check;
    const std::vector<std::string> texts = profile.alternatives(entry.role);
    // Any one alternative is enough. For "a|b", HTML that contains only "b" gives TextFound.
    const bool found = std::any_of(texts.begin(), texts.end(),
                                   [&html](const std::string& text) { return html.find(text) != std::string::npos; });
    check.finding = found ? RoleFinding::TextFound : RoleFinding::TextMissing;
    return check;
}

// A position with no built-in value stays empty until page.ini gives one.
RoleCheck positionInForce(const ProfileEntry& entry, const PageProfile& profile) {
    // positionGiven is true only for a value that page.ini supplied and that parsed. Otherwise the
    // table's fallback is shown as written, which can be empty. profile.position would turn that
    // empty value into 0.
    const bool given = profile.positionGiven(entry.role);
    return roleValue(entry, given ? std::to_string(profile.position(entry.role)) : std::string(entry.fallback));
}

std::string openingFailure(const PageOpening& opening, const Waiter& waiter) {
    // The browser's own failure text comes first, then a stop, then the timeout, and last a page
    // that simply did not show.
    if (!opening.failure.text.empty()) return opening.failure.text;
    if (waiter.stopped()) return "已停止";
    return opening.gaveUp ? "浏览器没有启动（" + std::to_string(kOpeningSeconds) + "秒）" : "上传页没有打开";
}

}  // namespace

// Produces the row as a user would write it back into page.ini. For example, with entry title and
// value "x", the line is "[selectors] title=x".
std::string RoleCheck::iniLine() const {
    return std::string("[") + profileSection(entry->kind) + "] " + entry->role + "=" + value;
}

std::string RoleCheck::findingText() const {
    switch (finding) {
        case RoleFinding::Matched: return "匹配";
        case RoleFinding::Missing: return "未匹配";
        case RoleFinding::TextFound: return "页面上有";
        case RoleFinding::TextMissing: return "页面上没有";
        case RoleFinding::InForce: return "生效中（未检查）";
        case RoleFinding::NotYet: break;
    }
    // A NotYet finding is described by the moment the role shows up, so the user can tell why
    // nothing matched.
    switch (entry->appears) {
        case PageMoment::AfterVideo: return "上传文件后才出现";
        case PageMoment::AfterAction: return "点击或选择后才出现";
        case PageMoment::AfterSubmit: return "投稿后才出现";
        case PageMoment::Sometimes: return "页面有提示时才出现";
        default: return "未出现";
    }
}

std::string RoleCheck::kindText() const {
    switch (entry->kind) {
        case ProfileKind::Selector: return "选择器";
        case ProfileKind::Position: return "位置";
        case ProfileKind::Text: return "文字";
    }
    return "";
}

int PageCheck::countOf(RoleFinding finding) const {
    // Used by the summary to count findings of each kind.
    return static_cast<int>(
        std::count_if(roles.begin(), roles.end(), [finding](const RoleCheck& r) { return r.finding == finding; }));
}

std::vector<RoleCheck> checkRoles(BrowserAutomation& automation, int handle, const PageProfile& profile) {
    // The HTML is read before any selector is counted, so the text checks and the selector counts
    // may see the page at slightly different moments.
    const std::string html = automation.form_get_html(handle);
    std::vector<RoleCheck> checks;
    for (const ProfileEntry& entry : pageProfileTable()) {
        // Table rows of the other layout are skipped, so each role of the layout is checked once
        // per table row.
        if (!inLayout(entry, profile.layout())) continue;
        switch (entry.kind) {
            case ProfileKind::Selector: checks.push_back(checkSelector(automation, handle, entry, profile)); break;
            case ProfileKind::Position: checks.push_back(positionInForce(entry, profile)); break;
            case ProfileKind::Text: checks.push_back(checkText(entry, profile, html)); break;
        }
    }
    return checks;
}

PageCheck checkUploadPage(const PageCheckServices& services, const std::string& accountId, Waiter& waiter) {
    PageCheck check;
    check.accountId = accountId;
    // Without a profile source, a default-constructed profile is used and nothing is read from
    // disk.
    const auto profile = services.profiles ? services.profiles->reload() : std::make_shared<const PageProfile>();
    check.layout = profile->layout();
    check.notes = profile->problems();
    // The deadline is fixed once here, and the lambda tells openUploadPage to give up as soon as
    // the clock passes it.
    const Millis openingEnds = waiter.clock().now() + std::chrono::seconds(kOpeningSeconds);
    PublishContext context{waiter, [&waiter, openingEnds] { return waiter.clock().now() >= openingEnds; },
                           kOpeningSeconds, {}};
    const PageOpening opening = services.browser.openUploadPage(accountId, context);
    // The check ends here with shown still false. It then has no roles and no snapshot, and no
    // report folder is written.
    if (!opening.shown) {
        check.failure = openingFailure(opening, waiter);
        return check;
    }
    const int handle = services.browser.handle();
    {
        // Both the load wait and the role checks run inside an InterruptScope on the waiter's stop
        // signal.
        InterruptScope interruptible(waiter.stopSignal());
        services.automation.form_page_wait_loaded(handle, profile->text(role::kPageReady), kLoadTimeoutMs);
        check.roles = checkRoles(services.automation, handle, *profile);
    }
    // The snapshot is taken after the scope has closed, so the report keeps the page's address and
    // contents.
    check.page = snapshotPage(services.automation, handle);
    check.shown = true;
    // With an empty reportsRoot, folder stays empty.
    if (!services.reportsRoot.empty()) check.folder = writePageCheck(services.reportsRoot, check, std::time(nullptr));
    return check;
}

std::string pageCheckSummary(const PageCheck& check) {
    std::string text = "账号：" + check.accountId + "    布局：" + layoutName(check.layout) + "\n";
    if (!check.shown) return text + "没有检查：" + check.failure + "\n";
    text += "页面地址：" + check.page.address + "\n";
    // Missing selectors and missing texts are added together as the unmatched count. NotYet roles
    // are counted apart and do not call for a fix.
    return text + "结果：" + std::to_string(check.countOf(RoleFinding::Matched)) + " 个匹配，" +
           std::to_string(check.countOf(RoleFinding::Missing) + check.countOf(RoleFinding::TextMissing)) +
           " 个未匹配，" + std::to_string(check.countOf(RoleFinding::NotYet)) + " 个要在页面上操作后才出现\n";
}

std::vector<std::string> pageIniLinesToFix(const PageCheck& check) {
    std::vector<std::string> lines;
    for (const RoleCheck& role : check.roles)
        if (role.needsFix()) lines.push_back(role.iniLine());
    return lines;
}

std::string pageCheckText(const PageCheck& check) {
    std::string text = "页面检查\n" + pageCheckSummary(check);
    // A page that never showed gets only the head, since it has no roles.
    if (!check.shown) return text;
    const std::vector<std::string> fixes = pageIniLinesToFix(check);
    // The word for none is written on the same line when no line needs a fix.
    text += "data/page.ini 中要修改的行：" + std::string(fixes.empty() ? "无" : "") + "\n";
    for (const std::string& line : fixes) text += "  " + line + "\n";
    for (const std::string& note : check.notes) text += "注意：" + note + "\n";
    text += "\n角色\t种类\t状态\t数量\t匹配的候选（未匹配时：尝试过的候选）\tpage.ini 中的行\n";
    for (const RoleCheck& role : check.roles) {
        // The count column is filled only for selectors. Positions and texts have no element
        // count.
        const bool counted = role.entry->kind == ProfileKind::Selector;
        text += std::string(role.entry->role) + "\t" + role.kindText() + "\t" + role.findingText() + "\t" +
                (counted ? std::to_string(role.count) : "") + "\t" + role.candidateText() + "\t" + role.iniLine() +
                "\n";
    }
    return text;
}

fs::path pageChecksRoot(const fs::path& programDir) { return programDir / "data" / fs::u8path("页面检查"); }

fs::path writePageCheck(const fs::path& root, const PageCheck& check, std::time_t when, std::size_t keep) {
    // The folder name, the snapshot files and the trimming to `keep` folders are left to
    // writeRecordFolder.
    return writeRecordFolder(root, when, check.accountId, "report.txt", pageCheckText(check), check.page, keep);
}

}  // namespace clipmill
