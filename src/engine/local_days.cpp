/*
 * Converts epoch seconds to local calendar fields and back through localtime_r and mktime, so the
 * process's time zone and its daylight-saving rules decide each result.
 */
#include "engine/local_days.h"

namespace clipmill {

std::tm localTimeOf(long long epoch) {
    const std::time_t seconds = static_cast<std::time_t>(epoch);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

long long localMoment(const std::tm& day, int daysLater, int minuteOfDay) {
    std::tm at{};
    at.tm_year = day.tm_year;
    at.tm_mon = day.tm_mon;
    at.tm_mday = day.tm_mday + daysLater;
    at.tm_hour = minuteOfDay / 60;
    at.tm_min = minuteOfDay % 60;
    at.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&at));
}

}  // namespace clipmill
