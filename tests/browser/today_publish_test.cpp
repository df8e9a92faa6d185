#include "publish_run.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "engine/schedule_rule.h"

// Publishing on the practice site's copy of the upload page the site serves today: every
// step of that layout, as the site received it.

namespace clipmill::testing {
namespace {

// A run on today's page with the zone list as that page has it, "知识" chosen.
class TodayRun : public PublishRun {
public:
    TodayRun() : PublishRun(20, SiteLayout::Current) {
        std::vector<DropDownItem> zones;
        for (const char* name : {"影视", "娱乐", "游戏", "知识", "美食"}) zones.push_back({name, 0});
        window.setItems("组合框1", zones);
        window.setIndex("组合框1", 3);
        window.setItems("组合框2", {});
    }
    std::vector<std::string> events() const { return journalEvents(); }
};

const rapidjson::Value& onlySubmission(const std::vector<std::shared_ptr<rapidjson::Document>>& submitted) {
    return (*submitted.at(0))["fields"];
}

// Two accounts, two videos each, a notice over the form every time: each video arrives with
// the statement chosen in the window, the zone by name, exactly the job's tags (the page's own removed), the
// job's cover through the editor, the title and the description; each is proven by the
// submit's answer and moved out of its folder.
TEST(TodayPublish, TwoAccountsPublishEveryVideoWithEveryFieldThroughTheNotice) {
    TodayRun run;
    run.knobs("notice=1");
    run.addAccount("A", "阿一", {"第一集", "第二集"});
    run.addAccount("B", "乙二", {"风景", "美食"});
    run.window.setText("编辑框_单账号上传", "2");
    run.window.setText("编辑框_固定标签", "旅行+vlog");
    run.window.setChecked("选择框_填写简介", true);
    run.window.setText("编辑框_简介模板内容", "{title}，来自{nick}");
    run.window.setChecked("单选框_视频文件名", true);
    run.window.setChecked("单选框_删除", true);
    run.window.setIndex("组合框_创作声明", 1);
    std::map<std::string, std::string> coverHashes;
    for (const auto& [id, name] : {std::pair{"A", "第一集"}, {"A", "第二集"}, {"B", "风景"}, {"B", "美食"}})
        coverHashes[name] = practice::fingerprint(readAll(run.dir.path() / id / (std::string(name) + ".jpg")));

    run.runToEnd();

    auto submitted = submissions(run.dir.path() / "record.jsonl");
    ASSERT_EQ(submitted.size(), 4u) << readAll(run.dir.path() / "record.jsonl");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"第一集", "阿一"}, {"第二集", "阿一"}, {"美食", "乙二"}, {"风景", "乙二"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, nick] = expected[i];
        SCOPED_TRACE(name);
        const auto& fields = (*submitted[i])["fields"];
        EXPECT_EQ(str(fields, "title"), name);
        EXPECT_EQ(str(fields["video"], "name"), name + ".mp4");
        EXPECT_EQ(str(fields, "statement"), "含AI生成内容");
        EXPECT_EQ(str(fields, "zone"), "知识");
        EXPECT_EQ(tagsOf(fields), (std::vector<std::string>{"旅行", "vlog"}));
        EXPECT_EQ(str(fields, "coverSource"), "editor image");
        EXPECT_EQ(str(fields["cover"], "hash"), coverHashes[name]) << "the cover is the job's image";
        EXPECT_EQ(str(fields, "description"), name + "，来自" + nick);
    }
    const std::vector<std::string> events = run.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "submitted"), 4) << ::testing::PrintToString(events);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("failed", 0) == 0; }), 0);
    EXPECT_FALSE(fs::exists(run.dir.path() / "A/第一集.mp4"));
    EXPECT_FALSE(fs::exists(run.dir.path() / "B/美食.mp4"));
}

// A repost over a page that offers to bring back an unsent form and changes the zone by
// itself once the cover is set: the old form is discarded, the statement says repost with
// its source, the zone the page changed is set back by the read-back, a tag too long is cut,
// the page's own tags are gone (one the job also has stays once), the first two tags the page
// recommends are added, and without an image of its own the video gets the second frame the
// cover editor offers.
TEST(TodayPublish, ARepostOverARestoreBannerWithADriftingZoneIsSetRightBeforeTheSubmit) {
    TodayRun run;
    run.knobs("restore-banner=1&zone-drift=游戏");
    run.oneVideo("转载");
    run.window.setChecked("单选框_转载", true);
    run.window.setText("编辑框_转载说明", "转自网络");
    run.window.setText("编辑框_固定标签", "日常+一二三四五六七八九十一二三四五六七八九十多出");
    run.window.setChecked("单选框_混合标签", true);
    run.window.setText("编辑框_混合标签个数", "4");
    run.window.setChecked("单选框_系统封面", true);
    run.window.setText("编辑框_封面图序列", "2");

    run.runToEnd();

    auto submitted = submissions(run.dir.path() / "record.jsonl");
    ASSERT_EQ(submitted.size(), 1u) << ::testing::PrintToString(run.events()) << run.accounts.cellToolTip(0, kColumnStatus);
    const auto& fields = onlySubmission(submitted);
    EXPECT_EQ(str(fields["video"], "name"), "转载.mp4");
    EXPECT_EQ(str(fields, "statement"), "内容为转载");
    EXPECT_EQ(str(fields, "source"), "转自网络");
    EXPECT_EQ(str(fields, "zone"), "知识");
    EXPECT_EQ(tagsOf(fields), (std::vector<std::string>{"日常", "一二三四五六七八九十一二三四五六七八九十", "热门", "搞笑"}));
    EXPECT_EQ(str(fields, "coverSource"), "frame 2");
    EXPECT_FALSE(fs::exists(run.dir.path() / "A/转载.mp4"));
}

