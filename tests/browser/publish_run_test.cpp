#include "publish_run.h"

#include <sys/mount.h>

namespace clipmill::testing {
namespace {

namespace fs = std::filesystem;

TEST(PublishRun, TwoAccountsPublishAllTheirVideosWithEveryFieldAndTheVideosAreMoved) {
    PublishRun run(20);
    run.addAccount("A", "阿一", {"第一集", "第二集"});
    run.addAccount("B", "乙二", {"风景", "美食"});
    run.window.setText("编辑框_单账号上传", "2");
    run.window.setText("编辑框_固定标签", "日常+vlog");
    run.window.setChecked("选择框_填写简介", true);
    run.window.setText("编辑框_简介模板内容", "{title}，来自{nick}");
    run.window.setChecked("单选框_视频文件名", true);
    run.window.setChecked("选择框_标题附加", true);
    run.window.setText("编辑框_标题前", "【");
    run.window.setText("编辑框_标题后", "】");
    run.window.setChecked("单选框_移动", true);
    run.window.setText("编辑框_使用过视频目录", (run.dir.path() / "used").string());
    const std::map<std::string, std::string> covers = {
        {"第一集", readAll(run.dir.path() / "A/第一集.jpg")}, {"第二集", readAll(run.dir.path() / "A/第二集.jpg")},
        {"风景", readAll(run.dir.path() / "B/风景.jpg")}, {"美食", readAll(run.dir.path() / "B/美食.jpg")}};
    const auto sizeOf = [&](const std::string& id, const std::string& name) {
        return static_cast<int>(fs::file_size(run.dir.path() / id / (name + ".mp4")));
    };
    const std::map<std::string, int> sizes = {{"第一集", sizeOf("A", "第一集")}, {"第二集", sizeOf("A", "第二集")},
                                              {"风景", sizeOf("B", "风景")}, {"美食", sizeOf("B", "美食")}};

    run.runToEnd();

    auto submitted = submissions(run.dir.path() / "record.jsonl");
    ASSERT_EQ(submitted.size(), 4u) << readAll(run.dir.path() / "record.jsonl");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"第一集", "阿一"}, {"第二集", "阿一"}, {"美食", "乙二"}, {"风景", "乙二"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, nick] = expected[i];
        SCOPED_TRACE(name);
        const auto& fields = (*submitted[i])["fields"];
        EXPECT_EQ(str(fields, "title"), "【" + name + "】");
        EXPECT_EQ(str(fields["video"], "name"), name + ".mp4");
        EXPECT_EQ(fields["video"]["size"].GetInt(), sizes.at(name));
        EXPECT_EQ(str(fields, "originality"), "自制");
        EXPECT_EQ(str(fields, "zone"), "游戏");
        EXPECT_EQ(str(fields, "subZone"), "手机游戏");
        EXPECT_EQ(tagsOf(fields), (std::vector<std::string>{"日常", "vlog"}));
        ASSERT_TRUE(fields["cover"].IsObject());
        EXPECT_EQ(fields["cover"]["size"].GetInt(), static_cast<int>(covers.at(name).size()));
        EXPECT_EQ(str(fields["cover"], "hash"), practice::fingerprint(covers.at(name)));
        EXPECT_EQ(str(fields, "description"), name + "，来自" + nick);
    }
    EXPECT_EQ(filesUnder(run.dir.path() / "used"),
              (std::set<std::string>{"第一集.mp4", "第一集.jpg", "第二集.mp4", "第二集.jpg", "风景.mp4", "风景.jpg",
                                     "美食.mp4", "美食.jpg"}));
    EXPECT_FALSE(fs::exists(run.dir.path() / "A/第一集.mp4"));
    EXPECT_EQ(run.accounts.cell(0, kColumnDoneToday), "");
    EXPECT_EQ(run.accounts.cell(1, kColumnDoneToday), "2");
}

// The clipboard cannot be set and holds what the user copied: that is never pasted as the
// description; the job's text is typed instead, line breaks and all.
TEST(PublishRun, ADescriptionTheClipboardCannotTakeIsTypedNeverTheUsersClipboard) {
    PublishRun run(20);
    run.oneVideo("简介");
    run.window.setChecked("选择框_填写简介", true);
    run.window.setText("编辑框_简介模板内容", "{title}，\n来自{nick}");
    run.pageClipboard.userText = "用户复制的私人内容";

    run.runToEnd();

    auto submitted = submissions(run.dir.path() / "record.jsonl");
    ASSERT_EQ(submitted.size(), 1u) << readAll(run.dir.path() / "record.jsonl");
    EXPECT_EQ(str((*submitted[0])["fields"], "description"), "简介，\n来自阿一");
}

