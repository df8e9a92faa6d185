/*
 * Checks the scheduling rule on its own. nextScheduledTime turns the current time, an account's
 * latest scheduled publication and the settings into the next usable time, or none.
 * checkScheduleSettings turns the window's three texts into settings or a problem message.
 * latestScheduledTime finds an account's latest time among journal entries. Cases build local
 * epochs with may and compare results as text through scheduleText, so each reads as the clock the
 * user would see.
 */
#include "engine/schedule_rule.h"

#include <gtest/gtest.h>


#include "fixtures/local_time.h"
#include "fixtures/temp_dir.h"
#include "settings/control_table.h"

namespace clipmill::testing {
namespace {

// A local time in May 2026, a month no time zone changes its clock in.
long long may(int day, int hour, int minute, int second = 0) { return localEpoch(2026, 5, day, hour, minute, second); }

// An empty result prints as "none", so a case past the horizon, or with no usable mark, compares
// as text like any other.
std::string shown(std::optional<long long> epoch) { return epoch ? scheduleText(*epoch) : "none"; }

TEST(ScheduleRule, NextTimeKeepsTheLeadTheIntervalTheWindowTheGridAndTheHorizon) {
    // Every two hours between 08:00 and 22:00. Both ends of the window can be taken, as the cases
    // at 05:55 and 19:55 show.
    const ScheduleSettings daytime{120, 8 * 60, 22 * 60};
    struct Case {
        const char* what;
        long long now;
        std::optional<long long> latest;
        ScheduleSettings settings;
        std::string expected;
    } cases[] = {
        {"now + 2 h 5 min, on the grid", may(10, 10, 0), std::nullopt, daytime, "2026-05-10 12:05"},
        {"a second past the grid goes up to the next mark", may(10, 10, 0, 1), std::nullopt, daytime,
         "2026-05-10 12:10"},
        {"between marks", may(10, 10, 2), std::nullopt, daytime, "2026-05-10 12:10"},
        {"before the window: that day's start", may(10, 4, 0), std::nullopt, daytime, "2026-05-10 08:00"},
        {"the window's start is inside", may(10, 5, 55), std::nullopt, daytime, "2026-05-10 08:00"},
        {"the window's end is inside", may(10, 19, 55), std::nullopt, daytime, "2026-05-10 22:00"},
        {"just after the end: the next day's start", may(10, 19, 55, 30), std::nullopt, daytime,
         "2026-05-11 08:00"},
        {"rounding up carries it past the end", may(10, 19, 52), std::nullopt, ScheduleSettings{120, 8 * 60, 21 * 60 + 58},
         "2026-05-11 08:00"},
        {"a start off the grid is rounded up", may(10, 4, 0), std::nullopt, ScheduleSettings{120, 8 * 60 + 3, 22 * 60},
         "2026-05-10 08:05"},
        {"past midnight: that same day's start", may(10, 23, 30), std::nullopt, daytime, "2026-05-11 08:00"},
        {"past midnight at the month's end", may(31, 22, 30), std::nullopt, daytime, "2026-06-01 08:00"},
        {"an earlier schedule in the journal plus the interval", may(10, 10, 0), may(10, 15, 0), daytime,
         "2026-05-10 17:00"},
        {"the interval from the latest schedule leaves the window", may(10, 10, 0), may(10, 21, 0), daytime,
         "2026-05-11 08:00"},
        {"a latest schedule off the grid", may(10, 10, 0), may(10, 15, 3), ScheduleSettings{60, 8 * 60, 22 * 60},
         "2026-05-10 16:05"},
        {"a latest schedule far in the past counts for nothing", may(10, 10, 0), may(1, 9, 0) - 400 * 86400LL, daytime,
         "2026-05-10 12:05"},
        {"exactly 15 days ahead is taken", may(10, 10, 0), may(25, 8, 0), daytime, "2026-05-25 10:00"},
        {"5 minutes more is beyond the horizon", may(10, 10, 0), may(25, 8, 5), daytime, "none"},
        {"moved to the next day's start inside the horizon", may(10, 10, 0), may(24, 21, 0), daytime,
         "2026-05-25 08:00"},
        {"moved to the next day's start beyond the horizon", may(10, 10, 0), may(25, 21, 0), daytime, "none"},
        {"a window without a mark of the grid never fits", may(10, 4, 0), std::nullopt,
         ScheduleSettings{120, 8 * 60 + 1, 8 * 60 + 4}, "none"},
    };
    // Traced from the cases: 10:00 plus the 2 h 5 min lead is 12:05, already a 5-minute mark. One
    // second later gives 12:05:01, which rounds up to 12:10. With a latest of 15:00 the interval
    // gives 17:00, later than the lead's 12:05, and the later time wins.
    for (const Case& c : cases)
        EXPECT_EQ(shown(nextScheduledTime(c.now, c.latest, c.settings)), c.expected) << c.what;
}

// Three videos of one account in a row, each scheduled after the one before.
TEST(ScheduleRule, ARunOfVideosStaysApartOnTheGridAndInsideTheWindow) {
    const ScheduleSettings settings{60, 9 * 60, 12 * 60 + 30};
    // 07:03:20 plus the lead is 09:08:20, which rounds up to 09:10. Each later video is the
    // previous one plus 60 minutes.
    const long long now = may(10, 7, 3, 20);
    std::optional<long long> latest;
    std::vector<std::string> times;
    for (int video = 0; video < 4; ++video) {
        latest = nextScheduledTime(now, latest, settings);
        ASSERT_TRUE(latest);
        // Every result lies on the 5-minute grid of the epoch, a multiple of 300 seconds.
        EXPECT_EQ(*latest % 300, 0);
        times.push_back(scheduleText(*latest));
    }
    EXPECT_EQ(times, (std::vector<std::string>{"2026-05-10 09:10", "2026-05-10 10:10", "2026-05-10 11:10",
                                               "2026-05-10 12:10"}));
    // 12:10 plus 60 minutes is 13:10, past the 12:30 end, so a fifth video moves to the next day's
    // start.
    EXPECT_EQ(shown(nextScheduledTime(now, latest, settings)), "2026-05-11 09:00");
}

TEST(ScheduleRule, SettingsAreCheckedBeforeAnythingIsPublished) {
    struct Case {
        const char* interval;
        const char* start;
        const char* end;
        const char* problemMentions;  // nullptr: usable
    } cases[] = {
        {"120", "08:00", "22:00", nullptr},
        {" 60 ", "8:00", "23:59", nullptr},
        {"30", "08：00", "09:00", nullptr},
        {"0", "08:00", "22:00", "间隔“0”"},
        {"abc", "08:00", "22:00", "间隔“abc”"},
        {"", "08:00", "22:00", "间隔“”"},
        {"-5", "08:00", "22:00", "间隔“-5”"},
        {"12x", "08:00", "22:00", "间隔“12x”"},
        {"21601", "08:00", "22:00", "21600"},
        {"120", "8点", "22:00", "开始时间“8点”"},
        {"120", "24:00", "22:00", "开始时间“24:00”"},
        {"120", "08:60", "22:00", "开始时间“08:60”"},
        {"120", "08:00:00", "22:00", "开始时间“08:00:00”"},
        {"120", "08:00", "", "结束时间“”"},
        {"120", "22:00", "08:00", "结束时间 08:00 必须晚于开始时间 22:00"},
        {"120", "08:00", "08:00", "必须晚于"},
        {"120", "08:01", "08:04", "整5分钟"},
    };
    // The usable cases show that spaces around the interval are trimmed and that a full-width
    // colon in a time is accepted. The bound of 21600 minutes appears in the interval's message. A
    // window such as 08:01 to 08:04 is refused because it holds no 5-minute mark.
    for (const Case& c : cases) {
        const ScheduleSettingsCheck check = checkScheduleSettings(c.interval, c.start, c.end);
        const std::string what = std::string(c.interval) + " / " + c.start + " / " + c.end;
        if (!c.problemMentions) {
            EXPECT_TRUE(check.settings) << what << ": " << check.problem;
            EXPECT_EQ(check.problem, "") << what;
        } else {
            EXPECT_FALSE(check.settings) << what;
            EXPECT_NE(check.problem.find(c.problemMentions), std::string::npos) << what << ": " << check.problem;
        }
    }
    // Minutes are counted from midnight: 07:30 becomes 450 and 21:05 becomes 1265.
    const ScheduleSettingsCheck usable = checkScheduleSettings(" 90", "07:30", "21:05");
    ASSERT_TRUE(usable.settings);
    EXPECT_EQ(usable.settings->intervalMinutes, 90);
    EXPECT_EQ(usable.settings->startMinute, 7 * 60 + 30);
    EXPECT_EQ(usable.settings->endMinute, 21 * 60 + 5);

    // What the window holds before the user changes anything is usable.
    WindowState window(controlTable());
    // This overload reads the texts through RunSettings. A fresh WindowState built from
    // controlTable must already hold usable settings.
    const ScheduleSettingsCheck defaults = checkScheduleSettings(RunSettings(window));
    ASSERT_TRUE(defaults.settings) << defaults.problem;
    EXPECT_EQ(defaults.settings->intervalMinutes, 120);
    EXPECT_EQ(defaults.settings->startMinute, 8 * 60);
    EXPECT_EQ(defaults.settings->endMinute, 22 * 60);
}

// Builds a submitted line for one account and file with the given schedule text. An empty text
// stands for a publication made at once.
JournalEntry submitted(const std::string& account, const std::string& path, const std::string& schedule) {
    JournalEntry e;
    e.event = kEventSubmitted;
    e.accountId = account;
    e.video = {path, 10, 5};
    e.schedule = schedule;
    return e;
}

// The journal carries each publication's scheduled time; lines written before there was one
// still read, and only the account's own publications count for its latest time.
TEST(ScheduleRule, TheLatestScheduledTimeOfAnAccountComesFromTheJournal) {
    TempDir dir;
    // A line with no schedule field must still read, with an empty schedule.
    PublicationJournal journal(dir.write("data/发布记录.jsonl",
                                         R"({"event":"submitted","time":"2026-05-09 10:00:00","account":"100",)"
                                         R"("video":"/v/old.mp4","size":1,"mtime_ns":2,"title":"t"})"
                                         "\n"));
    ASSERT_TRUE(journal.append(submitted("100", "/v/1.mp4", "2026-05-10 17:00")));
    ASSERT_TRUE(journal.append(submitted("100", "/v/2.mp4", "2026-05-11 09:05")));
    ASSERT_TRUE(journal.append(submitted("100", "/v/3.mp4", "")));  // published at once
    ASSERT_TRUE(journal.append(submitted("200", "/v/4.mp4", "2026-05-20 10:00")));
    JournalEntry refused = submitted("100", "/v/5.mp4", "2026-05-21 10:00");
    refused.event = kEventFailed;
    ASSERT_TRUE(journal.append(refused));
    JournalEntry unseen = submitted("300", "/v/6.mp4", "2026-05-22 10:00");  // the site may have it
    unseen.event = kEventUnknown;
    ASSERT_TRUE(journal.append(unseen));

    const std::vector<JournalEntry> entries = journal.read();
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].schedule, "");
    EXPECT_EQ(entries[2].schedule, "2026-05-11 09:05");
    // For 100 the latest is 05-11 09:05. Its empty schedule is skipped, and its failed line at
    // 05-21 does not count. Account 300's unknown line does count, since the site may have that
    // video.
    EXPECT_EQ(shown(latestScheduledTime(entries, "100")), "2026-05-11 09:05");
    EXPECT_EQ(latestScheduledTime(entries, "100"), may(11, 9, 5));
    EXPECT_EQ(shown(latestScheduledTime(entries, "200")), "2026-05-20 10:00");
    EXPECT_EQ(shown(latestScheduledTime(entries, "300")), "2026-05-22 10:00");
    EXPECT_EQ(latestScheduledTime(entries, "400"), std::nullopt);
    // Schedule text is a date with hours and minutes only, so seconds or words give no epoch.
    EXPECT_EQ(epochOfScheduleText("2026-05-11 09:05:00"), std::nullopt);
    EXPECT_EQ(epochOfScheduleText("明天"), std::nullopt);
}

}  // namespace
}  // namespace clipmill::testing
