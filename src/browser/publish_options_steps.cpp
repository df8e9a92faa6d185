/*
 * Fills the scheduled time and the collection on today's upload page as a person would, opening
 * each picker and clicking the entry whose text carries the wanted number or name. setSchedule
 * parses the job's time into five numbers and switches scheduling on. It then advances the month
 * at most twice, clicks the day, and alternates hour and minute clicks until the shown time
 * matches or four rounds pass. In these schedule steps only Stop returns false; a day or hour that
 * cannot be found is traced and the work goes on.
 */
#include "browser/publish_options_steps.h"

#include <cctype>
#include <vector>

#include "browser/form_steps.h"

namespace clipmill {

namespace {

// How long a picker, list or switch may take to show, in milliseconds; running out is not a
// failure.
constexpr int kPanelOpensMs = 3000;
// At most two forward clicks, so only the month shown first and the two after it can be reached.
constexpr int kMostMonthSteps = 2;
// Four rounds are enough for the hour and the minute to be tried twice each.
constexpr int kMostTimeClicks = 4;

// The whole numbers in a text, in order: "2026年12月" gives 2026 and 12.
std::vector<int> numbersIn(const std::string& text) {
    std::vector<int> numbers;
    bool inNumber = false;
    // Only ASCII digits count, and any other byte ends a number: "09:05" gives 9 and 5, dropping
    // leading zeros.
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (!inNumber) numbers.push_back(0);
            numbers.back() = numbers.back() * 10 + (c - '0');
            inNumber = true;
        } else {
            inNumber = false;
        }
    }
    return numbers;
}

struct WantedTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool valid = false;
};

WantedTime wantedTime(const std::string& text) {
    const std::vector<int> n = numbersIn(text);
    // "2026-12-31 08:30" gives 2026, 12, 31, 8, 30; any other count of numbers, such as added
    // seconds, leaves valid false.
    if (n.size() != 5) return {};
    return {n[0], n[1], n[2], n[3], n[4], true};
}

// The 1-based position of the entry of `role` whose text holds the number `value` alone.
int entryNumbered(PageWork& work, const char* role, int value) {
    const SelectorMatch entries = work.resolve(role);
    const int count = work.count(entries);
    // The whole list must equal {value}, so "12日" matches 12 but "1 12" does not. Positions are
    // 1-based, and 0 means none.
    for (int at = 1; at <= count; ++at)
        if (numbersIn(work.automation().form_dom_gettext(work.handle(), entries.selector, at)) == std::vector<int>{value})
            return at;
    return 0;
}

bool openPanel(PageWork& work, const char* opener, const char* shows) {
    // A panel already showing is left as it is, since clicking its opener again might close it.
    if (work.present(shows)) return true;
    work.click(opener, 0);
    // A timeout still returns true; only Stop makes this false.
    return waitUntil(work, kPanelOpensMs, [&] { return work.present(shows); }) != Waited::Stopped;
}

bool switchScheduleOn(PageWork& work) {
    if (work.present(role::kScheduleOn)) return true;
    work.click(role::kScheduleSwitch, 0);
    return waitUntil(work, kPanelOpensMs, [&] { return work.present(role::kScheduleOn); }) != Waited::Stopped;
}

// Roles: date_opener, date_month, date_next_month, date_day, date_shown.
bool chooseDate(PageWork& work, const WantedTime& wanted) {
    if (!openPanel(work, role::kDateOpener, role::kDateMonth)) return false;
    for (int step = 0; step < kMostMonthSteps; ++step) {
        const std::vector<int> shown = numbersIn(work.readText(role::kDateMonth, 0));
        if (shown.size() >= 2 && shown[0] == wanted.year && shown[1] == wanted.month) break;
        work.click(role::kDateNextMonth, 0);
        if (!work.wait(300)) return false;
    }
    const int day = entryNumbered(work, role::kDateDay, wanted.day);
    // A missing day is traced with the wanted day as its position, and the step carries on.
    if (day == 0) {
        work.missed(role::kDateDay, work.profile().selector(role::kDateDay), wanted.day, "click");
        return true;
    }
    work.click(role::kDateDay, day);
    return work.wait(500);
}

// Roles: time_opener, time_hour, time_minute, time_shown. An hour (or minute) the page will
// not take with the other part as it is comes second: the other is set first then.
bool chooseTime(PageWork& work, const WantedTime& wanted) {
    for (int click = 0; click < kMostTimeClicks; ++click) {
        const std::vector<int> shown = numbersIn(work.readText(role::kTimeShown, 0));
        // The shown time must hold exactly two numbers, or neither part counts as right.
        const bool hourRight = shown.size() == 2 && shown[0] == wanted.hour;
        const bool minuteRight = shown.size() == 2 && shown[1] == wanted.minute;
        if (hourRight && minuteRight) return true;
        // Shown 10:15 wanting 09:15: the minute is right, so the hour is clicked. When both are
        // wrong, even rounds pick the hour and odd rounds the minute.
        const bool hourTurn = !hourRight && (minuteRight || click % 2 == 0);
        const char* column = hourTurn ? role::kTimeHour : role::kTimeMinute;
        if (!openPanel(work, role::kTimeOpener, column)) return false;
        const int at = entryNumbered(work, column, hourTurn ? wanted.hour : wanted.minute);
        // When no entry is found nothing is clicked, and the next round reads the time again.
        if (at > 0) work.click(column, at);
        if (!work.wait(500)) return false;
    }
    // After four rounds this returns true whether or not the shown time matches.
    return true;
}

}  // namespace

bool setSchedule(PageWork& work) {
    work.title("设置定时发布");
    const WantedTime wanted = wantedTime(work.job().scheduleTime);
    // A time that does not parse leaves scheduling off without failing the step.
    if (!wanted.valid) return true;
    if (!switchScheduleOn(work) || !chooseDate(work, wanted)) return false;
    return chooseTime(work, wanted);
}

std::string shownSchedule(PageWork& work) {
    // When the switch is not on, no date or time is read.
    if (!work.present(role::kScheduleOn)) return {};
    return work.readText(role::kDateShown, 0) + " " + work.readText(role::kTimeShown, 0);
}

// Roles: collection, collection_option. The options may come into the page only once the
// list is opened.
bool setCollection(PageWork& work) {
    const std::string& name = work.job().collection;
    work.title("设置合集");
    // Offered once an option of the collection list carries the job's name.
    auto offered = [&] { return entryNamed(work, role::kCollectionOption, name) > 0; };
    if (!offered()) {
        work.click(role::kCollection, 0);
        // A timeout still goes on to the choice, which then decides.
        if (waitUntil(work, kPanelOpensMs, offered) == Waited::Stopped) return false;
    }
    return chooseEntryNamed(work, role::kCollection, role::kCollectionOption, "合集", name) && work.wait(500);
}

std::string shownCollection(PageWork& work) { return work.readText(role::kCollection, 0); }

}  // namespace clipmill