// Stop in the middle of a publication leaves the browser on a half-filled upload page; the
// next publication starts on a freshly loaded one, so nothing of the stopped one is sent.
TEST(PublishRun, AfterAStoppedPublicationTheNextStartsOnAFreshUploadPage) {
    PublishRun run(20);
    run.addAccount("A", "阿一", {"停下"});
    run.window.setText("编辑框_单账号上传", "1");
    run.window.setText("编辑框_固定标签", "旧标签");
    run.window.setChecked("单选框_删除", true);
    std::atomic<bool> stopped{false};
    run.onTitle = [&](const std::string& title) {
        if (title == "标签完成" && !stopped.exchange(true)) run.controller.toggleRun();
    };
    run.runToEnd();
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(submissions(run.dir.path() / "record.jsonl").empty());
    ASSERT_GT(run.automation.form_find_started((run.dir.path() / "prog/huancun/NorvaneA").string()), 0)
        << "the stopped publication's browser is expected to stay open";

    run.onTitle = nullptr;
    fs::remove(run.dir.path() / "A/停下.mp4");
    fs::remove(run.dir.path() / "A/停下.jpg");
    makeVideo(run.dir.path() / "A/接着.mp4", "blue");
    makeCover(run.dir.path() / "A/接着.jpg", "blue");
    run.window.setText("编辑框_固定标签", "新标签");
    run.runToEnd();

    auto submitted = submissions(run.dir.path() / "record.jsonl");
    ASSERT_EQ(submitted.size(), 1u) << readAll(run.dir.path() / "record.jsonl");
    const auto& fields = (*submitted[0])["fields"];
    EXPECT_EQ(str(fields["video"], "name"), "接着.mp4");
    EXPECT_EQ(str(fields, "title"), "接着");
    EXPECT_EQ(tagsOf(fields), std::vector<std::string>{"新标签"});
}

// An upload that stalls, and one the page reports as failed, never say "上传完成": the run
// gives the video up at its limit, and the video stays.
TEST(PublishRun, AnUploadThatNeverFinishesIsGivenUpAndTheVideoStays) {
    for (const auto& [knob, reason] : {std::pair{"stall-upload=1", "上传停在37%"}, {"fail-upload=1", "上传停在50%"}}) {
        SCOPED_TRACE(knob);
        PublishRun run(20);
        run.knobs(knob);
        run.oneVideo("卡住");
        run.window.setChecked("选择框_自动放弃", true);
        run.window.setText("放弃秒", "90");

        run.runToEnd();

        EXPECT_TRUE(submissions(run.dir.path() / "record.jsonl").empty());
        EXPECT_EQ(run.accounts.cell(0, kColumnStatus), "上传失败");
        EXPECT_EQ(run.accounts.cellToolTip(0, kColumnStatus), reason);
        EXPECT_EQ(filesUnder(run.dir.path() / "A"), (std::set<std::string>{"卡住.mp4", "卡住.jpg"}));
        // The video did reach the page: it was the upload that never ended.
        EXPECT_NE(readAll(run.dir.path() / "record.jsonl").find(R"("kind":"video","name":"卡住.mp4")"),
                  std::string::npos);
    }
}

// Four clicks on a submit button that does nothing leave the upload page showing: that is
// no publication, so the video must not be deleted.
TEST(PublishRun, ASubmitThatDoesNothingIsAFailureAndTheVideoStays) {
    PublishRun run(20);
    run.knobs("submit-noop=1");
    run.oneVideo("未发");

    run.runToEnd();

    EXPECT_TRUE(submissions(run.dir.path() / "record.jsonl").empty());
    EXPECT_EQ(run.accounts.cell(0, kColumnStatus), "上传失败");
    EXPECT_EQ(run.accounts.cellToolTip(0, kColumnStatus), "提交未被网站接受");
    EXPECT_EQ(filesUnder(run.dir.path() / "A"), (std::set<std::string>{"未发.mp4", "未发.jpg"}));
}

