#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "engine/schedule_rule.h"
#include "program_fixture.h"

// The program on today's page, scheduling its videos, putting them into a collection, and
// resting an account the site refused for posting too often, across a restart.

namespace clipmill::testing {
namespace {

namespace fs = std::filesystem;

const char* const kMainWindow = "Clipmillv8.8";

// The site's submit lines: the fields it received, and its answer code.
struct Received {
    std::string video;
    std::string schedule;
    std::string collection;
    int code = 0;
};

std::vector<Received> received(const fs::path& record) {
    std::vector<Received> found;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        rapidjson::Document doc;
        doc.Parse(line.c_str());
        if (doc.HasParseError() || !doc.HasMember("event") || std::string(doc["event"].GetString()) != "submit") continue;
        const rapidjson::Value& fields = doc["fields"];
        auto text = [&](const char* name) {
            auto it = fields.FindMember(name);
            return it != fields.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString()) : std::string();
        };
        found.push_back({fields["video"]["name"].GetString(), text("schedule"), text("collection"), doc["code"].GetInt()});
    }
    return found;
}

int accepted(const fs::path& record) {
    int count = 0;
    for (const Received& r : received(record)) count += r.code == 0;
    return count;
}

using ScheduledPublishing = ProgramTest;

// One account, three videos scheduled every 60 minutes into the account's collection: the site
// receives three times on the 5-minute grid, at least two hours ahead and an hour apart, each
// with the collection. A second run goes on an hour after the last time.
TEST_F(ScheduledPublishing, ThreeVideosAnHourApartIntoTheCollectionAndASecondRunGoesOnAfterTheLast) {
    useTodaysPage();
    addAccount("100", 3, "旅行记录");
    writeSettings({{"编辑框_单账号上传", "3"}, {"编辑框_视频间隔", "0"}, {"编辑框_视频间隔1", "0"},
                   {"编辑框_固定标签", "旅行"}, {"编辑框_循环间隔", "2"}, {"编辑框_定时间隔", "60"},
                   {"编辑框_定时开始", "00:00"}, {"编辑框_定时结束", "23:55"}},
                  {"单选框标签固定", "单选框_定时发布"});
    const long long started = static_cast<long long>(std::time(nullptr));
    startProgram();
    ASSERT_TRUE(windowShows(kMainWindow));
    ASSERT_TRUE(waitForAccountList(1));
    ASSERT_TRUE(startRun());
    ASSERT_TRUE(pollUntil([&] { return accepted(recordFile) >= 3; }, std::chrono::seconds(240)))
        << "published " << accepted(recordFile);
    ASSERT_TRUE(stopRun());
    std::ofstream(materialFolder("100") / "视频100_4.mp4", std::ios::binary) << std::string(100004, 'v');
    ASSERT_TRUE(startRun());
    ASSERT_TRUE(pollUntil([&] { return accepted(recordFile) >= 4; }, std::chrono::seconds(120)))
        << "published " << accepted(recordFile);
    ASSERT_TRUE(stopRun());

    const std::vector<Received> site = received(recordFile);
    ASSERT_EQ(site.size(), 4u);
    std::vector<long long> times;
    for (const Received& r : site) {
        SCOPED_TRACE(r.video + " " + r.schedule);
        EXPECT_EQ(r.collection, "旅行记录");
        const std::optional<long long> at = epochOfScheduleText(r.schedule);
        ASSERT_TRUE(at);
        EXPECT_EQ(*at % 300, 0) << "on the 5-minute grid";
        EXPECT_GE(*at, started + 2 * 3600);
        times.push_back(*at);
    }
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 3600) << i;
    EXPECT_TRUE(fs::is_empty(materialFolder("100")));
}

