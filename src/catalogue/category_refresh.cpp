/*
 * Brings the zone catalogue from the upload page showing in a browser into the program, or refills
 * the drop-down lists from stored data when that page is not showing. The page profile is reloaded
 * for each refresh and supplies the selectors, positions and text markers. On the classic layout
 * each zone entry is clicked and its sub-zone panel read; on today's layout only the names in the
 * flat list are read. Results are written as GBK to data/fenlei.txt, which flatZonesOf reads back
 * later. The classic text also goes to the clipboard, and today's names refill the zone list.
 */
#include "catalogue/category_refresh.h"

#include <system_error>

#include "browser/page_work.h"
#include "catalogue/category_lists.h"
#include "catalogue/category_tree.h"
#include "support/atomic_file.h"
#include "support/gbk.h"

namespace clipmill {
namespace {

std::shared_ptr<const PageProfile> freshProfile(const CategoryRefreshServices& services) {
    return services.profiles ? services.profiles->reload()
                             : std::make_shared<const PageProfile>(PageProfile::load(pageProfilePath(services.programDir)));
}

// The selector the role's candidates resolve to on the page, used where only the selector matters.
std::string inForce(BrowserAutomation& automation, int handle, const PageProfile& profile, const char* role) {
    return resolveSelector(automation, handle, profile.candidates(role)).selector;
}

// Strips spaces, tabs, CR and LF from both ends; "  Music\r\n" gives "Music".
std::string trimmedText(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

// Where the zone chosen now stands among `names`; -1 when it is not there.
int indexOfChosenZone(const WindowState& window, const std::vector<std::string>& names) {
    const std::vector<DropDownItem> shown = window.items(kZoneList);
    const int index = window.index(kZoneList);
    if (index < 0 || index >= static_cast<int>(shown.size())) return -1;
    // Matched by name, so the choice survives a reordering: a selected entry that appears fifth in
    // `names` gives 4.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == shown[static_cast<std::size_t>(index)].text) return static_cast<int>(i);
    return -1;
}

}  // namespace

std::filesystem::path categoryFilePath(const std::filesystem::path& programDir) {
    std::error_code ignored;
    // Creating the folder here spares callers that step before writing; a failure to create it is
    // ignored here.
    std::filesystem::create_directories(programDir / "data", ignored);
    return programDir / "data" / "fenlei.txt";
}

std::vector<std::string> subZoneNamesInHtml(std::string_view html, std::string_view opening, std::string_view closing) {
    std::vector<std::string> names;
    // Empty markers are refused: an empty opening would match at the same spot again and again and
    // the loop would never advance.
    if (opening.empty() || closing.empty()) return names;
    std::size_t from = 0;
    while (true) {
        const std::size_t found = html.find(opening, from);
        if (found == std::string_view::npos) break;
        const std::size_t start = found + opening.size();
        const std::size_t end = html.find(closing, start);
        if (end == std::string_view::npos) break;
        names.emplace_back(html.substr(start, end - start));
        // The next search starts just after this opening; with opening `x">` and closing "</p>",
        // `x">A</p>x">B</p>` gives A and B. An opening with no closing after it ends the scan.
        from = start;
    }
    return names;
}

Zone zoneFromPage(std::string_view entryText, std::string_view subZoneHtml, std::string_view opening,
                  std::string_view closing) {
    return Zone{std::string(entryText), subZoneNamesInHtml(subZoneHtml, opening, closing)};
}

std::optional<std::string> collectCategoriesFromPage(BrowserAutomation& automation, int handle, Waiter& waiter,
                                                     const PageProfile& profile) {
    automation.form_dom_click(handle, inForce(automation, handle, profile, role::kZoneOpener),
                              profile.position(role::kZoneOpener));
    const SelectorMatch zoneMatch = resolveSelector(automation, handle, profile.candidates(role::kZone));
    const std::string& zoneEntry = zoneMatch.selector;
    // A negative count means the resolver did not count matches, so the entries are counted with
    // the chosen selector.
    const int entries = zoneMatch.count >= 0 ? zoneMatch.count : automation.form_dom_count(handle, zoneEntry);
    std::string text;
    // The page's entries before the first zone of the catalogue are skipped.
    for (int position = profile.position(role::kZoneOffset); position <= entries; ++position) {
        // Positions are 1-based and the last one is included; each clicked zone gets a second for
        // its sub-zones to appear.
        automation.form_dom_click(handle, zoneEntry, position);
        // A false wait means Stop was requested, and the partial catalogue is dropped.
        if (!waiter.waitSeconds(1)) return std::nullopt;
        // The panel selector is resolved anew for each zone.
        const std::string panel = inForce(automation, handle, profile, role::kSubZonePanel);
        const std::string html = automation.form_dom_innerhtml(handle, panel, profile.position(role::kSubZonePanel));
        const Zone zone = zoneFromPage(automation.form_dom_gettext(handle, zoneEntry, position), html,
                                       profile.text(role::kSubZoneOpening), profile.text(role::kSubZoneClosing));
        // A browser that went away answers every query with nothing, which would read as empty zones.
        if (automation.form_session_isconnected(handle) != 1) return std::nullopt;
        // Zone "A" with sub-zones x and y adds "++A--x--y++" followed by CR LF.
        text += CategoryTree::zoneLine(zone) + "\r\n";
    }
    return text;
}

std::optional<std::vector<std::string>> collectFlatZonesFromPage(BrowserAutomation& automation, int handle,
                                                                 Waiter& waiter, const PageProfile& profile) {
    const std::string opener = inForce(automation, handle, profile, role::kZoneOpener);
    automation.form_dom_click(handle, opener, profile.position(role::kZoneOpener));
    // The list gets a second to open before its entries are counted.
    if (!waiter.waitSeconds(1)) return std::nullopt;
    const SelectorMatch entries = resolveSelector(automation, handle, profile.candidates(role::kZone));
    const int count = entries.count >= 0 ? entries.count : automation.form_dom_count(handle, entries.selector);
    // Names are read through their own selector, at the same positions as the entries counted
    // above.
    const std::string nameSelector = inForce(automation, handle, profile, role::kZoneName);
    std::vector<std::string> names;
    for (int position = 1; position <= count; ++position) {
        const std::string name = trimmedText(automation.form_dom_gettext(handle, nameSelector, position));
        // Entries whose text is blank after trimming are skipped rather than kept as empty zones.
        if (!name.empty()) names.push_back(name);
    }
    // A browser that went away answers every query with nothing, which would read as no zones.
    if (automation.form_session_isconnected(handle) != 1) return std::nullopt;
    // The opener toggles the list: the second click closes it, as a person would leave it.
    automation.form_dom_click(handle, opener, profile.position(role::kZoneOpener));
    return names;
}

namespace {

RefreshOutcome readFlatZonesFromPage(const CategoryRefreshServices& services, int handle, Waiter& waiter,
                                     const PageProfile& profile) {
    const auto names = collectFlatZonesFromPage(services.automation, handle, waiter, profile);
    // Stop or a lost browser leaves the file and the lists as they were.
    if (!names) return RefreshOutcome::Interrupted;
    // No names leaves them as they were too, so a read that found nothing does not blank the
    // stored catalogue.
    if (names->empty()) return RefreshOutcome::NothingRead;
    std::vector<Zone> zones;
    for (const std::string& name : *names) zones.push_back({name, {}});
    const CategoryTree read(std::move(zones));
    // Written with a final CR LF, like the classic catalogue text.
    writeFileAtomically(categoryFilePath(services.programDir), utf8ToGbk(read.text(true)));
    // The chosen index is looked up before fillFlatZoneList clears the selection; -1, for a zone
    // the page no longer has, makes it select the first entry.
    fillFlatZoneList(services.window, read, indexOfChosenZone(services.window, *names));
    return RefreshOutcome::ReadFromPage;
}

}  // namespace

RefreshOutcome readCategoriesFromPage(const CategoryRefreshServices& services, int handle, Waiter& waiter) {
    const auto profile = freshProfile(services);
    if (profile->layout() == SiteLayout::Current) return readFlatZonesFromPage(services, handle, waiter, *profile);
    const std::optional<std::string> text = collectCategoriesFromPage(services.automation, handle, waiter, *profile);
    if (!text) return RefreshOutcome::Interrupted;
    // The clipboard gets the text as read, and the file gets the same text converted to GBK.
    services.clipboard.setText(*text);
    writeFileAtomically(categoryFilePath(services.programDir), utf8ToGbk(*text));
    return RefreshOutcome::ReadFromPage;
}

RefreshOutcome refreshCategories(const CategoryRefreshServices& services, int handle, Waiter& waiter) {
    const auto profile = freshProfile(services);
    const SelectorMatch opener = resolveSelector(services.automation, handle, profile->candidates(role::kZoneOpener));
    // The zone opener being on the page is what marks the upload page; when the resolver gave no
    // count, existence is asked directly.
    const bool onUploadPage =
        opener.count >= 0 ? opener.count > 0 : services.automation.form_dom_isexist(handle, opener.selector) == 1;
    if (onUploadPage) {
        return readCategoriesFromPage(services, handle, waiter);
    }
    WindowState& window = services.window;
    // programDir and layout are copied into the closure so a background run does not depend on
    // `services`; the window is held by reference and must outlive the run.
    auto refill = [&window, programDir = services.programDir, layout = profile->layout()] {
        fillCategoryLists(window, programDir, layout);
    };
    if (services.runInBackground) {
        services.runInBackground(refill);
    } else {
        refill();
    }
    // Returned as soon as the refill is handed off, so with a background runner the lists may not
    // be filled yet.
    return RefreshOutcome::ListsRefilled;
}

}  // namespace clipmill
