#pragma once

#include <ctime>

namespace clipmill {

// A moment (seconds since 1970) as the local clock and calendar show it.
std::tm localTimeOf(long long epoch);

// The moment `minuteOfDay` minutes after local midnight of the day of `day`, `daysLater` days
// on. A day the clock is changed on is as long as it really is.
long long localMoment(const std::tm& day, int daysLater, int minuteOfDay);

}  // namespace clipmill