// The site refuses the first submit with 21566: that account rests and the run publishes the
// other account's videos. After a restart it still rests: its videos stay, the other account
// publishes again.
TEST_F(ScheduledPublishing, AnAccountRefusedForPostingTooOftenStillRestsAfterARestart) {
    useTodaysPage();
    site->setKnobs("refuse-code=21566&refuse-times=1");
    addAccount("100", 2);
    addAccount("101", 2);
    writeSettings({{"编辑框_单账号上传", "2"}, {"编辑框_视频间隔", "0"}, {"编辑框_视频间隔1", "0"},
                   {"编辑框_固定标签", "旅行"}, {"编辑框_循环间隔", "2"}, {"编辑框_风控休息", "6"}},
                  {"单选框标签固定"});
    startProgram();
    std::string main = waitForWindow(kMainWindow, kWindowWaitMs);
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(waitForAccountList(2));
    ASSERT_TRUE(startRun());
    ASSERT_TRUE(pollUntil([&] { return accepted(recordFile) >= 2; }, std::chrono::seconds(240)))
        << "published " << accepted(recordFile);
    ASSERT_TRUE(waitForPasses(passesSoFar(), 1));
    ASSERT_TRUE(stopRun());
    std::vector<Received> site = received(recordFile);
    ASSERT_EQ(site.size(), 3u);
    EXPECT_EQ(site[0].code, 21566);
    EXPECT_EQ(site[0].video.rfind("视频100_", 0), 0u) << site[0].video;
    EXPECT_EQ(std::distance(fs::directory_iterator(materialFolder("100")), {}), 2) << "the refused account's videos stay";
    EXPECT_TRUE(fs::is_empty(materialFolder("101")));
    EXPECT_TRUE(fs::exists(programDir / "data" / "风控休息.json"));

    closeFromTitleBar(main);
    ASSERT_EQ(waitForExit(10000), 0);
    std::ofstream(materialFolder("101") / "视频101_3.mp4", std::ios::binary) << std::string(100003, 'v');
    startProgram();
    ASSERT_TRUE(windowShows(kMainWindow));
    ASSERT_TRUE(waitForAccountList(2));
    ASSERT_TRUE(startRun());
    ASSERT_TRUE(pollUntil([&] { return accepted(recordFile) >= 3; }, std::chrono::seconds(120)))
        << "published " << accepted(recordFile);
    ASSERT_TRUE(waitForPasses(passesSoFar(), 1));
    ASSERT_TRUE(stopRun());

    site = received(recordFile);
    ASSERT_EQ(site.size(), 4u) << "nothing more of the resting account";
    EXPECT_EQ(site[3].video, "视频101_3.mp4");
    EXPECT_EQ(std::distance(fs::directory_iterator(materialFolder("100")), {}), 2);
}

// An account found signed out is told on the desktop, naming it and what it needs, once a run
// however many passes meet it; its video stays.
TEST_F(ScheduledPublishing, ASignedOutAccountIsToldOnTheDesktopOnceARun) {
    useTodaysPage();
    site->setAccountState("login");
    addAccount("100", 1);
    writeSettings({{"编辑框_循环间隔", "1"}});
    startProgram();
    ASSERT_TRUE(windowShows(kMainWindow));
    ASSERT_TRUE(waitForAccountList(1));
    ASSERT_TRUE(startRun());
    ASSERT_TRUE(waitForPasses(passesSoFar(), 2));
    ASSERT_TRUE(stopRun());

    std::ifstream in(noticesFile());
    const std::string notices((std::istreambuf_iterator<char>(in)), {});
    const std::string told = "--\n账号 100（自动获取） 已退出登录\n请在账号列表中右键该账号重新登录，运行会跳过它继续发布其他账号。\n\n";
    EXPECT_EQ(notices.rfind("--app-name=Clipmill\n", 0), 0u) << notices;
    EXPECT_NE(notices.find(told), std::string::npos) << notices;
    EXPECT_EQ(notices.find(told), notices.rfind(told)) << "told once: " << notices;
    EXPECT_EQ(std::distance(fs::directory_iterator(materialFolder("100")), {}), 1);
}

}  // namespace
}  // namespace clipmill::testing
