#pragma once

#include <string>

#include "browser/page_work.h"

namespace clipmill {

// The steps of today's page for what the classic page did not have: a scheduled time and a
// collection.

// Turns the scheduled publish switch on and sets the job's time ("YYYY-MM-DD HH:MM")
// through the date and time pickers, as a person picks them; the fields are read-only.
bool setSchedule(PageWork& work);
// The scheduled time as the page shows it, "YYYY-MM-DD HH:MM"; "" when it shows none.
std::string shownSchedule(PageWork& work);

// Chooses the collection of exactly the job's name; one the page does not offer fails the video.
bool setCollection(PageWork& work);
std::string shownCollection(PageWork& work);

}  // namespace clipmill
