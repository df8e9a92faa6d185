#pragma once

#include "browser/page_profile.h"
#include "catalogue/category_tree.h"
#include "settings/persistence.h"
#include "settings/window_state.h"

namespace clipmill {

inline constexpr const char* kZoneList = "组合框1";
inline constexpr const char* kSubZoneList = "组合框2";

// Fills the lists of the classic page: the zone list from the built-in catalogue, the saved
// zone selected, the sub-zone list with that zone's sub-zones and the saved sub-zone selected.
// An index outside a list selects nothing; with no zone selected the sub-zone list stays empty.
void fillCategoryLists(WindowState& window, const CategorySelection& saved);
// Fills the lists of today's page: `zones` in the zone list, the saved zone selected or, when
// the list has no such index, the first one; the sub-zone list empty and disabled.
void fillFlatZoneList(WindowState& window, const CategoryTree& zones, int savedZone);
// The lists of `layout`, with the selection saved in programDir's settings file.
void fillCategoryLists(WindowState& window, const std::filesystem::path& programDir, SiteLayout layout);
// The same for the layout programDir's page.ini names.
void fillCategoryLists(WindowState& window, const std::filesystem::path& programDir);

// The zones today's page offers as far as the program knows: the flat list the last refresh
// wrote to programDir's category file, else the built-in one. A file holding sub-zones is the
// classic page's catalogue and is passed over.
CategoryTree flatZonesOf(const std::filesystem::path& programDir);

// Refills the sub-zone list with the sub-zones of the zone selected now and selects the
// first of them. A disabled sub-zone list goes with today's flat zones and stays empty.
void showSubZones(WindowState& window);

}  // namespace clipmill
