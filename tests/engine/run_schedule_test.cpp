#include <gtest/gtest.h>

#include <algorithm>

#include "engine/run_controller.h"
#include "engine/run_harness.h"
#include "engine/schedule_rule.h"
#include "fixtures/local_time.h"

// A run that schedules its videos, keeps each account under its limits, rests an account the
// site refused for posting too often, and tells the user when an account needs them.

namespace clipmill::testing {
namespace {

std::vector<std::string> schedulesOf(const std::vector<UploadJob>& jobs) {
    std::vector<std::string> times;
    for (const UploadJob& job : jobs) times.push_back(job.scheduleTime);
    return times;
}

std::vector<std::string> journalSchedules(const PublicationJournal& journal, const char* event) {
    std::vector<std::string> times;
    for (const JournalEntry& entry : journal.read())
        if (entry.event == event) times.push_back(entry.schedule);
    return times;
}

void scheduleEvery(RunHarness& h, const char* minutes) {
    apply(h.window, {{"编辑框_定时间隔", minutes}, {"编辑框_定时开始", "08:00"}, {"编辑框_定时结束", "22:00"}});
    h.window.setChecked("单选框_定时发布", true);
}

// Three videos every 60 minutes from 09:02: the first lies the lead and the grid ahead, the
// others an interval after it; the journal's submitted lines carry the times, and the next run
// goes on after the last one, also the next morning once the day's window is used up.
TEST(RunSchedule, VideosOfAnAccountGoPublicAnIntervalApartAndTheNextRunGoesOnAfterTheLast) {
    RunHarness h;
    h.epochStart = localEpoch(2026, 5, 10, 9, 2);
    apply(h.window, kOnePass);
    apply(h.window, {{"编辑框_单账号上传", "3"}});
    scheduleEvery(h, "60");
    h.addAccount("100", 5);
    h.runToEnd();

    const std::vector<std::string> first = {"2026-05-10 11:10", "2026-05-10 12:10", "2026-05-10 13:10"};
    EXPECT_EQ(schedulesOf(h.publisher.jobs()), first);
    EXPECT_EQ(journalSchedules(h.journal, kEventSubmitted), first);
    EXPECT_EQ(journalSchedules(h.journal, kEventSubmitting), first);

    apply(h.window, {{"编辑框_定时间隔", "500"}, {"编辑框_单账号上传", "1"}});
    h.runToEnd();
    EXPECT_EQ(h.publisher.jobs().back().scheduleTime, "2026-05-10 21:30");
    h.runToEnd();
    EXPECT_EQ(h.publisher.jobs().back().scheduleTime, "2026-05-11 08:00") << "21:30 + 500 min is past 22:00";
}

// Publishing at once leaves the job without a time; the classic page has no scheduling nor
// collections: nothing of either reaches the job, and the run log says so once a run.
TEST(RunSchedule, ThePageDecidesWhetherTheTimeAndTheCollectionReachTheJob) {
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic page" : "today's page");
        RunHarness h;
        h.composer.takesPublishOptions = !classic;
        h.collections["100"] = "旅行记录";
        apply(h.window, kOnePass);
        apply(h.window, {{"编辑框_单账号上传", "2"}});
        scheduleEvery(h, "120");
        h.addAccount("100", 2);
        h.addAccount("101", 2);
        h.runToEnd();

        const std::vector<UploadJob> jobs = h.publisher.jobs();
        ASSERT_EQ(jobs.size(), 4u);
        EXPECT_EQ(jobs[0].collection, classic ? "" : "旅行记录");
        for (const UploadJob& job : jobs) EXPECT_EQ(job.scheduleTime.empty(), classic);
        EXPECT_EQ(h.logLines.size(), classic ? 1u : 0u) << ::testing::PrintToString(h.logLines);
    }
    for (const bool classic : {false, true}) {
        RunHarness now;
        now.composer.takesPublishOptions = !classic;
        now.collections["100"] = "旅行记录";
        apply(now.window, kOnePass);
        now.window.setChecked("单选框_立即发布", true);
        now.addAccount("100", 1);
        now.runToEnd();
        ASSERT_EQ(now.publisher.jobs().size(), 1u);
        EXPECT_EQ(now.publisher.jobs()[0].scheduleTime, "");
        EXPECT_EQ(now.logLines.size(), classic ? 1u : 0u) << "a collection alone is noted too";
    }
}

// Settings that cannot be meant stop Start with a message, before any video is touched.
TEST(RunSchedule, StartRefusesAScheduleThatCannotBeUsed) {
    struct Case {
        const char* interval;
        const char* start;
        const char* end;
    };
    for (const Case& c : {Case{"0", "08:00", "22:00"}, Case{"abc", "08:00", "22:00"}, Case{"120", "8点", "22:00"},
                          Case{"120", "22:00", "08:00"}}) {
        SCOPED_TRACE(std::string(c.interval) + " " + c.start + " " + c.end);
        RunHarness h;
        apply(h.window, kOnePass);
        apply(h.window, {{"编辑框_定时间隔", c.interval}, {"编辑框_定时开始", c.start}, {"编辑框_定时结束", c.end}});
        h.window.setChecked("单选框_定时发布", true);
        h.addAccount("100", 1);
        h.controller.toggleRun();
        EXPECT_FALSE(h.controller.workerAlive());
        ASSERT_EQ(h.told.size(), 1u);
        EXPECT_NE(h.told[0].find("定时发布"), std::string::npos) << h.told[0];
        EXPECT_TRUE(h.publisher.jobs().empty());
        EXPECT_EQ(h.window.caption("开始"), "开始");
    }
}

// An account whose schedule already reaches 15 days ahead keeps its video: the failure says
// why, its turn ends, and the next account still publishes.
TEST(RunSchedule, AFullScheduleEndsTheAccountsTurnAndKeepsItsVideo) {
    RunHarness h;
    h.epochStart = localEpoch(2026, 5, 10, 9, 2);
    JournalEntry far;
    far.event = kEventSubmitted;
    far.accountId = "100";
    far.video = {"/elsewhere/old.mp4", 1, 2};
    far.schedule = "2026-05-25 08:00";
    ASSERT_TRUE(h.journal.append(far));
    apply(h.window, kOnePass);
    apply(h.window, {{"编辑框_单账号上传", "2"}});
    scheduleEvery(h, "120");
    h.addAccount("100", 2);
    h.addAccount("101", 1);
    h.runToEnd();

    const std::vector<UploadJob> jobs = h.publisher.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].accountId, "101");
    const std::vector<std::string> events = h.journalEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "failed schedule_full"), 1) << ::testing::PrintToString(events);
    EXPECT_EQ(h.table.cell(0, kColumnStatus), "定时发布已排到15天后，本账号暂停");
}