TEST(PublishRun, ABannedAccountIsMarkedAndItsVideoStays) {
    PublishRun run(20);
    run.site.setAccountState("banned");
    run.oneVideo("留下");

    run.runToEnd();

    EXPECT_EQ(run.accounts.cell(0, kColumnIndex), "封禁或异常");
    EXPECT_EQ(run.accounts.cell(0, kColumnStatus), "上传失败");
    EXPECT_EQ(run.accounts.cellToolTip(0, kColumnStatus), "账号被封禁或未登录");
    EXPECT_EQ(filesUnder(run.dir.path() / "A"), (std::set<std::string>{"留下.mp4", "留下.jpg"}));
    EXPECT_TRUE(submissions(run.dir.path() / "record.jsonl").empty());
}

// The page refuses every own cover: it is handed over twelve times, then the first of the
// system covers is taken.
// The site renamed its submit button: the publication fails naming the role and the
// selector, with a picture and the HTML of the page; a line in page.ini fixes the next
// publication of the same running program. That one is a repost: the source goes into
// the field the repost choice added, the title into the title field.
TEST(PublishRun, ARenamedSubmitFailsAsAMissingElementUntilPageIniNamesIt) {
    PublishRun run(20);
    run.knobs("submit-class=submit-add");
    run.addAccount("A", "阿一", {"改版"});
    run.window.setText("编辑框_单账号上传", "1");
    run.window.setChecked("单选框_删除", true);
    run.window.setChecked("单选框_转载", true);
    run.window.setText("编辑框_转载说明", "转自网络");

    run.runToEnd();

    EXPECT_TRUE(submissions(run.dir.path() / "record.jsonl").empty());
    EXPECT_EQ(run.accounts.cell(0, kColumnStatus), "上传失败");
    EXPECT_EQ(run.accounts.cellToolTip(0, kColumnStatus), "找不到页面元素：submit（.submit-btn-group-add）");
    const auto entries = run.journal.read();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().reason, "element_missing");
    const fs::path record = entries.back().recordFolder;
    ASSERT_TRUE(fs::is_directory(record)) << record;
    EXPECT_EQ(record.parent_path(), run.dir.path() / "prog/data/失败记录");
    EXPECT_NE(readAll(record / "reason.txt").find("submit  .submit-btn-group-add  位置0  click"), std::string::npos);
    EXPECT_NE(readAll(record / "page.html").find("submit-add"), std::string::npos);
    EXPECT_NE(runAndRead({"identify", (record / "page.png").string()}).find("PNG"), std::string::npos);
    EXPECT_TRUE(fs::exists(run.dir.path() / "A/改版.mp4"));

    std::ofstream(run.dir.path() / "prog/data/page.ini") << "[selectors]\r\nsubmit=.submit-add\r\n";
    run.runToEnd();

    auto submitted = submissions(run.dir.path() / "record.jsonl");
    ASSERT_EQ(submitted.size(), 1u) << ::testing::PrintToString(run.journalEvents()) << run.accounts.cellToolTip(0, kColumnStatus);
    const auto& fields = (*submitted[0])["fields"];
    EXPECT_EQ(str(fields, "source"), "转自网络");
    EXPECT_EQ(str(fields, "title"), "改版");
    EXPECT_EQ(str(fields, "originality"), "转载");
    EXPECT_FALSE(fs::exists(run.dir.path() / "A/改版.mp4"));
}

// A submit written as two candidates in page.ini: the first matches nothing on the practice
// page, the second is its button, and the video is published through it, once.
TEST(PublishRun, ASubmitWithSeveralCandidatesIsClickedThroughTheFirstThatMatches) {
    PublishRun run(20);
    run.addAccount("A", "阿一", {"候选"});
    run.window.setText("编辑框_单账号上传", "1");
    run.window.setChecked("单选框_删除", true);
    fs::create_directories(run.dir.path() / "prog/data");
    std::ofstream(run.dir.path() / "prog/data/page.ini") << "[selectors]\r\nsubmit=.no-such-button || .submit-btn-group-add\r\n";

    run.runToEnd();

    auto submitted = submissions(run.dir.path() / "record.jsonl");
    ASSERT_EQ(submitted.size(), 1u) << ::testing::PrintToString(run.journalEvents()) << run.accounts.cellToolTip(0, kColumnStatus);
    EXPECT_EQ(str((*submitted[0])["fields"], "title"), "候选");
    EXPECT_FALSE(fs::exists(run.dir.path() / "A/候选.mp4"));
    EXPECT_FALSE(fs::exists(run.dir.path() / "prog/data/失败记录"));
}

