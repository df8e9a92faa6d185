/*
 * Fills the window's zone and sub-zone drop-downs for the page layout in force. The classic layout
 * takes zones from the built-in catalogue and makes the sub-zone list follow the selected zone.
 * Today's layout puts flat zones in the zone list and disables the sub-zone list. Each fill first
 * clears both selections and the sub-zone items. The enabled flag of the sub-zone list, set before
 * it is filled, is what later decides whether it shows any sub-zones.
 */
#include "catalogue/category_lists.h"

#include "catalogue/category_refresh.h"
#include "support/atomic_file.h"
#include "support/gbk.h"

namespace clipmill {
namespace {

std::vector<DropDownItem> listItems(const std::vector<std::string>& names) {
    std::vector<DropDownItem> items;
    items.reserve(names.size());
    for (const std::string& name : names) items.push_back({name, 0});
    return items;
}

std::vector<std::string> zoneNames(const CategoryTree& tree) {
    std::vector<std::string> names;
    for (const Zone& zone : tree.zones()) names.push_back(zone.name);
    return names;
}

// True only for an index that names an existing entry; -1 and past-the-end indexes both give
// false.
bool inList(const WindowState& window, const char* list, int index) {
    return index >= 0 && index < static_cast<int>(window.items(list).size());
}

// Selects `index` when the list has such an entry, else nothing.
void selectIfPresent(WindowState& window, const char* list, int index) {
    window.setIndex(list, inList(window, list, index) ? index : -1);
}

std::string selectedZoneName(const WindowState& window) {
    const std::vector<DropDownItem> zones = window.items(kZoneList);
    const int index = window.index(kZoneList);
    return index >= 0 && index < static_cast<int>(zones.size()) ? zones[static_cast<std::size_t>(index)].text : "";
}

void fillSubZonesOfSelectedZone(WindowState& window) {
    // Always looks in the built-in catalogue, so a disabled sub-zone list or an unknown zone name
    // leaves the list with no items.
    const Zone* zone = window.enabled(kSubZoneList) ? CategoryTree::builtIn().findZone(selectedZoneName(window)) : nullptr;
    window.setItems(kSubZoneList, zone ? listItems(zone->subZones) : std::vector<DropDownItem>{});
}

void emptyBothLists(WindowState& window) {
    window.setIndex(kZoneList, -1);
    window.setIndex(kSubZoneList, -1);
    window.setItems(kSubZoneList, {});
}

}  // namespace

void fillCategoryLists(WindowState& window, const CategorySelection& saved) {
    emptyBothLists(window);
    // Enabled before the sub-zones are filled, since a disabled list is left empty.
    window.setEnabled(kSubZoneList, true);
    window.setItems(kZoneList, listItems(zoneNames(CategoryTree::builtIn())));
    selectIfPresent(window, kZoneList, saved.zone);
    fillSubZonesOfSelectedZone(window);
    // Selected only after the refill, so the saved index is checked against the new sub-zones; a
    // saved sub-zone 3 under a zone with two sub-zones selects nothing.
    selectIfPresent(window, kSubZoneList, saved.subZone);
}

void fillFlatZoneList(WindowState& window, const CategoryTree& zones, int savedZone) {
    emptyBothLists(window);
    window.setEnabled(kSubZoneList, false);
    window.setItems(kZoneList, listItems(zoneNames(zones)));
    // The page always has a zone chosen, so the list has one too.
    window.setIndex(kZoneList, inList(window, kZoneList, savedZone) ? savedZone : 0);
}

void fillCategoryLists(WindowState& window, const std::filesystem::path& programDir) {
    // The page profile file is read on every call to learn the layout.
    fillCategoryLists(window, programDir, PageProfile::load(pageProfilePath(programDir)).layout());
}

void fillCategoryLists(WindowState& window, const std::filesystem::path& programDir, SiteLayout layout) {
    const CategorySelection saved = loadCategorySelection(programDir);
    if (layout == SiteLayout::Current) {
        fillFlatZoneList(window, flatZonesOf(programDir), saved.zone);
    } else {
        fillCategoryLists(window, saved);
    }
}

CategoryTree flatZonesOf(const std::filesystem::path& programDir) {
    const std::optional<std::string> bytes = readWholeFile(categoryFilePath(programDir));
    CategoryTree read = bytes ? CategoryTree::parse(gbkToUtf8(*bytes)) : CategoryTree();
    // An empty tree also counts as flat, so the zone count is checked too; a missing file, or one
    // holding sub-zones, falls back to the built-in flat zones.
    return !read.zones().empty() && read.flat() ? read : CategoryTree::builtInFlat();
}

void showSubZones(WindowState& window) {
    fillSubZonesOfSelectedZone(window);
    // Index 0 becomes -1 when the selected zone has no sub-zones.
    selectIfPresent(window, kSubZoneList, 0);
}

}  // namespace clipmill