// Scheduled every 60 minutes inside a half-hour window into a collection: each video goes to
// the next day's window, so the date panel picks three days in a row and the time panel 06:00;
// the site receives those times, at least two hours ahead, each with the account's collection,
// and the journal has them too.
TEST(TodayPublish, ThreeVideosAreScheduledOnThreeDaysIntoTheAccountsCollection) {
    TodayRun run;
    run.addAccount("A", "阿一", {"一", "二", "三"});
    run.collections["A"] = "旅行记录";
    run.window.setText("编辑框_单账号上传", "3");
    run.window.setText("编辑框_固定标签", "日常");
    run.window.setChecked("单选框_删除", true);
    run.window.setChecked("单选框_定时发布", true);
    run.window.setText("编辑框_定时间隔", "60");
    run.window.setText("编辑框_定时开始", "06:00");
    run.window.setText("编辑框_定时结束", "06:30");
    const long long started = static_cast<long long>(std::time(nullptr));

    run.runToEnd();

    auto submitted = submissions(run.dir.path() / "record.jsonl");
    ASSERT_EQ(submitted.size(), 3u) << ::testing::PrintToString(run.events()) << run.accounts.cellToolTip(0, kColumnStatus);
    std::vector<long long> times;
    for (const auto& doc : submitted) {
        const auto& fields = (*doc)["fields"];
        EXPECT_EQ(str(fields, "collection"), "旅行记录");
        const std::optional<long long> at = epochOfScheduleText(str(fields, "schedule"));
        ASSERT_TRUE(at) << str(fields, "schedule");
        EXPECT_EQ(str(fields, "schedule").substr(11), "06:00");
        EXPECT_GE(*at, started + 2 * 3600) << str(fields, "schedule");
        times.push_back(*at);
    }
    EXPECT_EQ(times[1] - times[0], 86400);
    EXPECT_EQ(times[2] - times[1], 86400);
    std::vector<std::string> journalled;
    for (const JournalEntry& entry : run.journal.read())
        if (entry.event == kEventSubmitted) journalled.push_back(entry.schedule);
    EXPECT_EQ(journalled, (std::vector<std::string>{str((*submitted[0])["fields"], "schedule"),
                                                    str((*submitted[1])["fields"], "schedule"),
                                                    str((*submitted[2])["fields"], "schedule")}));
}

// What the page will not take fails the video before any submit, and the video stays: an
// upload the task reports as failed, a zone the page does not offer, a zone the page keeps
// changing back after it was set again, and a collection the account does not have.
TEST(TodayPublish, WhatThePageWillNotTakeFailsTheVideoWhichStays) {
    struct Case {
        const char* knobs;
        const char* zone;
        const char* event;
        const char* status;
        const char* collection = "";
    };
    for (const Case& c : {Case{"fail-upload=1", "知识", "failed upload_failed", "上传失败：上传失败"},
                          Case{"", "旧分区", "failed option_missing", "页面没有此分区：旧分区"},
                          Case{"zone-lock=游戏", "知识", "failed form_mismatch", "分区与要求不符：页面为「游戏」，应为「知识」"},
                          Case{"", "知识", "failed option_missing", "页面没有此合集：旅行", "旅行"}}) {
        SCOPED_TRACE(c.status);
        TodayRun run;
        if (*c.knobs) run.knobs(c.knobs);
        run.window.setItems("组合框1", {{c.zone, 0}});
        run.window.setIndex("组合框1", 0);
        run.oneVideo("留下");
        run.collections["A"] = c.collection;

        run.runToEnd();

        EXPECT_TRUE(submissions(run.dir.path() / "record.jsonl").empty());
        EXPECT_EQ(run.events(), std::vector<std::string>{c.event});
        EXPECT_EQ(run.accounts.cellToolTip(0, kColumnStatus), c.status);
        EXPECT_TRUE(fs::exists(run.dir.path() / "A/留下.mp4"));
    }
}

}  // namespace
}  // namespace clipmill::testing