// "投稿过于频繁" after the click: the account's turn ends at once, its videos stay.
TEST(PublishRun, PostingTooOftenEndsTheAccountsTurn) {
    PublishRun run(20);
    run.knobs("too-frequent=1");
    run.addAccount("A", "阿一", {"一", "二"});
    run.window.setText("编辑框_单账号上传", "2");
    run.window.setChecked("单选框_删除", true);

    run.runToEnd();

    EXPECT_EQ(run.journalEvents(), (std::vector<std::string>{"submitting", "failed too_frequent"}));
    EXPECT_EQ(run.accounts.cellToolTip(0, kColumnStatus), "投稿过于频繁，本账号暂停");
    EXPECT_EQ(filesUnder(run.dir.path() / "A"), (std::set<std::string>{"一.mp4", "一.jpg", "二.mp4", "二.jpg"}));
}

// A captcha after the click pauses the publication; once it is gone the video is submitted.
TEST(PublishRun, AVerificationChallengePausesThePublicationUntilItIsGone) {
    PublishRun run(20);
    run.knobs("verification-ms=4000");
    run.oneVideo("验证");
    std::atomic<int> paused{0};
    run.onTitle = [&](const std::string& title) {
        if (title == "需要人工验证，完成后自动继续") ++paused;
    };

    run.runToEnd();

    EXPECT_EQ(paused.load(), 1);
    EXPECT_EQ(submissions(run.dir.path() / "record.jsonl").size(), 1u);
    EXPECT_FALSE(fs::exists(run.dir.path() / "A/验证.mp4"));
}

TEST(PublishRun, ARefusedCoverGivesWayToTheFirstSystemCover) {
    PublishRun run(20);
    run.knobs("refuse-cover=1");
    run.oneVideo("无封面");

    run.runToEnd();

    auto submitted = submissions(run.dir.path() / "record.jsonl");
    ASSERT_EQ(submitted.size(), 1u);
    const auto& fields = (*submitted[0])["fields"];
    EXPECT_TRUE(fields["cover"].IsNull());
    EXPECT_EQ(fields["systemCover"].GetInt(), 1);
    const std::string record = readAll(run.dir.path() / "record.jsonl");
    int refused = 0;
    for (size_t at = 0; (at = record.find(R"("refused":true)", at)) != std::string::npos; ++at) ++refused;
    EXPECT_EQ(refused, 12);
    EXPECT_FALSE(fs::exists(run.dir.path() / "A/无封面.mp4"));
}

// The prescribed waits at their real length, with the other choices of each step: recommended
// tags, a system cover that is still being prepared when the step comes (ready about 20 s
// after the video was handed over, some 3 s into the step's wait), no description, the page's
// own title and a deleted video.
TEST(PublishRun, OneVideoWithTheRealWaits) {
    PublishRun run(1);
    run.knobs("cover-delay-ms=20000");
    run.oneVideo("原片");
    fs::remove(run.dir.path() / "A/原片.jpg");
    run.window.setChecked("单选框_系统推荐标签", true);
    run.window.setText("编辑框_系统标签个数", "3");
    run.window.setChecked("单选框_系统封面", true);
    run.window.setText("编辑框_封面图序列", "3");
    run.window.setChecked("单选框_视频文件名", true);
    run.window.setChecked("选择框_标题附加", false);

    run.runToEnd();

    auto submitted = submissions(run.dir.path() / "record.jsonl");
    ASSERT_EQ(submitted.size(), 1u) << readAll(run.dir.path() / "record.jsonl");
    const auto& fields = (*submitted[0])["fields"];
    EXPECT_EQ(str(fields, "title"), "原片");
    EXPECT_EQ(tagsOf(fields), (std::vector<std::string>{"推荐1", "推荐2", "推荐3"}));
    EXPECT_TRUE(fields["cover"].IsNull());
    EXPECT_EQ(fields["systemCover"].GetInt(), 3);
    EXPECT_EQ(str(fields, "zone"), "游戏");
    EXPECT_FALSE(fs::exists(run.dir.path() / "A/原片.mp4"));
}

