#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "support/gbk.h"

// The program as a new user runs it today: no page.ini, the upload page of today's site.

namespace clipmill::testing {
namespace {

namespace fs = std::filesystem;

const char* const kMainWindow = "Clipmillv8.8";

std::vector<rapidjson::Document> submittedFields(const fs::path& record) {
    std::vector<rapidjson::Document> fields;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        rapidjson::Document doc;
        doc.Parse(line.c_str());
        if (doc.HasParseError() || !doc.HasMember("event") || std::string(doc["event"].GetString()) != "submit") continue;
        rapidjson::Document only;
        only.CopyFrom(doc["fields"], only.GetAllocator());
        fields.push_back(std::move(only));
    }
    return fields;
}

std::string text(const rapidjson::Value& fields, const char* name) {
    auto it = fields.FindMember(name);
    return it != fields.MemberEnd() && it->value.IsString() ? it->value.GetString() : "<none>";
}

using ProgramOnTodaysPage = ProgramTest;

// Two accounts with two videos each, a notice over the form every time the page loads: each
// video reaches the site with the plain creation statement, the zone chosen by its name,
// exactly the tags of the settings (none of those the page fills in by itself), a cover set
// through the editor, a title from the title library and the description made from the
// template.
// Each is proven by the submit's answer, and no video is left in the folders.
TEST_F(ProgramOnTodaysPage, TwoAccountsPublishEveryVideoThroughANoticeWithEveryField) {
    useTodaysPage();
    site->setKnobs("notice=1");
    addAccount("100", 2);
    addAccount("101", 2);
    writeSettings({{"编辑框_单账号上传", "2"}, {"编辑框_视频间隔", "0"}, {"编辑框_视频间隔1", "0"},
                   {"编辑框_固定标签", "旅行+vlog"}, {"编辑框_简介模板内容", "{title}，欢迎关注"},
                   {"编辑框_标题库", "今日标题一><br><今日标题二><br><今日标题三><br><今日标题四"},
                   {"编辑框_循环间隔", "2"}},
                  {"单选框_标题库", "单选框标签固定"});
    std::ofstream(programDir / "data" / "setsoft.ini", std::ios::binary | std::ios::app)
        << utf8ToGbk("[pz]\r\nf1=9\r\n");
    startProgram();
    ASSERT_TRUE(windowShows(kMainWindow));
    ASSERT_TRUE(waitForAccountList(2));
    ASSERT_TRUE(startRun());
    ASSERT_TRUE(pollUntil([&] { return countIn(recordFile, "\"event\":\"submit\"") >= 4; }, std::chrono::seconds(300)))
        << "published " << countIn(recordFile, "\"event\":\"submit\"");
    EXPECT_TRUE(pollUntil([&] { return fs::is_empty(materialFolder("100")) && fs::is_empty(materialFolder("101")); },
                          std::chrono::seconds(20)))
        << "published videos are deleted";
    ASSERT_TRUE(stopRun());

    const auto submitted = submittedFields(recordFile);
    ASSERT_EQ(submitted.size(), 4u);
    const std::set<std::string> library = {"今日标题一", "今日标题二", "今日标题三", "今日标题四"};
    std::set<std::string> titles;
    for (const auto& fields : submitted) {
        const std::string title = text(fields, "title");
        SCOPED_TRACE(title);
        EXPECT_EQ(library.count(title), 1u);
        titles.insert(title);
        EXPECT_EQ(text(fields, "statement"), "内容无需标注");
        EXPECT_EQ(text(fields, "zone"), "知识");
        ASSERT_TRUE(fields["tags"].IsArray());
        std::vector<std::string> tags;
        for (const auto& tag : fields["tags"].GetArray()) tags.push_back(tag.GetString());
        EXPECT_EQ(tags, (std::vector<std::string>{"旅行", "vlog"}));
        EXPECT_EQ(text(fields, "coverSource").rfind("frame ", 0), 0u) << text(fields, "coverSource");
        // The template's {title} is the video's name.
        std::string video = text(fields["video"], "name");
        video = video.substr(0, video.rfind('.'));
        EXPECT_EQ(text(fields, "description"), video + "，欢迎关注");
    }
    EXPECT_EQ(titles.size(), 4u) << "each video has a title of its own";
    EXPECT_EQ(countIn(recordFile, "\"event\":\"submit\""), 4) << "nothing was published twice";
}

}  // namespace
}  // namespace clipmill::testing
