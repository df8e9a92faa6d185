#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/account_browser.h"
#include "browser/automation.h"
#include "browser/failure_record.h"
#include "browser/page_profile.h"
#include "support/clock.h"

namespace clipmill {

// What the check found for one role of the layout in force.
enum class RoleFinding {
    Matched,      // a candidate matched at least one element
    Missing,      // nothing matched, though the role is there once the page has loaded
    NotYet,       // nothing matched, and the role only shows later (see PageMoment)
    TextFound,    // a text of the loaded page is in it
    TextMissing,  // a text of the loaded page is not in it
    InForce,      // a position or a text the loaded page cannot show: its value as in force
};

struct RoleCheck {
    const ProfileEntry* entry = nullptr;  // the role's row of the table
    std::string value;                    // the value in force, as page.ini writes it
    std::string matched;                  // the candidate that matched; "" when none did
    std::string tried;                    // every candidate tried, joined by " || "
    int count = 0;                        // elements the matched candidate has
    RoleFinding finding = RoleFinding::InForce;

    // The line of data/page.ini that sets the role: "[selectors] zone=.pre-item-content".
    std::string iniLine() const;
    // What the user reads about the finding: "匹配", "未匹配", "上传文件后才出现", ...
    std::string findingText() const;
    std::string kindText() const;  // "选择器", "位置", "文字"
    // The candidate that matched, else every one tried; "" for a position or a text.
    const std::string& candidateText() const { return matched.empty() ? tried : matched; }
    bool needsFix() const { return finding == RoleFinding::Missing || finding == RoleFinding::TextMissing; }
};

// Checks every role of the profile's layout on the page showing in browser `handle`: each
// candidate of a selector is counted in order until one matches, a text of the loaded page is
// looked for in its HTML. Reads only: nothing is clicked, typed or handed over.
std::vector<RoleCheck> checkRoles(BrowserAutomation& automation, int handle, const PageProfile& profile);

// One check of the upload page in an account's browser.
struct PageCheck {
    std::string accountId;
    SiteLayout layout = SiteLayout::Classic;
    bool shown = false;                // the upload page showed and was checked
    std::string failure;               // why not
    std::vector<RoleCheck> roles;
    std::vector<std::string> notes;    // values of page.ini that were ignored
    PageSnapshot page;
    std::filesystem::path folder;      // where the report was written; "" when it was not

    int countOf(RoleFinding finding) const;
};

struct PageCheckServices {
    AccountBrowser& browser;
    BrowserAutomation& automation;
    PageProfileSource* profiles = nullptr;  // read again for each check; the built-in facts when null
    std::filesystem::path reportsRoot;      // where reports go; none are written when empty
};

// Brings up the upload page in the account's browser (started when none runs on its
// profile), reading page.ini afresh, checks its roles and writes the report folder.
PageCheck checkUploadPage(const PageCheckServices& services, const std::string& accountId, Waiter& waiter);

// The report's head: account, layout, address, how many roles matched, did not, or show later.
std::string pageCheckSummary(const PageCheck& check);
// The lines of page.ini whose roles matched nothing on the loaded page, one a line.
std::vector<std::string> pageIniLinesToFix(const PageCheck& check);
// The report as text: the head, the lines of page.ini to fix, then one row per role.
std::string pageCheckText(const PageCheck& check);

inline constexpr std::size_t kMostPageChecks = 50;

// programDir/data/页面检查
std::filesystem::path pageChecksRoot(const std::filesystem::path& programDir);

// Writes root/<date>-<time>_<account id>/ with report.txt, page.png and page.html, then
// removes the oldest reports beyond `keep`. The folder written; "" when it could not be.
std::filesystem::path writePageCheck(const std::filesystem::path& root, const PageCheck& check, std::time_t when,
                                     std::size_t keep = kMostPageChecks);

}  // namespace clipmill
