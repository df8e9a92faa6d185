/*
 * Checks the scheduled-publishing settings as typed and works out when an account's next video may
 * be scheduled. checkScheduleSettings turns the three field texts into ScheduleSettings or a
 * message for the user. nextScheduledTime then combines the site's lead, the interval after the
 * account's latest scheduled time, the daily window and the 5-minute grid. latestScheduledTime
 * finds that latest time in the journal. Times travel to and from the journal as local "YYYY-MM-DD
 * HH:MM" text through scheduleText and epochOfScheduleText.
 */
#include "engine/schedule_rule.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "engine/local_days.h"
#include "support/utf8_text.h"

namespace clipmill {

namespace {

std::optional<long long> parsePositiveWhole(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // Trailing characters, an out-of-range number and a value of zero or less all give nothing.
    // For example, "120" gives 120, while "120m" and "0" give nothing.
    if (error != std::errc() || stop != end || value <= 0) return std::nullopt;
    return value;
}

std::string quoted(const std::string& text) { return "“" + text + "”"; }

// Every zone in use today is offset from UTC by whole quarter hours, so the 5-minute grid of
// the local clock is the grid of the seconds since 1970.
long long upToGrid(long long epoch) {
    // The double modulo keeps the remainder non-negative even for epochs before 1970. For example,
    // epoch 1000 has 100 past the grid and goes up to 1200, while 1200 stays as it is.
    const long long past = ((epoch % kScheduleGridSeconds) + kScheduleGridSeconds) % kScheduleGridSeconds;
    return past == 0 ? epoch : epoch + (kScheduleGridSeconds - past);
}

// The first moment from `epoch` on that lies inside the day's window: `epoch` itself, the
// window's start that day, or the start of the next day's.
long long intoWindow(long long epoch, const ScheduleSettings& settings) {
    const std::tm local = localTimeOf(epoch);
    // The end minute itself lies inside the window (>, not >=). With an end of 22:00, a time of
    // 22:00:00 stays, and 22:00:01 moves to the next day's start.
    const long long secondOfDay = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    if (secondOfDay < settings.startMinute * 60LL) return localMoment(local, 0, settings.startMinute);
    if (secondOfDay > settings.endMinute * 60LL) return localMoment(local, 1, settings.startMinute);
    return epoch;
}

// A time taken by a publication the site may have: the next one keeps its distance from it.
bool mayHaveReachedSite(const JournalEntry& entry) {
    return entry.event == kEventSubmitted || entry.event == kEventSubmitting || entry.event == kEventUnknown;
}

}  // namespace

std::optional<int> parseClockTime(const std::string& typed) {
    std::string text = trimmedText(typed);
    const std::string wideColon = "：";
    // Only the first full-width colon is replaced; a second one leaves non-ASCII bytes that fail
    // the digit check below.
    if (auto at = text.find(wideColon); at != std::string::npos) text.replace(at, wideColon.size(), ":");
    const auto colon = text.find(':');
    // The colon must be at index 1 or 2, with exactly two characters after it. So "8:05" and
    // "08:05" pass, while "805", ":05", "8:5" and "123:45" do not.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c == ':' || std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const int hour = std::stoi(text.substr(0, colon));
    const int minute = std::stoi(text.substr(colon + 1));
    // For example, "7:30" gives 7*60+30 = 450.
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

ScheduleSettingsCheck checkScheduleSettings(const std::string& interval, const std::string& start,
                                            const std::string& end) {
    ScheduleSettingsCheck check;
    const std::optional<long long> minutes = parsePositiveWhole(trimmedText(interval));
    const std::optional<int> from = parseClockTime(start);
    const std::optional<int> to = parseClockTime(end);
    // The checks run in this order and only the first problem is reported. The interval may be at
    // most the horizon in minutes (21600). The window must hold a 5-minute mark: (from+4)/5*5
    // rounds the start up to one. For example, 08:01 to 08:04 gives 485 > 484 and is refused.
    if (!minutes)
        check.problem = "定时发布的间隔" + quoted(interval) + "不对：请填大于0的整数分钟，例如 120";
    else if (*minutes > kScheduleHorizonSeconds / 60)
        check.problem = "定时发布的间隔 " + trimmedText(interval) + " 分钟太长：网站只接受15天（21600分钟）以内的时间";
    else if (!from)
        check.problem = "定时发布的开始时间" + quoted(start) + "不是时间：请写成 08:00 这样的格式";
    else if (!to)
        check.problem = "定时发布的结束时间" + quoted(end) + "不是时间：请写成 22:00 这样的格式";
    else if (*to <= *from)
        check.problem = "定时发布的结束时间 " + trimmedText(end) + " 必须晚于开始时间 " + trimmedText(start);
    else if ((*from + 4) / 5 * 5 > *to)
        check.problem = "定时发布的时间段 " + trimmedText(start) + " 至 " + trimmedText(end) +
                        " 内没有整5分钟的时间：网站只接受整5分钟的发布时间";
    else
        check.settings = ScheduleSettings{*minutes, *from, *to};
    return check;
}

ScheduleSettingsCheck checkScheduleSettings(const RunSettings& settings) {
    return checkScheduleSettings(settings.编辑框_定时间隔.text(), settings.编辑框_定时开始.text(),
                                 settings.编辑框_定时结束.text());
}

std::optional<long long> nextScheduledTime(long long nowEpoch, std::optional<long long> latestEpoch,
                                           const ScheduleSettings& settings) {
    // For example, with a 120-minute interval, a now of 10:00 and a latest schedule at 13:00 give
    // max(12:05, 15:00) = 15:00.
    long long candidate = nowEpoch + kScheduleLeadSeconds;
    if (latestEpoch) candidate = std::max(candidate, *latestEpoch + settings.intervalMinutes * 60);
    // Rounding up may carry a time past the window's end; each round then moves it on to a
    // later day, so the horizon ends the loop.
    while (true) {
        // The time is moved into the window first and rounded second, so rounding can land past
        // the end. For example, with an end of 21:57, 21:56 rounds to 22:00, fails the check
        // below, and the next round moves it to the next day's start.
        candidate = upToGrid(intoWindow(candidate, settings));
        // The horizon is measured from now, not from the account's latest scheduled time.
        if (candidate - nowEpoch > kScheduleHorizonSeconds) return std::nullopt;
        if (intoWindow(candidate, settings) == candidate) return candidate;
    }
}

std::string scheduleText(long long epoch) {
    const std::tm local = localTimeOf(epoch);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::optional<long long> epochOfScheduleText(const std::string& text) {
    std::tm local{};
    // A tm_isdst of -1 lets mktime decide daylight saving for the local zone itself.
    local.tm_isdst = -1;
    char rest = 0;
    // The trailing %c must not match: a count of 6 means something follows the minutes, so only
    // exactly five numbers with nothing after them are taken.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d%c", &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour,
                    &local.tm_min, &rest) != 5)
        return std::nullopt;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<long long>(seconds);
}

std::optional<long long> latestScheduledTime(const std::vector<JournalEntry>& entries, const std::string& accountId) {
    std::optional<long long> latest;
    for (const JournalEntry& entry : entries) {
        // Only entries whose event is submitted, submitting or unknown hold a time. Entries of
        // other accounts, entries without a schedule and schedules that do not parse are skipped.
        if (!mayHaveReachedSite(entry) || entry.accountId != accountId || entry.schedule.empty()) continue;
        const std::optional<long long> at = epochOfScheduleText(entry.schedule);
        if (at && (!latest || *at > *latest)) latest = at;
    }
    return latest;
}

}  // namespace clipmill
