/*
 * Drives UploadPage::publish() over RecordingAutomation, which logs each browser call as a text
 * line ("click selector @n", "title ...", "count? selector") and answers from scripted values. A
 * FakeClock supplies the times the tests compare. The fixture composes each job from a WindowState
 * with the real JobComposerImpl and hands the page a PageProfileSource fixed to the classic
 * layout. After each run it copies the outcome's parts into fields. The tests assert on the logged
 * call sequence, or on counts of lines with a given prefix. They cover step order, page.ini
 * overrides, candidate selectors, tag, cover and description modes, give-up and Stop, and the
 * verdict after the submit click.
 */
#include "browser/upload_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/job_composer.h"
#include "fixtures/held_clipboard.h"
#include "fixtures/recording_automation.h"
#include "fixtures/temp_dir.h"
#include "settings/control_table.h"
#include "support/gbk.h"

namespace clipmill::testing {
namespace {

// The configured upload address, and the address the scripted page reports. A look that sees it
// again treats the page as not having left the upload page.
const std::string kUploadUrl = "http://127.0.0.1:1/video/upload.html";
const std::string kSubmitUrl = "http://127.0.0.1:1/api/submit";

using Exchange = BrowserAutomation::NetworkExchange;

// Builds the submit POST for one network look. The status is 200 only when the state is Answered,
// and 0 otherwise.
Exchange submitRequest(Exchange::State state, const std::string& body = "") {
    return Exchange{"POST", kSubmitUrl, state, state == Exchange::State::Answered ? 200 : 0, body, ""};
}

// The site's acceptance, code 0 with the video's ids. The verdict and the evidence string are
// taken from this answer.
const std::string kAccepted = R"({"code":0,"message":"0","data":{"aid":1001,"bvid":"BV1pr1001"}})";


// The account's browser as the page sees it: handle 7, the upload page shown (or not), and
// every title set on the automation, where the call log records it.
class ScriptedAccountBrowser : public AccountBrowser {
public:
    explicit ScriptedAccountBrowser(RecordingAutomation& automation) : automation_(automation) {}
    // Remembers the account it was asked for. When shown is false, the opening carries the banned
    // failure and marks the account unusable; the page must then make no automation call.
    PageOpening openUploadPage(const std::string& accountId, PublishContext&) override {
        openedFor = accountId;
        PageOpening opening;
        opening.shown = shown;
        opening.landedAddress = landedAddress;
        if (!shown) {
            opening.failure = bannedFailure();
            opening.accountUnusable = true;
        }
        return opening;
    }
    int handle() const override { return 7; }
    const SiteAddresses& addresses() const override { return siteAddresses; }
    // The title reaches the call log as a "title ..." line first, then the optional hook. One test
    // counts progress titles through that hook to request Stop.
    void setBrowserTitle(const std::string& title) override {
        automation_.form_set_window_title(7, title);
        if (onTitle) onTitle(title);
    }
    void closeBrowser() override { automation_.form_close_browser(7); }

    bool shown = true;
    std::string landedAddress;  // "" : the configured address
    std::string openedFor;
    std::function<void(const std::string&)> onTitle;

    // The upload address and a login address; one test also sets the identity address the page
    // fetches before any step.
    SiteAddresses siteAddresses{kUploadUrl, "http://127.0.0.1:1/login"};

private:
    RecordingAutomation& automation_;
};

// The page over the call-recording automation. Each publication's job is composed from the
// window's settings by the real composer, as a run does, then adjusted by the test.
class UploadPageTest : public ::testing::Test {
protected:
    // Starting state: two lists each with their first item selected, an upload already done at
    // 100%, four system covers offered, and the site accepting at the first look.
    UploadPageTest() {
        window.setItems("组合框1", {{"动画", 1}, {"游戏", 4}});
        window.setIndex("组合框1", 0);
        window.setItems("组合框2", {{"日常", 1}});
        window.setIndex("组合框2", 0);
        browser.scriptText(".upload-status-intro", {"上传完成"});
        browser.scriptText(".item-status-percentage", {"100%"});
        browser.scriptCount(".selector-item", 4);
        siteAccepts();
    }

    // The page's submit request is answered with the site's yes at the first look.
    void siteAccepts() {
        browser.scriptPageUrl({kUploadUrl});
        // scriptNetwork takes a sequence of looks, each a list of exchanges. Here the first look
        // already holds the answered submit.
        browser.scriptNetwork({{submitRequest(Exchange::State::Answered, kAccepted)}});
    }

    // Every random draw is recorded and answers its low end, so the composer and the page both
    // choose deterministically.
    int drawRecorded(int low, int high) {
        draws.emplace_back(low, high);
        return low;
    }

    UploadJob composedJob() {
        JobComposerImpl composer(window, titles, [this](int low, int high) { return drawRecorded(low, high); });
        UploadJob job = composer.composeJob({"100", "小明"}, video);
        // With no composed title the job says the page keeps its own title, yet still carries the
        // video's name. A test checks that the title field is then left untouched.
        job.titleSource = title ? TitleSource::Library : TitleSource::PageOwn;
        job.title = title.value_or("视频一");
        if (adjust) adjust(job);
        return job;
    }

    // A new UploadPage is built for every call while the same profile source is kept. This is how
    // a page.ini written between publications takes effect. The return is 1 for published and 0
    // otherwise, and the outcome's parts are copied into fields for the tests.
    int publish() {
        account.landedAddress = landedAddress;
        UploadPage page(PageTools{browser, account, clipboard, [this](int low, int high) { return drawRecorded(low, high); }},
                        &profiles, recordsRoot);
        const UploadJob job = composedJob();
        clock.enterThread();
        // The give-up predicate counts every call and answers true from call number giveUpAtCheck
        // on; with -1 it never does. The 30 is the limit the given-up reason quotes as 30 seconds.
        PublishContext context{waiter,
                               [this] {
                                   ++giveUpChecks;
                                   return giveUpAtCheck >= 0 && giveUpChecks >= giveUpAtCheck;
                               },
                               30};
        context.onSubmitting = onSubmitting;
        outcome = page.publish(job, context);
        clock.leaveThread();
        failure = outcome.reason.word;
        failureText = outcome.reason.text;
        recordFolder = outcome.recordFolder;
        abandoned = outcome.gaveUp;
        return outcome.published() ? 1 : 0;
    }

