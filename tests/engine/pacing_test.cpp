/*
 * Tests for publication pacing: counting an account's submissions in the last hour and since local
 * midnight, deciding how long an account at its hourly or daily limit must wait, and AccountRests,
 * which keeps each account's rest end in a JSON file across restarts. All times come from may(),
 * local epochs on days without clock changes, so midnight and the clock text in status messages
 * follow the local zone. Entries are built with line(), which only submitted ones count.
 */
#include "engine/pacing.h"

#include <gtest/gtest.h>


#include "fixtures/local_time.h"
#include "fixtures/temp_dir.h"
#include "fixtures/unreadable_file.h"

namespace clipmill::testing {
namespace {

// A local time in May 2026, a month no time zone changes its clock in.
long long may(int day, int hour, int minute, int second = 0) { return localEpoch(2026, 5, day, hour, minute, second); }

// Builds a journal entry with a fixed video and an epoch; its local time text is left unset.
JournalEntry line(const std::string& event, const std::string& account, long long epoch) {
    JournalEntry e;
    e.event = event;
    e.accountId = account;
    e.video = {"/v/" + std::to_string(epoch) + ".mp4", 10, 5};
    e.epoch = epoch;
    return e;
}

JournalEntry published(long long epoch, const std::string& account = "100") {
    return line(kEventSubmitted, account, epoch);
}

// At 00:30:00, 23:29:59 is 3601 s old and falls outside the hour while 23:30:01 is inside; with
// 00:00:00 and the 00:20 entry that gives three, two of them today. The entry with epoch 0 counts
// through its time text alone; submitting, failed and unknown events and other accounts are not
// counted.
TEST(Pacing, CountsTheAccountsPublicationsInTheLastHourAndToday) {
    const long long now = may(10, 0, 30);
    JournalEntry olderVersion = published(0);  // a line with its local time only
    olderVersion.time = "2026-05-10 00:20:00";
    const std::vector<JournalEntry> entries = {
        published(may(9, 23, 29, 59)),            // yesterday, just over an hour ago
        published(may(9, 23, 30, 1)),             // yesterday, inside the hour
        published(may(10, 0, 0)),                 // today's first second
        olderVersion,
        line(kEventSubmitting, "100", may(10, 0, 25)),
        line(kEventFailed, "100", may(10, 0, 25)),
        line(kEventUnknown, "100", may(10, 0, 26)),
        published(may(10, 0, 28), "200"),
    };
    const PublicationCounts counts = countPublications(entries, "100", now);
    EXPECT_EQ(counts.lastHour, 3);
    EXPECT_EQ(counts.today, 2);
    EXPECT_EQ(countPublications(entries, "200", now).lastHour, 1);
    EXPECT_EQ(countPublications(entries, "300", now).today, 0);
    // An hour after the second one it has left the hour.
    EXPECT_EQ(countPublications(entries, "100", may(10, 0, 30, 1)).lastHour, 2);
}

// At 14:00 the account published at 9:00, 13:10 and 13:40. A limit of 2 per hour waits until 13:10
// leaves (14:10); a limit of 1 until 13:40 leaves (14:40); a daily limit of 3 waits until
// midnight. When both apply the later time wins, which at 23:30 with 23:10 and 23:20 is the hour's
// 00:10.
TEST(Pacing, AnAccountAtItsLimitWaitsUntilTheHourOrTheDayHasPassed) {
    const long long now = may(10, 14, 0);
    const std::vector<JournalEntry> twoThisHour = {published(may(10, 9, 0)), published(may(10, 13, 10)),
                                                   published(may(10, 13, 40))};
    const std::vector<JournalEntry> lateEvening = {published(may(10, 23, 10)), published(may(10, 23, 20))};
    struct Case {
        const char* what;
        const std::vector<JournalEntry>& entries;
        long long now;
        PublicationLimits limits;
        std::string expected;  // "" when the account may publish
    } cases[] = {
        {"0 is no limit", twoThisHour, now, {0, 0}, ""},
        {"below both limits", twoThisHour, now, {3, 4}, ""},
        {"at the hour's limit: until its oldest leaves", twoThisHour, now, {2, 0}, "已达每小时上限，等待至 14:10"},
        {"over a lowered limit: until enough have left", twoThisHour, now, {1, 0}, "已达每小时上限，等待至 14:40"},
        {"at the day's limit: until midnight", twoThisHour, now, {0, 3}, "已达每日上限，等待至 00:00"},
        {"both: the day's holds longer", twoThisHour, now, {2, 3}, "已达每日上限，等待至 00:00"},
        {"both: the hour's reaches past midnight", lateEvening, may(10, 23, 30), {2, 2},
         "已达每小时上限，等待至 00:10"},
        {"another account's publications do not count", twoThisHour, now, {1, 1}, ""},
    };
    for (const Case& c : cases) {
        // Only the case about another account asks for 200, which has no publications at all.
        const std::string account = std::string(c.what).starts_with("another") ? "200" : "100";
        const auto reached = publicationLimitReached(c.entries, account, c.now, c.limits);
        EXPECT_EQ(reached ? limitStatusText(*reached) : "", c.expected) << c.what;
    }
    const auto daily = publicationLimitReached(twoThisHour, "100", now, {0, 3});
    ASSERT_TRUE(daily);
    // The daily wait ends at the next local midnight, and the reason is marked as daily.
    EXPECT_EQ(daily->untilEpoch, may(11, 0, 0));
    EXPECT_TRUE(daily->daily);
}

// A 6-hour rest from 20:15 ends at 02:15 the next day; after reloading the file it holds one
// second before that and has ended at 02:15 itself.
TEST(AccountRests, ARestOutlivesARestartAndEndsOnTime) {
    TempDir dir;
    const auto file = dir.path() / "data" / "风控休息.json";
    const long long now = may(10, 20, 15);
    {
        AccountRests rests(file);
        EXPECT_EQ(rests.restingUntil("100", now), std::nullopt);
        const AccountRests::Started started = rests.rest("100", now, 6);
        EXPECT_TRUE(started.saved);
        EXPECT_EQ(started.untilEpoch, may(11, 2, 15));
        EXPECT_EQ(restStatusText(started.untilEpoch), "风控休息至 02:15");
        rests.rest("200", now, 1);
    }
    AccountRests reloaded(file);
    EXPECT_EQ(reloaded.restingUntil("100", may(11, 2, 14, 59)), may(11, 2, 15));
    EXPECT_EQ(reloaded.restingUntil("100", may(11, 2, 15)), std::nullopt);
    EXPECT_EQ(reloaded.restingUntil("200", now), may(10, 21, 15));
    EXPECT_EQ(reloaded.restingUntil("300", now), std::nullopt);

    // A shorter rest does not cut a longer one; ended rests leave the file.
    const AccountRests::Started again = reloaded.rest("100", may(10, 22, 0), 1);
    // A 1-hour rest from 22:00 would end at 23:00, earlier than 02:15, so the longer end is kept.
    EXPECT_EQ(again.untilEpoch, may(11, 2, 15));
    // Saving at 23:00 drops 200's rest that ended at 21:15 and keeps 100's; 300's rest ends at
    // 05:00.
    reloaded.rest("300", may(10, 23, 0), 6);
    const std::string text = dir.read("data/风控休息.json");
    EXPECT_NE(text.find("\"100\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"200\""), std::string::npos) << text;
    EXPECT_EQ(AccountRests(file).restingUntil("300", may(11, 4, 0)), may(11, 5, 0));
}

// A file that exists but cannot be read is kept byte for byte: the rest is not saved, yet it holds
// in memory until 14:00. A file that reads but does not parse holds no rests and is replaced by
// the next save.
TEST(AccountRests, AFileThatCannotBeReadIsNeverOverwritten) {
    TempDir dir;
    const auto file = dir.path() / "风控休息.json";
    makeUnreadable(file, Unreadable::NoPermission, "{\"100\":1}");
    asOrdinaryUser([&] {
        AccountRests rests(file);
        const AccountRests::Started started = rests.rest("100", may(10, 8, 0), 6);
        EXPECT_FALSE(started.saved);
        // The rest holds for this session all the same.
        EXPECT_EQ(rests.restingUntil("100", may(10, 9, 0)), may(10, 14, 0));
    });
    EXPECT_EQ(dir.read("风控休息.json"), "{\"100\":1}");

    // A file that reads but holds no rests has nothing to keep: the next rest replaces it.
    dir.write("broken.json", "{\"100\":");
    AccountRests fromBroken(dir.path() / "broken.json");
    EXPECT_EQ(fromBroken.restingUntil("100", 0), std::nullopt);
    EXPECT_TRUE(fromBroken.rest("100", may(10, 8, 0), 6).saved);
    EXPECT_EQ(AccountRests(dir.path() / "broken.json").restingUntil("100", may(10, 9, 0)), may(10, 14, 0));
}

}  // namespace
}  // namespace clipmill::testing