// The chaos cases: whatever breaks, each video ends published once and gone from its
// folder, or not published and still there.
TEST(PublishChaos, TheBrowserKilledMidUploadOrMidTagsKeepsTheVideo) {
    for (const std::string moment : {"进度：", "写标签"}) {
        PublishRun run(20);
        run.knobs("upload-ms=60000");
        run.oneVideo("留着");
        std::atomic<bool> killed{false};
        run.onTitle = [&](const std::string& title) {
            if (title.rfind(moment, 0) == 0 && !killed.exchange(true)) run.killBrowser();
        };
        run.runToEnd();
        EXPECT_TRUE(killed) << moment;
        EXPECT_TRUE(submissions(run.dir.path() / "record.jsonl").empty()) << moment;
        EXPECT_TRUE(fs::exists(run.dir.path() / "A/留着.mp4")) << moment;
        EXPECT_EQ(run.journalEvents(), std::vector<std::string>{"failed browser_gone"}) << moment;
        EXPECT_EQ(run.accounts.cell(0, kColumnStatus), "上传失败");
        EXPECT_EQ(run.accounts.cellToolTip(0, kColumnStatus), "浏览器无响应") << moment;
    }
}

TEST(PublishChaos, AConnectionDroppedMidUploadIsGivenUpAndTheVideoStays) {
    PublishRun run(20);
    run.knobs("drop-upload=1");
    run.oneVideo("断线");
    // The stall shows only when the give-up time runs out while the upload waits; the steps
    // before it must end first even on a loaded machine (at 20x, 240 s is 12 s of real time).
    run.window.setText("放弃秒", "240");
    run.runToEnd();
    EXPECT_TRUE(submissions(run.dir.path() / "record.jsonl").empty());
    EXPECT_TRUE(fs::exists(run.dir.path() / "A/断线.mp4"));
    EXPECT_EQ(run.journalEvents(), std::vector<std::string>{"failed upload_stalled"});
}

// The site records the submit but answers late: the page is given time to move on, and
// no second click makes it a second submission.
TEST(PublishChaos, ASlowSubmitAnswerIsPublishedOnce) {
    PublishRun run(10);
    run.knobs("submit-answer-ms=400");
    run.oneVideo("慢");
    run.runToEnd();
    EXPECT_EQ(submissions(run.dir.path() / "record.jsonl").size(), 1u);
    EXPECT_FALSE(fs::exists(run.dir.path() / "A/慢.mp4"));
    EXPECT_EQ(run.journalEvents(), (std::vector<std::string>{"submitting", "submitted", "disposed"}));
}

// The site moved its upload page; a submit that does nothing must not count because the
// page shows another address than the configured one.
TEST(PublishChaos, OnAMovedUploadPageOnlyLeavingTheLandedAddressCounts) {
    PublishRun run(20);
    run.knobs("moved-upload=1&submit-noop=1");
    run.oneVideo("搬家");
    run.runToEnd();
    EXPECT_TRUE(fs::exists(run.dir.path() / "A/搬家.mp4"));
    EXPECT_EQ(run.journalEvents(), (std::vector<std::string>{"submitting", "failed submit_refused"}));
}

// A used-videos folder with no room left: the published video cannot move there. It
// stays in its folder, and the run does not publish it a second time.
TEST(PublishChaos, AFullUsedFolderKeepsThePublishedVideoButNeverRepublishesIt) {
    PublishRun run(20);
    const fs::path used = run.dir.path() / "used";
    fs::create_directories(used);
    if (mount("tmpfs", used.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "): disk-full case skipped";
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{used};
    {
        std::ofstream filler(used / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 64 && filler; ++i) filler << block;
    }
    run.addAccount("A", "阿一", {"满"});
    run.window.setText("编辑框_单账号上传", "2");
    run.window.setChecked("单选框_移动", true);
    run.window.setText("编辑框_使用过视频目录", used.string());
    run.runToEnd();
    EXPECT_EQ(submissions(run.dir.path() / "record.jsonl").size(), 1u);
    EXPECT_TRUE(fs::exists(run.dir.path() / "A/满.mp4"));
    EXPECT_EQ(run.journalEvents(), (std::vector<std::string>{"submitting", "submitted"}));
}

}  // namespace
}  // namespace clipmill::testing
