#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/publication_journal.h"
#include "settings/run_settings.h"

namespace clipmill {

// The site takes a scheduled time at least 2 hours and at most 15 days ahead, on a 5-minute
// grid. The 5 minutes beyond the 2 hours leave room for filling in the form.
inline constexpr long long kScheduleLeadSeconds = 2 * 3600 + 5 * 60;
inline constexpr long long kScheduleHorizonSeconds = 15 * 86400;
inline constexpr long long kScheduleGridSeconds = 5 * 60;

// When scheduled videos of one account may go public: at least `intervalMinutes` apart, and
// only between `startMinute` and `endMinute` of a day (minutes since midnight, both included).
struct ScheduleSettings {
    long long intervalMinutes = 120;
    int startMinute = 8 * 60;
    int endMinute = 22 * 60;
};

// The settings as typed, or a message saying what is wrong with them.
struct ScheduleSettingsCheck {
    std::optional<ScheduleSettings> settings;
    std::string problem;  // for the user, empty when the settings are usable
};

// "HH:MM" (also "H:MM" and a full-width colon) as minutes since midnight.
std::optional<int> parseClockTime(const std::string& text);

// Checks the texts of the interval, window start and window end fields.
ScheduleSettingsCheck checkScheduleSettings(const std::string& interval, const std::string& start,
                                            const std::string& end);
// The same, of the main window's fields as they are now.
ScheduleSettingsCheck checkScheduleSettings(const RunSettings& settings);

// The time the next scheduled video of an account goes public: the later of `nowEpoch` plus the
// lead and `latestEpoch` (the account's latest scheduled time, if any) plus the interval, moved
// into the day's window and up to the grid. Nothing when that is beyond the horizon: the
// account's schedule is full.
std::optional<long long> nextScheduledTime(long long nowEpoch, std::optional<long long> latestEpoch,
                                           const ScheduleSettings& settings);

// A scheduled time as the journal and the page show it, "2024-05-01 13:05" (local).
std::string scheduleText(long long epoch);
// The seconds since 1970 of such a text, or nothing.
std::optional<long long> epochOfScheduleText(const std::string& text);

// The latest scheduled time among the account's publications in the journal that the site has
// or may have (submitted, being submitted, outcome unknown), if any.
std::optional<long long> latestScheduledTime(const std::vector<JournalEntry>& entries, const std::string& accountId);

}  // namespace clipmill