// At its hourly limit an account ends its turn saying until when; the next hour it publishes again.
TEST(RunSchedule, AnAccountAtItsLimitEndsItsTurnUntilTheHourHasPassed) {
    RunHarness h;
    h.epochStart = localEpoch(2026, 5, 10, 9, 0);
    apply(h.window, kOnePass);
    apply(h.window, {{"编辑框_单账号上传", "3"}, {"编辑框_每小时上限", "2"}});
    h.addAccount("100", 4);
    h.addAccount("101", 1);
    h.runToEnd();

    const std::vector<UploadJob> jobs = h.publisher.jobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[2].accountId, "101");
    EXPECT_EQ(h.table.cell(0, kColumnStatus).rfind("已达每小时上限", 0), 0u) << h.table.cell(0, kColumnStatus);
    EXPECT_NE(h.table.cell(0, kColumnStatus).find("10:00"), std::string::npos) << h.table.cell(0, kColumnStatus);

    h.epochStart += 3600;
    h.runToEnd();
    EXPECT_EQ(h.publisher.jobs().size(), 5u) << "two more of 100, the last one of 101's folder is gone";
}

// A refusal for posting too often puts the account to rest, kept in the file; the run goes on
// with the next account, and skips the resting one until its rest is over.
TEST(RunSchedule, AnAccountTheSiteRefusedRestsWhileTheRunGoesOn) {
    RunHarness h;
    h.epochStart = localEpoch(2026, 5, 10, 9, 0);
    apply(h.window, kOnePass);
    apply(h.window, {{"编辑框_单账号上传", "2"}, {"编辑框_风控休息", "6"}});
    h.addAccount("100", 2);
    h.addAccount("101", 2);
    h.publisher.setResults({ScriptedPublisher::kRefusedResult});
    h.runToEnd();

    EXPECT_EQ(h.publisher.jobs().size(), 3u) << "100 refused once, 101 published two";
    EXPECT_EQ(h.table.cell(0, kColumnStatus), "风控休息至 15:00");
    EXPECT_EQ(AccountRests(h.rests.file()).restingUntil("100", h.epochStart + 60), localEpoch(2026, 5, 10, 15, 0));

    h.runToEnd();
    EXPECT_EQ(h.publisher.jobs().size(), 3u) << "the resting account takes no turn, 101 has nothing left";
    EXPECT_EQ(h.table.cell(0, kColumnStatus), "风控休息至 15:00");

    h.epochStart += 6 * 3600;
    h.runToEnd();
    EXPECT_EQ(h.publisher.jobs().size(), 5u) << "its rest over, 100 publishes both";
}

// A challenge tells the user at once, each time it appears; an account found signed out is told
// once a run, however often a looping run meets it.
TEST(RunSchedule, TheUserIsToldOnTheDesktopWhenAnAccountNeedsThem) {
    RunHarness h;
    apply(h.window, {{"选择框_自动循环", "[x]"}, {"编辑框_循环间隔", "1"}, {"编辑框_单账号上传", "1"}});
    h.addAccount("100", 3);
    h.addAccount("101", 3);
    h.publisher.setResults({ScriptedPublisher::kVerificationResult, ScriptedPublisher::kSignedOutResult, 1,
                            ScriptedPublisher::kSignedOutResult, ScriptedPublisher::kVerificationResult});
    h.runFor(20000);

    ASSERT_GE(h.publisher.jobs().size(), 5u);
    EXPECT_EQ(h.notices, (std::vector<std::string>{
                             "账号 100（nick-100） 需要人工验证 | 请在该账号的浏览器窗口中完成验证，完成后自动继续发布。",
                             "账号 101（nick-101） 已退出登录 | 请在账号列表中右键该账号重新登录，运行会跳过它继续发布其他账号。",
                             "账号 100（nick-100） 需要人工验证 | 请在该账号的浏览器窗口中完成验证，完成后自动继续发布。"}));
}

}  // namespace
}  // namespace clipmill::testing