    void select(const std::string& radio) { window.setChecked(radio, true); }
    // The prefix may include the selector and position, so "click .x @1" counts only clicks at
    // that position.
    long count(const std::string& prefix) { return static_cast<long>(browser.callsStartingWith(prefix).size()); }

    TempDir dir;
    FakeClock clock;
    StopSignal stop;
    Waiter waiter{clock, stop};
    WindowState window{controlTable()};
    TitlePool titles;
    RecordingAutomation browser;
    ScriptedAccountBrowser account{browser};
    HeldClipboard clipboard;
    std::string video = "/videos/视频一.mp4";
    std::function<void(UploadJob&)> adjust;  // changes the composed job
    int giveUpAtCheck = -1;  // the check that first says to give up; -1 never
    int giveUpChecks = 0;
    bool abandoned = false;
    std::optional<std::string> title = "我的标题";  // the composed title; nothing: the page's own
    std::vector<std::pair<int, int>> draws;
    std::function<bool(const SubmittingFacts&)> onSubmitting;
    std::string landedAddress;  // "" : the configured address
    PageProfileSource profiles{dir.path() / "page.ini", SiteLayout::Classic};
    std::filesystem::path recordsRoot;  // none written unless a test sets it
    PublishOutcome outcome;
    std::string failure;
    std::string failureText;
    std::string recordFolder;
};

// The full call sequence with default settings. The zone click is the first list's index 0 plus
// the classic zone_offset 2, giving @2. The sub-zone click is the second list's index 0 plus 1,
// giving @1.
TEST_F(UploadPageTest, PublishesWithTheDefaultSettingsInThePagesOrder) {
    ASSERT_EQ(publish(), 1);
    std::vector<std::string> expected = {
        "title 开始上传",
        "upload 2 " + video,
        "click .check-radio-v2-name @1",
        "title 设置分类",
        "click .select-box-v2-controller @0",
        "click .pre-item-content @2",
        "click .item-main @1",
        "title 写标签",
        "cursor .content-tag-v2-input-wrp",
        "word .content-tag-v2-input-wrp [原创]",
        "key 13",
        "word .content-tag-v2-input-wrp [视频]",
        "key 13",
    };
    // Eight recommended tags are clicked in page order, positions 1 to 8.
    for (int i = 1; i <= 8; ++i) expected.push_back("click .label-item-v2-2-container @" + std::to_string(i));
    // Network recording starts before the submit click so the request it causes can be seen. After
    // the click the address, the body text and the verification panel are read before recording
    // stops.
    for (const char* line : {"title 标签完成", "title 设置系统封面", "exists? .cover-v2-loading", "count? .selector-item",
                             "click .selector-item @1", "title 写简介", "focus div.ql-editor @0", "keys 86+2",
                             "text? .item-status-percentage @1", "title 进度：100%", "text? .upload-status-intro @0",
                             "setvalue .input-box-v2-1-val @0 []", "settext .input-box-v2-1-val @0 []",
                             "input .input-box-v2-1-val @0 [我的标题]", "title 开始发布", "url?",
                             "network record", "click .submit-btn-group-add @0", "url?", "text? body @0",
                             "exists? .geetest_panel", "network stop", "title 已发表"})
        expected.push_back(line);
    // The page stays where the site took it: the proof stays visible until the run has
    // written it down.
    EXPECT_EQ(browser.calls(), expected);
    // The account id is the first field of the composed row.
    EXPECT_EQ(account.openedFor, "100");
    EXPECT_EQ(outcome.verdict, Verdict::Published);
    // The evidence quotes the answer's code and bvid.
    EXPECT_EQ(outcome.evidence, "网站应答 code 0，BV1pr1001");
    // rfind with position 0 tests for a prefix: the clipboard holds the composed description.
    EXPECT_EQ(clipboard.text().rfind("为大家提供的视频一是由本人原创制作", 0), 0u) << clipboard.text();
    EXPECT_FALSE(abandoned);
}

// The source goes into the text input the repost choice added, not into the title field
// (the first text input), where the title would overwrite it.
TEST_F(UploadPageTest, RepostTypesTheSourceIntoTheFieldTheRepostChoiceAdded) {
    // Choosing repost moves the originality click to @2.
    select("单选框_转载");
    window.setText("编辑框_转载说明", "来自网络");
    // The count of text inputs is 1 before the repost click and 2 after it. This shows a field was
    // added, and the source is typed there before the title goes into @0.
    browser.scriptCounts(".input-box-v2-1-val", {1, 2});
    EXPECT_EQ(publish(), 1);
    EXPECT_EQ(count("click .check-radio-v2-name @2"), 1);
    EXPECT_EQ(browser.callsStartingWith("input .input-box-v2-1-val"),
              (std::vector<std::string>{"input .input-box-v2-1-val @2 [来自网络]", "input .input-box-v2-1-val @0 [我的标题]"}));

    browser.clearCalls();
    // A source position read from page.ini replaces the one taken from the count.
    dir.write("page.ini", "[positions]\r\nsource=3\r\n");
    publish();
    EXPECT_EQ(count("input .input-box-v2-1-val @3 [来自网络]"), 1);

    // No field appeared: nothing is typed rather than the source going into the title.
    browser.clearCalls();
    dir.write("page.ini", "");
    // The count stays at 1, so no field appeared and the source is not typed at all.
    browser.scriptCounts(".input-box-v2-1-val", {1});
    EXPECT_EQ(publish(), 1);
    EXPECT_EQ(count("input .input-box-v2-1-val @0 [来自网络]"), 0);
}

// page.ini is read again for every publication: a fix written while the program runs
// takes effect on the next video.
TEST_F(UploadPageTest, ThePageProfileOverridesSelectorsPositionsAndTextsForTheNextPublication) {
    // GBK like the real file. "title=x" is unusable and ignored, while the other three keys take
    // effect.
    dir.write("page.ini", utf8ToGbk("[selectors]\r\nsubmit=.新按钮\r\n[positions]\r\nzone_offset=3\r\ntitle=x\r\n"
                                    "[texts]\r\nupload_done=好了\r\n"));
    // The upload-done text is overridden, so the status must show the new word for the upload to
    // count as finished.
    browser.scriptText(".upload-status-intro", {"好了"});
    EXPECT_EQ(publish(), 1);
    EXPECT_EQ(count("click .新按钮 @0"), 1);
    EXPECT_EQ(count("click .pre-item-content @3"), 1);
    EXPECT_EQ(count("input .input-box-v2-1-val @0 [我的标题]"), 1);  // the unusable title position is ignored

    // Emptying the file restores every built-in value at the next publication.
    dir.write("page.ini", "");
    browser.clearCalls();
    browser.scriptText(".upload-status-intro", {"上传完成"});
    EXPECT_EQ(publish(), 1);
    EXPECT_EQ(count("click .submit-btn-group-add @0"), 1);
    EXPECT_EQ(count("click .pre-item-content @2"), 1);
}

// A renamed submit button: the failure names the role and the selector, and the record
// holds the page as it was, with the value of page.ini that was ignored.
TEST_F(UploadPageTest, AnElementThatMatchesNothingIsTheReasonAndLeavesARecord) {
    recordsRoot = dir.path() / "records";
    // A refused value, which must still appear in the record as ignored.
    dir.write("page.ini", "[positions]\r\nsubmit=-1\r\n");
    // The built-in submit selector matches nothing, so the submit step cannot find its element.
    browser.scriptMissing(".submit-btn-group-add");
    browser.scriptPageUrl({kUploadUrl});
    browser.scriptHtml({"<html>上传页</html>"});
    EXPECT_EQ(publish(), 0);
    EXPECT_EQ(failure, "element_missing");
    EXPECT_NE(failureText.find("submit（.submit-btn-group-add）"), std::string::npos) << failureText;
    ASSERT_FALSE(recordFolder.empty());
    const std::filesystem::path folder(recordFolder);
    EXPECT_EQ(folder.parent_path(), recordsRoot);
    // After the first 15 characters of the folder name comes "_" and the account id.
    EXPECT_EQ(folder.filename().string().substr(15), "_100");
    const std::string reason = dir.read("records/" + folder.filename().string() + "/reason.txt");
    // reason.txt names the role, selector, position, operation and step, the video path, the
    // address before publishing, the ignored page.ini line and the failure word.
    for (const char* part : {"submit  .submit-btn-group-add  位置0  click  发布", "视频：/videos/视频一.mp4",
                             "发布前地址：" , "submit=-1", "element_missing"})
        EXPECT_NE(reason.find(part), std::string::npos) << part << "\n" << reason;
    // The record also keeps the screenshot and the page's HTML as the automation returned them.
    EXPECT_EQ(dir.read("records/" + folder.filename().string() + "/page.png"), RecordingAutomation::kScreenshot);
    EXPECT_EQ(dir.read("records/" + folder.filename().string() + "/page.html"), "<html>上传页</html>");
}

// A role with several candidates: they are counted in order until one matches, that one
// takes the operation at its position among its own matches, and its count is not asked
// for again. A single candidate is used as it is, without a count.
TEST_F(UploadPageTest, TheFirstCandidateThatMatchesTakesTheOperation) {
    // The cover step runs before submit, so its candidates are counted first. Counting stops at
    // the first candidate with matches: .frames, and later .new-a, so .new-b is never counted.
    dir.write("page.ini", "[selectors]\r\nsubmit=.gone || .new-a || .new-b\r\nsystem_cover = .none || .frames\r\n"
                          "[positions]\r\nsubmit=1\r\n");
    browser.scriptCount(".new-a", 2);
    browser.scriptCount(".new-b", 5);
    browser.scriptCount(".frames", 3);
    select("单选框_系统封面");
    window.setText("编辑框_封面图序列", "9");
    EXPECT_EQ(publish(), 1);
    const std::vector<std::string> counted = browser.callsStartingWith("count? ");
    // ".gone" is counted and skipped because it has no scripted matches.
    EXPECT_EQ(counted, (std::vector<std::string>{"count? .none", "count? .frames", "count? .gone", "count? .new-a"}));
    // Cover position 9 against .frames' three matches is clamped to @3. The submit position 1 is
    // used as it stands on .new-a's two matches.
    EXPECT_EQ(browser.callsStartingWith("click .frames"), std::vector<std::string>{"click .frames @3"});
    EXPECT_EQ(browser.callsStartingWith("click .new-a"), std::vector<std::string>{"click .new-a @1"});
    EXPECT_EQ(count("click .gone") + count("click .new-b") + count("click .none"), 0);
    // Once a role has candidates from the file, its built-in selector is never used.
    EXPECT_EQ(count("click .selector-item") + count("click .submit-btn-group-add"), 0);
}

// No candidate matched: nothing is clicked, and the reason and the record name every
// candidate tried; the record also names the candidate that matched for the other roles.
TEST_F(UploadPageTest, CandidatesThatAllMatchNothingAreNamedTogether) {
    // No submit candidate matches, while the description's second candidate matches once.
    recordsRoot = dir.path() / "records";
    dir.write("page.ini", "[selectors]\r\nsubmit=.gone||.also-gone\r\ndescription=.old-editor || div.ql-editor\r\n");
    browser.scriptCount("div.ql-editor", 1);
    browser.scriptPageUrl({kUploadUrl});
    EXPECT_EQ(publish(), 0);
    EXPECT_EQ(failure, "element_missing");
    // The reason joins every candidate tried with " || ".
    EXPECT_EQ(failureText, "找不到页面元素：submit（.gone || .also-gone）");
    EXPECT_EQ(count("click .gone") + count("click .also-gone"), 0);
    EXPECT_EQ(count("focus div.ql-editor @0"), 1);
    ASSERT_FALSE(recordFolder.empty());
    const std::string reason = dir.read("records/" + std::filesystem::path(recordFolder).filename().string() + "/reason.txt");
    for (const char* part : {"submit  .gone || .also-gone  位置0  click  发布", "匹配的候选：description  div.ql-editor"})
        EXPECT_NE(reason.find(part), std::string::npos) << part << "\n" << reason;
}

// Each case resets the browser, the give-up counters and the default scripts before it arranges
// its cause. In order the causes are: progress stuck at 37% until check 9, which the reason
// quotes; a file input that refuses the video; give-up at check 2; a first look with no request;
// the site's error codes 21005 and 21566, quoted with their messages; and a too-frequent
// alternative found only in the body text.
TEST_F(UploadPageTest, EachCauseHasItsReason) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string word;
        std::string text;
    } cases[] = {
        {"Stalled", [&] { browser.scriptText(".upload-status-intro", {"上传中"}); browser.scriptText(".item-status-percentage", {"37%"}); giveUpAtCheck = 9; },
         "upload_stalled", "上传停在37%"},
        {"VideoNotTaken", [&] { browser.refuseFiles(); browser.scriptText(".upload-status-intro", {""}); browser.scriptText(".item-status-percentage", {""}); browser.scriptPageUrl({kUploadUrl}); giveUpAtCheck = 7; },
         "element_missing", "找不到页面元素：video（input[type=file]）"},
        {"GivenUp", [&] { giveUpAtCheck = 2; }, "given_up", "超过30秒，已放弃"},
        {"NoRequestSent", [&] { browser.scriptNetwork({{}}); }, "submit_refused", "提交未被网站接受"},
        {"SiteRefusedTheTags", [&] { browser.scriptNetwork({{submitRequest(Exchange::State::Answered, R"({"code":21005,"message":"标签格式错误"})")}}); },
         "site_refused", "标签格式错误（代码21005）"},
        {"SiteSaysTooOften", [&] { browser.scriptNetwork({{submitRequest(Exchange::State::Answered, R"({"code":21566,"message":"投稿过于频繁，请稍后再试"})")}}); },
         "too_frequent", "投稿过于频繁，请稍后再试（代码21566）"},
        {"ToastWithoutCode", [&] { browser.scriptNetwork({{}}); browser.scriptText("body", {"立即投稿\n上传视频过快，请稍后"}); },
         "too_frequent", "投稿过于频繁，本账号暂停"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser.reset();
        giveUpAtCheck = -1;
        giveUpChecks = 0;
        browser.scriptText(".upload-status-intro", {"上传完成"});
        browser.scriptText(".item-status-percentage", {"100%"});
        siteAccepts();
        c.arrange();
        EXPECT_EQ(publish(), 0);
        EXPECT_EQ(failure, c.word);
        EXPECT_EQ(failureText, c.text);
    }
    // The site said so at the first click: it is not asked again.
    EXPECT_EQ(count("click .submit-btn-group-add"), 1);
}

// A challenge after the click pauses the publication until the user solved it; then the
// click is made again.
TEST_F(UploadPageTest, AVerificationChallengeIsWaitedForThenSubmittedAgain) {
    browser.scriptNetwork({{}});
    // The panel is present at three looks and then gone. The title announcing the wait is shown
    // once, and the submit is clicked again afterwards.
    browser.scriptPresence(".geetest_panel", {1, 1, 1, 0});
    int clicks = 0;
    // Only the second submit click makes the site's acceptance appear.
    browser.onCall = [&](const std::string& line) {
        if (line.rfind("click .submit-btn-group-add", 0) == 0 && ++clicks == 2)
            browser.scriptNetwork({{submitRequest(Exchange::State::Answered, kAccepted)}});
    };
    EXPECT_EQ(publish(), 1);
    EXPECT_EQ(count("title 需要人工验证，完成后自动继续"), 1);
    EXPECT_EQ(count("click .submit-btn-group-add"), 2);

    // The give-up limit still applies while the challenge shows.
    browser.onCall = nullptr;
    browser.reset();
    browser.scriptText(".upload-status-intro", {"上传完成"});
    browser.scriptPageUrl({kUploadUrl});
    browser.scriptNetwork({{}});
    // The panel never goes, so only the give-up at check 10 ends the wait, with the verification
    // reason.
    browser.scriptPresence(".geetest_panel", {1});
    giveUpChecks = 0;
    giveUpAtCheck = 10;
    EXPECT_EQ(publish(), 0);
    EXPECT_EQ(failure, "verification");
    EXPECT_EQ(failureText, "需要人工验证");
}

// A video published without its zone or tags is recorded too; a missing recommended tag
// is not worth a record.
TEST_F(UploadPageTest, ASuccessThatMissedAnElementTheVideoNeedsLeavesARecord) {
    recordsRoot = dir.path() / "records";
    // Missing recommended tags do not lead to a record.
    browser.scriptMissing(".label-item-v2-2-container");
    EXPECT_EQ(publish(), 1);
    EXPECT_TRUE(recordFolder.empty());
    // A missing tag input does: the video is published, yet a record names tag_input and says it
    // was published.
    browser.scriptMissing(".content-tag-v2-input-wrp");
    EXPECT_EQ(publish(), 1);
    ASSERT_FALSE(recordFolder.empty());
    const std::string reason = dir.read("records/" + std::filesystem::path(recordFolder).filename().string() + "/reason.txt");
    EXPECT_NE(reason.find("tag_input  .content-tag-v2-input-wrp"), std::string::npos) << reason;
    EXPECT_NE(reason.find("已发布"), std::string::npos) << reason;
}

// With no selection the zone offset alone gives @1, and the sub-zone goes to @0.
TEST_F(UploadPageTest, NothingSelectedInTheListsClicksThePagesFirstEntries) {
    window.setIndex("组合框1", -1);
    window.setIndex("组合框2", -1);
    publish();
    EXPECT_EQ(count("click .pre-item-content @1"), 1);
    EXPECT_EQ(count("click .item-main @0"), 1);
}

// Fixed tags split on '+', keeping the empty word in "a++b". The recommended count is the wanted
// number minus the typed tags: 5 − 2 gives 3, and 25 − 1 gives 24. In system mode, typed tags are
// dropped; wanted values of 0, 1 or empty give 2 and 25 gives 20.
TEST_F(UploadPageTest, TagModes) {
    struct Case {
        const char* radio;
        std::string tags;
        std::string wanted;  // the count field of the mode
        std::vector<std::string> typed;
        int recommended;
    } cases[] = {
        {"单选框标签固定", "a++b", "", {"a", "", "b"}, 0},
        {"单选框_混合标签", "a+b+c", "2", {"a", "b", "c"}, 0},
        {"单选框_混合标签", "a+b", "5", {"a", "b"}, 3},
        {"单选框_混合标签", "a", "", {"a"}, 1},
        {"单选框_系统推荐标签", "a", "0", {}, 2},
        {"单选框_系统推荐标签", "a", "1", {}, 2},
        {"单选框_系统推荐标签", "a", "", {}, 2},
        {"单选框_系统推荐标签", "a", "25", {}, 20},
        {"单选框_混合标签", "a", "25", {"a"}, 24},
    };
    for (const auto& c : cases) {
        browser.clearCalls();
        select(c.radio);
        window.setText("编辑框_固定标签", c.tags);
        window.setText(std::string(c.radio) == "单选框_系统推荐标签" ? "编辑框_系统标签个数" : "编辑框_混合标签个数", c.wanted);
        publish();
        std::vector<std::string> typed;
        // Keeps the text between the brackets of each "word" line, so an empty tag shows as "".
        for (const auto& line : browser.callsStartingWith("word ")) typed.push_back(line.substr(line.find('[') + 1, line.size() - line.find('[') - 2));
        EXPECT_EQ(typed, c.typed) << c.radio << " " << c.tags;
        // Each typed word, the empty one included, is followed by one "key 13" line.
        EXPECT_EQ(count("key 13"), static_cast<long>(c.typed.size()));
        EXPECT_EQ(count("click .label-item-v2-2-container"), c.recommended) << c.radio << " " << c.wanted;
    }
}

TEST_F(UploadPageTest, TheJobsTagsAreTyped) {
    // Tags set on the job replace the composed ones completely.
    adjust = [](UploadJob& job) { job.typedTags = {"x", "y"}; };
    publish();
    EXPECT_EQ(count("word .content-tag-v2-input-wrp [x]"), 1);
    EXPECT_EQ(count("word .content-tag-v2-input-wrp [原创]"), 0);
}

// The cover position is clamped to the offered count, 3 of 2 giving @2. A position of 0 or empty
// gives @1, and so does an empty offer.
TEST_F(UploadPageTest, SystemCoverPosition) {
    struct Case {
        std::string position;
        int offered;
        std::string clicked;
    } cases[] = {{"2", 4, "@2"}, {"3", 2, "@2"}, {"0", 4, "@1"}, {"", 4, "@1"}, {"9", 0, "@1"}};
    select("单选框_系统封面");
    for (const auto& c : cases) {
        browser.clearCalls();
        window.setText("编辑框_封面图序列", c.position);
        browser.scriptCount(".selector-item", c.offered);
        publish();
        EXPECT_EQ(browser.callsStartingWith("click .selector-item"),
                  std::vector<std::string>{"click .selector-item " + c.clicked})
            << c.position << " of " << c.offered;
    }
}

TEST_F(UploadPageTest, SystemCoversThatKeepLoadingAreWaitedForSixteenSeconds) {
    // The loading mark never goes. Sixteen numbered waiting titles are shown, then a cover is
    // clicked anyway.
    browser.scriptPresence(".cover-v2-loading", {1});
    publish();
    auto titles = browser.callsStartingWith("title 等待系统封面");
    ASSERT_EQ(titles.size(), 16u);
    EXPECT_EQ(titles.back(), "title 等待系统封面16");
    EXPECT_EQ(count("click .selector-item"), 1);
}

TEST_F(UploadPageTest, LocalCoverIsHandedOverUntilTheHintGoes) {
    select("单选框_本地封面");
    const std::string cover = dir.write("视频一.jpg", "jpg").string();
    adjust = [&](UploadJob& job) { job.cover.file = cover; };
    // The hint shows after the first two hand-overs and is gone after the third. That makes three
    // uploads, each confirmed with the crop button, and no system cover.
    browser.scriptPresence(".cover-v2-upload-tip", {1, 1, 0});
    publish();
    EXPECT_EQ(count("upload 1 " + cover), 3);
    EXPECT_EQ(count("click .cover-chop-modal-v2-btn @0"), 3);
    EXPECT_EQ(count("click .selector-item"), 0);
}

TEST_F(UploadPageTest, RefusedLocalCoverFallsBackToASystemCoverAfterTwelveTries) {
    select("单选框_本地随机封面");
    const std::string cover = dir.write("c.jpg", "jpg").string();
    adjust = [&](UploadJob& job) { job.cover.file = cover; };
    // The hint never goes; after twelve hand-overs the first system cover is taken instead.
    browser.scriptPresence(".cover-v2-upload-tip", {1});
    publish();
    EXPECT_EQ(count("upload 1 "), 12);
    EXPECT_EQ(count("click .selector-item @1"), 1);
}

TEST_F(UploadPageTest, MissingLocalCoverUsesTheFirstSystemCover) {
    select("单选框_本地封面");
    // The cover file does not exist, so nothing is uploaded and the first system cover is chosen.
    adjust = [&](UploadJob& job) { job.cover.file = dir.str() + "/nothing.jpg"; };
    publish();
    EXPECT_EQ(count("upload 1 "), 0);
    EXPECT_EQ(browser.callsStartingWith("click .selector-item"), std::vector<std::string>{"click .selector-item @1"});
}

// The description is composed once, with the job: the page pastes it as it is.
TEST_F(UploadPageTest, TheJobsDescriptionIsPastedAsItIs) {
    // The composer fills the template's nickname, title and tags, joining the tags with "、". The
    // page only pastes the result.
    window.setText("编辑框_简介模板内容", "{NICK}说{title}有{tag}");
    window.setText("编辑框_固定标签", "a+b");
    publish();
    EXPECT_EQ(clipboard.text(), "小明说视频一有a、b");

    adjust = [](UploadJob& job) { job.description = "已准备的{title}"; };
    publish();
    EXPECT_EQ(clipboard.text(), "已准备的{title}");

    // An empty description is still pasted, so the clipboard ends empty. That is the third paste
    // across these three publications.
    adjust = [](UploadJob& job) { job.description = ""; };
    clipboard.setText("旧内容");
    publish();
    EXPECT_EQ(clipboard.text(), "");
    EXPECT_EQ(count("keys 86+2"), 3);
}

// A clipboard that cannot be set may still hold what the user copied: nothing is pasted
// then, the description is typed into the editor.
TEST_F(UploadPageTest, ADescriptionTheClipboardCannotTakeIsTyped) {
    // The clipboard refuses to be set, so the description is inserted right after the editor is
    // focused. The user's clipboard text is left unchanged.
    window.setText("编辑框_简介模板内容", "{title}的简介");
    clipboard.setText("用户复制的内容");
    clipboard.refusing = true;
    publish();
    EXPECT_EQ(count("keys 86+2"), 0);
    const auto calls = browser.calls();
    const auto focus = std::find(calls.begin(), calls.end(), "focus div.ql-editor @0");
    ASSERT_NE(focus, calls.end());
    EXPECT_EQ(std::find(focus, calls.end(), "insert [视频一的简介]") - focus, 1);
    EXPECT_EQ(clipboard.text(), "用户复制的内容");
}

TEST_F(UploadPageTest, DescriptionOffSkipsThePaste) {
    // With the description box off, neither the step title nor the paste happens.
    window.setChecked("选择框_填写简介", false);
    publish();
    EXPECT_EQ(count("keys 86+2"), 0);
    EXPECT_EQ(count("title 写简介"), 0);
}

TEST_F(UploadPageTest, NoComposedTitleLeavesTheTitleFieldAlone) {
    title.reset();
    EXPECT_EQ(publish(), 1);
    EXPECT_EQ(count("setvalue"), 0);
    EXPECT_EQ(count("input .input-box-v2-1-val"), 0);
}

TEST_F(UploadPageTest, UploadProgressIsPolledUntilDone) {
    browser.scriptText(".upload-status-intro", {"上传中", "上传中", "上传完成"});
    browser.scriptText(".item-status-percentage", {"10%", "60%", "100%"});
    publish();
    EXPECT_EQ(browser.callsStartingWith("title 进度"),
              (std::vector<std::string>{"title 进度：10%", "title 进度：60%", "title 进度：100%"}));
}

TEST_F(UploadPageTest, GiveUpWhileUploadingAbandonsTheTimer) {
    // The status never reaches done, so only the give-up ends the wait; the outcome marks the
    // publication as given up.
    browser.scriptText(".upload-status-intro", {"上传中"});
    giveUpAtCheck = 9;  // five checks between steps, then the fourth poll
    EXPECT_EQ(publish(), 0);
    EXPECT_TRUE(abandoned);
    EXPECT_EQ(count("title 进度"), 4);
    EXPECT_EQ(count("click .submit-btn-group-add"), 0);
}

TEST_F(UploadPageTest, GiveUpBetweenStepsStopsAtOnce) {
    // Give-up on the first check ends the publication after the video hand-over, before any click.
    giveUpAtCheck = 1;  // right after the file was handed over
    EXPECT_EQ(publish(), 0);
    EXPECT_EQ(count("upload 2"), 1);
    EXPECT_EQ(count("click"), 0);
}

TEST_F(UploadPageTest, UnusableAccountPublishesNothing) {
    // The account browser reports the page not shown. The page makes no automation call and passes
    // on banned and unusable.
    account.shown = false;
    EXPECT_EQ(publish(), 0);
    EXPECT_TRUE(browser.calls().empty());
    EXPECT_EQ(failure, "banned");
    EXPECT_TRUE(outcome.accountUnusable);
}

// What the page and the network show after the click, and what the publication comes to.
// Only the site's answer, the page's success word or (on this page) the address leaving the
// upload page prove a publication; a sent request with no answer seen is unknown, never failed.
TEST_F(UploadPageTest, TheVerdictRestsOnEvidenceOnly) {
    // Addresses are listed as the one before the click, then one per look. A route change before
    // the click proves nothing and, since nothing was sent, leads to a second click. A sent
    // request followed by a blank tab, a lost answer or the login page is Unknown. With no request
    // sent, the login page or a lost browser make the publication NotPublished.
    const std::string done = "http://127.0.0.1:1/video/done";
    const std::string edit = "http://127.0.0.1:1/video/edit";
    const std::string login = "http://127.0.0.1:1/login?from=upload";
    const Exchange sent = submitRequest(Exchange::State::Sent);
    const Exchange lost = submitRequest(Exchange::State::Failed);
    struct Case {
        const char* name;
        std::vector<Exchange> network;
        std::deque<std::string> addresses;  // before the click, then each look
        std::string body;
        int connected;
        Verdict verdict;
        std::string failure;
        long clicks;
    } cases[] = {
        {"SiteAnswersYes", {submitRequest(Exchange::State::Answered, kAccepted)}, {kUploadUrl}, "", 1, Verdict::Published, "", 1},
        {"SuccessShownInPlace", {}, {kUploadUrl}, "稿件投递成功 再投一个", 1, Verdict::Published, "", 1},
        {"AddressLeftTheUploadPage", {}, {kUploadUrl, done}, "", 1, Verdict::Published, "", 1},
        {"RouteChangedBeforeTheClickProvesNothing", {}, {edit}, "", 1, Verdict::NotPublished, "submit_refused", 2},
        {"BlankTabAfterASentRequest", {sent}, {kUploadUrl, "about:blank"}, "", 1, Verdict::Unknown, "answer_unseen", 1},
        {"AnswerLost", {lost}, {kUploadUrl}, "", 1, Verdict::Unknown, "answer_unseen", 1},
        {"LoginPageAfterASentRequest", {sent}, {kUploadUrl, login}, "", 1, Verdict::Unknown, "banned", 1},
        {"LoginPageWithNoRequest", {}, {kUploadUrl, login}, "", 1, Verdict::NotPublished, "banned", 1},
        {"BrowserGoneAfterASentRequest", {sent}, {kUploadUrl, ""}, "", 0, Verdict::Unknown, "browser_gone", 1},
        {"BrowserGoneWithNoRequest", {}, {kUploadUrl, ""}, "", 0, Verdict::NotPublished, "browser_gone", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser.clearCalls();
        browser.scriptPageUrl(c.addresses);
        browser.scriptNetwork({c.network});
        browser.scriptText("body", {c.body});
        browser.scriptConnected(c.connected);
        publish();
        EXPECT_EQ(outcome.verdict, c.verdict);
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(count("click .submit-btn-group-add @0"), c.clicks);
        if (c.verdict == Verdict::Published) EXPECT_FALSE(outcome.evidence.empty());
    }
}

TEST_F(UploadPageTest, TheSiteAnswerGivesTheVideosNumbers) {
    EXPECT_EQ(publish(), 1);
    EXPECT_EQ(outcome.answer.code, 0);
    EXPECT_EQ(outcome.answer.aid, "1001");
    EXPECT_EQ(outcome.answer.bvid, "BV1pr1001");
    EXPECT_NE(outcome.evidence.find("BV1pr1001"), std::string::npos);
}

// A slow answer is awaited, for as long as the profile allows, without another click.
TEST_F(UploadPageTest, ASentRequestIsNeverClickedAgain) {
    // 240 looks of a sent request, then the answer. The wait continues without clicking again.
    std::deque<std::vector<Exchange>> looks(240, {submitRequest(Exchange::State::Sent)});  // a minute
    looks.push_back({submitRequest(Exchange::State::Answered, kAccepted)});
    browser.scriptNetwork(looks);
    EXPECT_EQ(publish(), 1);
    EXPECT_EQ(count("click .submit-btn-group-add"), 1);

    browser.clearCalls();
    browser.scriptNetwork({{submitRequest(Exchange::State::Sent)}});
    // Read before publish(), so the measured span includes the steps before the click as well as
    // the wait.
    const long long clicked = clock.now().count();
    EXPECT_EQ(publish(), 0);
    EXPECT_EQ(outcome.verdict, Verdict::Unknown);
    EXPECT_EQ(count("click .submit-btn-group-add"), 1);
    EXPECT_GE(clock.now().count() - clicked, 600000);  // the built-in ten minutes
    EXPECT_LT(clock.now().count() - clicked, 700000);
}

// Only the network's word that the click sent nothing allows a second click, ten seconds
// later by the clock; without that word there is none.
TEST_F(UploadPageTest, ASecondClickOnlyWhenTheFirstSentNothing) {
    // Records the time of each submit click; the second click makes the acceptance appear.
    std::vector<long long> clicks;
    browser.onCall = [&](const std::string& line) {
        if (line.rfind("click .submit-btn-group-add", 0) != 0) return;
        clicks.push_back(clock.now().count());
        if (clicks.size() == 2) browser.scriptNetwork({{submitRequest(Exchange::State::Answered, kAccepted)}});
    };
    browser.scriptNetwork({{}});
    EXPECT_EQ(publish(), 1);
    ASSERT_EQ(clicks.size(), 2u);
    // The second click comes ten to eleven seconds after the first, by the fake clock.
    EXPECT_GE(clicks[1] - clicks[0], 10000);
    EXPECT_LT(clicks[1] - clicks[0], 11000);

    browser.onCall = nullptr;
    browser.reset();
    browser.scriptText(".upload-status-intro", {"上传完成"});
    // Without a network record there is no word that nothing was sent. Only one click is made and
    // the verdict is Unknown.
    browser.scriptPageUrl({kUploadUrl});  // and no network record at all
    EXPECT_EQ(publish(), 0);
    EXPECT_EQ(outcome.verdict, Verdict::Unknown);
    EXPECT_EQ(count("click .submit-btn-group-add"), 1);
}

// Stop while the answer is awaited ends the wait at once; one more look decides what it can.
TEST_F(UploadPageTest, StopWhileTheAnswerIsAwaitedLeavesItUnknown) {
    // Stop is requested inside the click itself. The wait ends within a second and the result is
    // Unknown with the stopped reason.
    browser.scriptNetwork({{submitRequest(Exchange::State::Sent)}});
    long long clicked = -1;
    browser.onCall = [&](const std::string& line) {
        if (line.rfind("click .submit-btn-group-add", 0) != 0) return;
        clicked = clock.now().count();
        stop.request();
    };
    EXPECT_EQ(publish(), 0);
    EXPECT_EQ(outcome.verdict, Verdict::Unknown);
    EXPECT_EQ(failure, "stopped");
    EXPECT_LE(clock.now().count() - clicked, 1000);
}

// What the last look after Stop sees still counts.
TEST_F(UploadPageTest, StopAfterTheClickStillReadsTheAnswer) {
    // The answer is scripted at the click together with Stop, so the one last look still sees it
    // and the video counts as published.
    browser.scriptNetwork({{submitRequest(Exchange::State::Sent)}});
    browser.onCall = [&](const std::string& line) {
        if (line.rfind("click .submit-btn-group-add", 0) != 0) return;
        browser.scriptNetwork({{submitRequest(Exchange::State::Answered, kAccepted)}});
        stop.request();
    };
    EXPECT_EQ(publish(), 1);
}

TEST_F(UploadPageTest, StopBeforeTheClickSubmitsNothing) {
    // onSubmitting is called before the click with the landed address and the tab id. Requesting
    // Stop inside it prevents the click even though it returns true.
    onSubmitting = [&](const SubmittingFacts& facts) {
        EXPECT_EQ(facts.landedAddress, kUploadUrl);
        EXPECT_EQ(facts.tabId, "TAB1");
        stop.request();
        return true;
    };
    EXPECT_EQ(publish(), 0);
    EXPECT_EQ(count("click .submit-btn-group-add"), 0);
    EXPECT_EQ(failure, "stopped");
}

TEST_F(UploadPageTest, NothingIsClickedThatCouldNotBeWrittenDown) {
    // Returning false means the submission could not be written down, so no click is made and the
    // publication is NotPublished.
    onSubmitting = [](const SubmittingFacts&) { return false; };
    EXPECT_EQ(publish(), 0);
    EXPECT_EQ(outcome.verdict, Verdict::NotPublished);
    EXPECT_EQ(failure, "journal_failed");
    EXPECT_EQ(count("click .submit-btn-group-add"), 0);
}

// Nothing is done in a browser before the site says who is logged in there.
TEST_F(UploadPageTest, TheLoggedInAccountIsCheckedBeforeTheFirstStep) {
    // Each case gives the identity address an answer. The answer's mid is compared with the job's
    // siteId, and an empty siteId accepts any account. A different mid is the wrong account. A
    // logged-out answer is banned and unusable. No answer, or one that is not the site's JSON,
    // leaves the identity unknown. The fetch happens once, and a failure stops the run before any
    // upload.
    const std::string nav = "http://127.0.0.1:1/x/web-interface/nav";
    account.siteAddresses.identity = nav;
    struct Case {
        const char* name;
        std::optional<std::string> answer;
        std::string expected;  // the account file's site id
        std::string failure;
        bool unusable;
    } cases[] = {
        {"SameAccount", R"({"code":0,"data":{"isLogin":true,"mid":10001,"uname":"甲"}})", "10001", "", false},
        {"FirstPublication", R"({"code":0,"data":{"isLogin":true,"mid":10001,"uname":"甲"}})", "", "", false},
        {"AnotherAccount", R"({"code":0,"data":{"isLogin":true,"mid":20002,"uname":"乙"}})", "10001", "wrong_account", false},
        {"LoggedOut", R"({"code":-101,"message":"账号未登录","data":{"isLogin":false}})", "10001", "banned", true},
        {"NoAnswer", std::nullopt, "10001", "identity_unknown", false},
        {"NotTheSitesAnswer", "<html>502</html>", "10001", "identity_unknown", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser.clearCalls();
        browser.scriptFetch(nav, c.answer);
        adjust = [&](UploadJob& job) { job.siteId = c.expected; };
        publish();
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(outcome.accountUnusable, c.unusable);
        EXPECT_EQ(outcome.published(), c.failure.empty());
        EXPECT_EQ(count("fetch " + nav), 1);
        if (!c.failure.empty()) EXPECT_EQ(count("upload"), 0);
        // The identity seen is passed on as the outcome's siteId, even when the job had none.
        if (c.failure.empty()) EXPECT_EQ(outcome.siteId, "10001");
    }
}

TEST_F(UploadPageTest, ABrowserGoneWhileUploadingEndsThePublication) {
    browser.scriptText(".upload-status-intro", {""});
    // The first poll sees 37%. Then status, percentage and address are all empty and the browser
    // is not connected, which ends the run as browser_gone after one progress title.
    browser.scriptText(".item-status-percentage", {"37%", ""});
    browser.scriptPageUrl({""});
    browser.scriptConnected(0);
    EXPECT_EQ(publish(), 0);
    EXPECT_EQ(failure, "browser_gone");
    EXPECT_EQ(count("title 进度"), 1);
    EXPECT_EQ(count("click .submit-btn-group-add"), 0);
}

TEST_F(UploadPageTest, StopEndsThePublicationAtTheNextWait) {
    browser.scriptText(".upload-status-intro", {"上传中"});
    int polls = 0;
    // Stop is requested at the third progress title. It takes effect at the next wait, so no
    // fourth poll and no click follow.
    account.onTitle = [&](const std::string& title) {
        if (title.rfind("进度", 0) == 0 && ++polls == 3) stop.request();
    };
    EXPECT_EQ(publish(), 0);
    EXPECT_EQ(count("title 进度"), 3);
    EXPECT_EQ(count("click .submit-btn-group-add"), 0);
}

}  // namespace
}  // namespace clipmill::testing
