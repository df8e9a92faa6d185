/*
 * Drives a practice copy of the upload page in a headless browser through CdpAutomation, as a
 * person would, and checks both what the page shows and the JSON lines the practice site writes to
 * record.jsonl. Each test first calls open, which creates the site, the automation and the
 * browser, and usually then handOverVideo, because the form's fields appear only once a file is
 * taken. The helpers read, count and click elements by CSS selector and position. Knobs set on the
 * site decide upload and answer timings, overlays and failures. submitLines and onlySubmission
 * read back what the site recorded of each submit.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/cdp/cdp_automation.h"
#include "catalogue/category_lists.h"
#include "catalogue/category_refresh.h"
#include "fixtures/browser_test_support.h"
#include "fixtures/held_clipboard.h"
#include "fixtures/poll_until.h"
#include "fixtures/temp_dir.h"
#include "settings/control_table.h"
#include "support/gbk.h"

// The practice site's copy of the upload page the site serves today, driven as a person
// would drive it, and what the site recorded of the submission.

namespace clipmill::testing {
namespace {

using namespace std::chrono_literals;

// Key codes handed to form_press_special_key: 13 for Enter and 8 for Backspace.
constexpr int kEnter = 13;
constexpr int kBackspace = 8;
// These selectors find elements by the page's placeholder text and class names, so any change to
// the page's wording or markup breaks them.
const char* const kTitle = R"(input[placeholder="请输入稿件标题"])";
const char* const kTagInput = R"(#tag-container input[placeholder="按回车键Enter创建标签"])";
const char* const kChip = "#tag-container .tag-pre-wrp .label-item-v2-container";
const char* const kZoneNow = ".video-human-type .select-item-cont";
const char* const kSubmit = ".submit-container span.submit-add";

// Shares one temp dir per test. The site, automation, page and handle are all set by open, so
// every test must call it before anything else.
class TodayPage : public ::testing::Test {
protected:
    // Opens today's page with the knobs ("notice=1&...") and hands it a video.
    void open(const std::string& knobs) {
        // The site writes record.jsonl inside the temp dir, which is the file that submitLines
        // later reads.
        site = std::make_unique<PracticeSite>(dir.str() + "/record.jsonl");
        site->setKnobs(knobs);
        automation = std::make_unique<cdp::CdpAutomation>(
            cdp::CdpAutomation::Options{dir.str() + "/huancun", cdp::BrowserMode::Headless});
        // Global init must report 1 before a browser can be started.
        ASSERT_EQ(automation->form_global_init("", nullptr), 1);
        page = site->url("/platform/upload/video/frame");
        // A handle above zero means the browser started, and TearDown relies on that to decide
        // whether to close it.
        handle = automation->form_browser_start(page, {dir.str() + "/huancun/Norvane1", "", ""});
        ASSERT_GT(handle, 0) << automation->lastError();
        // Waits up to 15000 ms for this text, which the upload footer carries even before a file
        // is given (see the footer check in the first test).
        ASSERT_EQ(automation->form_page_wait_loaded(handle, "不需等待上传完成", 15000), 1);
    }
    void handOverVideo(const std::string& name) {
        // Writes a 30000-byte file. Its name becomes the upload task's title and, without ".mp4",
        // the form's default title: "第二集.mp4" gives "第二集".
        auto video = dir.write("素材/" + name, std::string(30000, 'v'));
        ASSERT_EQ(automation->form_upload_file(handle, BrowserAutomation::kVideoChooser, video.string()), 1);
        // The title input exists only after the page takes a file, so a count of 1 marks the form
        // as ready.
        ASSERT_TRUE(pollUntil([&] { return count(kTitle) == 1; }, 5s));
    }
    void TearDown() override {
        // Closes only when open got a handle, so a test stopped before the browser started closes
        // nothing.
        if (automation && handle > 0) automation->form_close_browser(handle);
    }

    int count(const std::string& selector) { return automation->form_dom_count(handle, selector); }
    std::string text(const std::string& selector, int position = 0) {
        return automation->form_dom_gettext(handle, selector, position);
    }
    void click(const std::string& selector, int position = 0) {
        ASSERT_EQ(automation->form_dom_click(handle, selector, position), 1) << selector << " #" << position;
    }
    // Polls until the element's text is `expected`; the last text read.
    std::string waitForText(const std::string& selector, const std::string& expected, std::chrono::milliseconds timeout = 3s) {
        std::string value;
        pollUntil([&] { return (value = text(selector)) == expected; }, timeout);
        return value;
    }
    std::vector<std::string> chips() {
        std::vector<std::string> texts;
        // Positions run from 1 to the chip count, and each text is read from the chip's content
        // child. With three chips it reads positions 1, 2 and 3.
        for (int i = 1; i <= count(kChip); ++i) texts.push_back(text(kChip + std::string(" .label-item-v2-content"), i));
        return texts;
    }
    void chooseStatement(int position) {
        // Opens the list first, because a click on an option in a closed list returns 0 (checked
        // in the first test).
        click(".statement-main input.bcc-select-input-inner");
        click(".statement-main li.bcc-option", position);
    }
    void chooseZone(const std::string& name) {
        click(".video-human-type .select-controller");
        // Picks the item by its title attribute, then asserts that the zone shown now matches.
        click(R"(.video-human-type .drop-list-v2-item[title=")" + name + R"("])");
        ASSERT_EQ(text(kZoneNow), name);
    }
    void coverFromFrame(int n) {
        // Clicks the existing cover image if there is one and the empty slot otherwise, so the
        // helper can be called again after a cover is already set.
        click(count(".cover-module-main .cover-img") ? ".cover-module-main .cover-img" : ".cover-module-main .cover-empty");
        // The editor must offer exactly 8 frames before one is picked.
        ASSERT_TRUE(pollUntil([&] { return count(".cover-editor .frame-item") == 8; }, 5s));
        click(".cover-editor .frame-item", n);
        click(".cover-editor-button .button.submit");
        ASSERT_TRUE(pollUntil([&] { return count(".cover-editor") == 0; }, 3s));
    }
    std::vector<std::string> submitLines() {
        std::vector<std::string> lines;
        std::istringstream record(dir.read("record.jsonl"));
        for (std::string line; std::getline(record, line);)
            if (line.starts_with(R"({"event":"submit")")) lines.push_back(line);
        return lines;
    }
    // The fields of the only submit the site recorded.
    rapidjson::Document onlySubmission() {
        rapidjson::Document line;
        const auto lines = submitLines();
        EXPECT_EQ(lines.size(), 1u);
        if (lines.size() != 1) return line;
        line.Parse(lines[0].c_str());
        EXPECT_FALSE(line.HasParseError()) << lines[0];
        return line;
    }
    void expectSuccessInPlace() {
        EXPECT_EQ(waitForText(".step-des p", "稿件投递成功", 10s), "稿件投递成功");
        EXPECT_EQ(text(".step-des button"), "再投一个");
        EXPECT_EQ(count(kSubmit), 0);
        // The answer is shown in place: the URL stays the page opened and the submit button is
        // gone.
        EXPECT_EQ(automation->form_get_page_url(handle), page);
    }

    TempDir dir;
    std::unique_ptr<PracticeSite> site;
    std::unique_ptr<cdp::CdpAutomation> automation;
    std::string page;
    int handle = 0;
};

// Returns placeholder text instead of throwing, so a failing EXPECT_EQ shows what was wrong. A
// JSON null comes back as "null", which the missing-fields test expects for an unset source.
std::string member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject() || !object.HasMember(name)) return "<missing " + std::string(name) + ">";
    const auto& value = object[name];
    return value.IsString() ? value.GetString() : value.IsNull() ? "null" : "<not a string>";
}

// Anything that is not an array yields an empty vector.
std::vector<std::string> strings(const rapidjson::Value& array) {
    std::vector<std::string> out;
    if (array.IsArray())
        for (const auto& item : array.GetArray()) out.push_back(item.IsString() ? item.GetString() : "<not a string>");
    return out;
}

// Every step of the page, from the notices over it to the answer shown in place, and the
// record holds each field as it was set.
TEST_F(TodayPage, AFullSubmissionIsRecordedWithEveryField) {
    // upload-ms=800 keeps the upload in "上传中..." long enough to read, and submit-answer-ms=1500
    // keeps "提交中..." visible. notice and restore-banner put the two overlays over the form.
    open("upload-ms=800&submit-answer-ms=1500&notice=1&restore-banner=1");
    // Over the form after load: a notice and the banner of a form left unsent.
    EXPECT_EQ(text(".notice-dialog .confirm"), "知道了");
    click(".notice-dialog .confirm");
    EXPECT_EQ(count(".notice-mask"), 0);
    EXPECT_NE(text(".restore-banner").find("本地浏览器存在1个未提交的视频"), std::string::npos);
    EXPECT_EQ(text(".restore-banner .restore-continue"), "继续编辑");
    // Discards the unsent form rather than continuing it, so the fields start from the page's
    // defaults.
    click(".restore-banner .restore-discard");
    EXPECT_EQ(count(".restore-banner"), 0);
    // Before a file: only the entrance, and the footer that already says "上传完成".
    EXPECT_EQ(count(R"(micro-app-body#video-up > #video-up-app .video-entrance .bcc-upload-wrapper input[type=file][accept^=".mp4,"])"), 1);
    EXPECT_EQ(count(kTitle), 0);
    EXPECT_EQ(text(".upload-footer"), "信息填完后，就可投稿！不需等待上传完成哦~");

    handOverVideo("第二集.mp4");
    EXPECT_EQ(text(".upload-queue .task .task-title-text"), "第二集.mp4");
    EXPECT_EQ(text(".upload-queue .task .task-status .text"), "上传中...");
    EXPECT_EQ(waitForText(".upload-queue .task .task-status .text", "上传完成", 5s), "上传完成");
    EXPECT_EQ(count(".upload-queue .task .task-status.task-status-success"), 1);
    EXPECT_EQ(text(".upload-queue .task .task-percent"), "100%");

    EXPECT_EQ(count(std::string(kTitle) + R"([maxlength="80"].input-val)"), 1);
    EXPECT_EQ(text(kTitle), "第二集");
    // Clears the title filled in from the file name, so the typed title replaces "第二集" instead of
    // being added to it.
    automation->form_dom_setvalue(handle, kTitle, "", 0);
    automation->form_dom_input(handle, kTitle, "今天的标题", 0);

    const std::vector<std::string> statements = {"内容无需标注", "含AI生成内容", "含虚构演绎内容", "内容含营销信息",
                                                 "个人观点，仅供参考", "内容为转载", "内容为自制：未经作者允许，禁止转载"};
    ASSERT_EQ(count(".statement-main ul.bcc-select-option-list li.bcc-option"), 7);
    EXPECT_EQ(automation->form_dom_click(handle, ".statement-main li.bcc-option", 6), 0) << "a closed list has no height";
    click(".statement-main input.bcc-select-input-inner");
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(text(".statement-main li.bcc-option", i), statements[i - 1]);
    // Positions count from 1, so position 6 is statements[5], "内容为转载", the repost statement that
    // brings up the source input.
    click(".statement-main li.bcc-option", 6);
    EXPECT_EQ(text(".statement-main input.bcc-select-input-inner"), "内容为转载");
    automation->form_dom_input(handle, R"(input[placeholder^="转载视频请注明来源"])", "https://example.org/v/1", 0);

    // The page offers 30 zones and starts on "生活兴趣".
    EXPECT_EQ(count(".video-human-type .drop-list-v2-item p.item-cont-main"), 30);
    EXPECT_EQ(text(kZoneNow), "生活兴趣");
    chooseZone("美食");
    EXPECT_EQ(text(".video-human-type .drop-list-v2-item-selected"), "美食");

    EXPECT_EQ(chips(), (std::vector<std::string>{"日常", "生活记录", "随手拍"}));
    // Removes chip 1, "日常". With two chips left, the page says 8 more may be added, so the limit
    // is ten.
    click(kChip + std::string(" .close"), 1);
    EXPECT_EQ(text("#tag-container .tag-last-wrp"), "还可以添加8个标签");
    automation->form_dom_input(handle, kTagInput, "自制", 0);
    // Enter creates the tag. The site first shows a checking message, and the two polls require it
    // to appear within 1 s and then go within 3 s.
    automation->form_press_special_key(handle, kEnter);
    EXPECT_TRUE(pollUntil([&] { return text("#tag-container").find("标签正在请求校验中") != std::string::npos; }, 1s));
    EXPECT_TRUE(pollUntil([&] { return text("#tag-container").find("标签正在请求校验中") == std::string::npos; }, 3s));
    // Hot tag 3 is "教程", which is added after "自制".
    click(".hot-tag-container .hot-tag-item", 3);
    EXPECT_EQ(chips(), (std::vector<std::string>{"生活记录", "随手拍", "自制", "教程"}));

    click(".cover-module-main .cover-empty");
    ASSERT_EQ(count(".cover-editor #editor_16_9"), 1);
    EXPECT_EQ(count(".cover-editor #editor_4_3"), 1);
    EXPECT_EQ(count(".cover-editor .sync.ratio_4_3 input[type=checkbox]"), 1);
    auto cover = dir.write("封面.png", std::string(5000, 'p'));
    // The cover goes through the cover chooser, and the 4:3 editor then shows the file's name.
    ASSERT_EQ(automation->form_upload_file(handle, BrowserAutomation::kCoverChooser, cover.string()), 1);
    EXPECT_EQ(waitForText("#editor_4_3", "封面.png"), "封面.png");
    EXPECT_EQ(text(".cover-editor-button .button.submit"), "完成");
    click(".cover-editor-button .button.submit");
    EXPECT_TRUE(pollUntil([&] { return count(".cover-module-main .cover-img") == 1 && count(".cover-editor") == 0; }, 3s));

    automation->form_dom_input(handle, R"([editor_id="desc_at_editor"] .ql-editor)", "简介一行", 0);

    // Turns on scheduling, then picks the second enabled item of the time panel's last column. The
    // schedule string is built from what the pickers show, to compare with the record.
    click(".time-container .switch-container");
    EXPECT_EQ(count(".time-container .switch-container.switch-container-active"), 1);
    click(".date-picker-timer");
    click(".time-picker-panel-select-wrp:last-child .time-picker-panel-select-item:not(.time-select-disabled)", 2);
    const std::string schedule = text(".date-picker-date .date-show") + " " + text(".date-picker-timer .date-show");

    click(R"(.collection-main input[placeholder="请选择合集"])");
    click(".collection-main li.bcc-option", 2);

    // Network recording must start before the click, or the submit POST would not be among the
    // exchanges.
    ASSERT_EQ(automation->form_network_record(handle), 1);
    click(kSubmit);
    EXPECT_EQ(waitForText(kSubmit, "提交中..."), "提交中...");
    EXPECT_EQ(count(".submit-add.btn-loading"), 1);
    expectSuccessInPlace();
    bool answered = false;
    // Passes if any recorded exchange is the answered POST to the add endpoint.
    for (const auto& e : automation->form_network_exchanges(handle))
        answered |= e.method == "POST" && e.url == site->url("/x/vu/web/add/v3?csrf=pr4c71ce") &&
                    e.state == BrowserAutomation::NetworkExchange::State::Answered;
    EXPECT_TRUE(answered);

    const auto line = onlySubmission();
    ASSERT_TRUE(line.IsObject() && line.HasMember("fields"));
    const auto& fields = line["fields"];
    EXPECT_EQ(member(fields, "title"), "今天的标题");
    EXPECT_EQ(member(fields["video"], "name"), "第二集.mp4");
    EXPECT_EQ(member(fields, "statement"), "内容为转载");
    EXPECT_EQ(member(fields, "source"), "https://example.org/v/1");
    EXPECT_EQ(member(fields, "zone"), "美食");
    EXPECT_EQ(strings(fields["tags"]), (std::vector<std::string>{"生活记录", "随手拍", "自制", "教程"}));
    EXPECT_EQ(member(fields, "coverSource"), "editor image");
    EXPECT_EQ(member(fields["cover"], "name"), "封面.png");
    EXPECT_EQ(member(fields, "description"), "简介一行");
    EXPECT_EQ(member(fields, "schedule"), schedule);
    // Only the length is compared, since the date depends on when the test runs: a date and
    // hours:minutes make 16 characters.
    EXPECT_EQ(schedule.size(), std::string("2026-12-13 12:35").size()) << schedule;
    EXPECT_EQ(member(fields, "collection"), "旅行记录");
    // The site also records the cover upload, with the 5000 bytes written above.
    EXPECT_NE(dir.read("record.jsonl").find(R"({"event":"upload","kind":"cover","name":"封面.png","size":5000})"),
              std::string::npos);
}

// A missing cover, statement or repost source is told in a toast and nothing is sent;
// once the form is complete the submit goes through.
TEST_F(TodayPage, MissingFieldsGiveAToastAndSendNothing) {
    // upload-ms=0 lets the upload finish at once.
    open("upload-ms=0");
    handOverVideo("缺项.mp4");
    struct Step {
        std::function<void()> before;
        const char* toast;
    };
    // Each step fills in one missing field and submits again, and the toast names the next field
    // still missing: no cover, then no statement, then, after the repost statement, no source.
    const Step steps[] = {
        {[] {}, "请先上传封面"},
        {[&] { coverFromFrame(3); }, "请选择创作声明"},
        {[&] { chooseStatement(6); }, "请填写转载来源"},
    };
    for (const Step& step : steps) {
        step.before();
        click(kSubmit);
        EXPECT_EQ(waitForText(".bcc-message", step.toast), step.toast);
        // Waits for the toast to go, so the next step's waitForText does not read the previous
        // toast.
        EXPECT_TRUE(pollUntil([&] { return count(".bcc-message") == 0; }, 5s));
        EXPECT_TRUE(submitLines().empty()) << step.toast;
    }
    // Statement 1 needs no source, so the source input disappears and the record holds null.
    chooseStatement(1);
    EXPECT_EQ(count(".repost-source input"), 0);
    click(kSubmit);
    expectSuccessInPlace();
    const auto line = onlySubmission();
    ASSERT_TRUE(line.IsObject() && line.HasMember("fields"));
    EXPECT_EQ(member(line["fields"], "statement"), "内容无需标注");
    EXPECT_EQ(member(line["fields"], "source"), "null");
    EXPECT_EQ(member(line["fields"], "coverSource"), "frame 3");
    EXPECT_EQ(member(line["fields"], "zone"), "生活兴趣");
    EXPECT_EQ(strings(line["fields"]["tags"]), (std::vector<std::string>{"日常", "生活记录", "随手拍"}));
}

// The submit request answers as the site's knobs say: a refusal and a lost answer leave the
// form in place with a toast; a second click while the request runs submits a second time,
// as on the site.
TEST_F(TodayPage, TheSubmitAnswersInPlaceAsTheKnobsSay) {
    open("upload-ms=0");
    handOverVideo("回答.mp4");
    coverFromFrame(1);
    chooseStatement(1);
    struct Case {
        const char* knobs;
        const char* toast;
    };
    // Refusal code 21104 is shown as "标题过长". A lost answer is shown as "网络错误" even though the site
    // did record the submit.
    const Case cases[] = {{"refuse-code=21104", "标题过长"}, {"refuse-code=0&answer-lost=1", "网络错误"}};
    std::size_t sent = 0;
    for (const Case& c : cases) {
        site->setKnobs(c.knobs);
        click(kSubmit);
        EXPECT_EQ(waitForText(".bcc-message", c.toast, 5s), c.toast) << c.knobs;
        EXPECT_EQ(text(kSubmit), "立即投稿") << c.knobs;
        EXPECT_EQ(count(".submit-add.btn-loading"), 0) << c.knobs;
        // The site records every submit, refused or unanswered, so the count grows by one per
        // case.
        EXPECT_EQ(submitLines().size(), ++sent) << c.knobs;
        EXPECT_TRUE(pollUntil([&] { return count(".bcc-message") == 0; }, 5s));
    }
    // The slow answer keeps the button in "提交中..." long enough for the second click to land while
    // the request runs.
    site->setKnobs("answer-lost=0&submit-answer-ms=1500");
    click(kSubmit);
    EXPECT_EQ(waitForText(kSubmit, "提交中..."), "提交中...");
    click(kSubmit);
    expectSuccessInPlace();
    EXPECT_TRUE(pollUntil([&] { return submitLines().size() == sent + 2; }, 5s)) << submitLines().size();
}

// Backspace in the empty tag input deletes the page's last chip; the input takes 20
// characters and the list ten tags.
TEST_F(TodayPage, BackspaceDeletesTheLastChipAndTheTagLimitsHold) {
    open("upload-ms=0");
    handOverVideo("标签.mp4");
    // With "ab" typed, Backspace only edits the text and the three chips stay.
    automation->form_dom_input(handle, kTagInput, "ab", 0);
    automation->form_press_special_key(handle, kBackspace);
    EXPECT_EQ(text(kTagInput), "a");
    EXPECT_EQ(chips().size(), 3u);
    // The first press removes "a". The second, on an empty input, removes the last chip, "随手拍".
    automation->form_press_special_key(handle, kBackspace);
    automation->form_press_special_key(handle, kBackspace);
    EXPECT_EQ(chips(), (std::vector<std::string>{"日常", "生活记录"}));

    // 22 characters are typed and the input keeps the first 20.
    automation->form_dom_input(handle, kTagInput, "一二三四五六七八九十一二三四五六七八九十多出", 0);
    EXPECT_EQ(text(kTagInput), "一二三四五六七八九十一二三四五六七八九十");
    automation->form_press_special_key(handle, kEnter);
    // With 3 chips present, only seven of the eight added tags fit. The eighth brings the ten-tag
    // toast, so the last chip is "标签7".
    for (int n = 1; n <= 8; ++n) {
        automation->form_dom_input(handle, kTagInput, "标签" + std::to_string(n), 0);
        automation->form_press_special_key(handle, kEnter);
    }
    EXPECT_EQ(chips().size(), 10u);
    EXPECT_EQ(chips()[2], "一二三四五六七八九十一二三四五六七八九十");
    EXPECT_EQ(text("#tag-container .tag-last-wrp"), "还可以添加0个标签");
    EXPECT_EQ(waitForText(".bcc-message", "最多可添加10个标签"), "最多可添加10个标签");
    EXPECT_EQ(chips().back(), "标签7");
}

// With the knob the page picks another zone by itself once after the cover is set; a zone
// set again stays. A captcha panel answers the first submit and nothing is sent then.
TEST_F(TodayPage, TheZoneKnobChangesTheZoneOnceAndTheCaptchaHoldsTheFirstSubmit) {
    // zone-drift makes the page switch to "动物" once after a cover is set. verification-ms shows a
    // captcha panel on the first submit.
    open("upload-ms=0&zone-drift=动物&verification-ms=1500");
    handOverVideo("分区.mp4");
    chooseZone("美食");
    coverFromFrame(2);
    EXPECT_EQ(waitForText(kZoneNow, "动物"), "动物");
    EXPECT_EQ(text(".video-human-type .drop-list-v2-item-selected"), "动物");
    chooseZone("美食");
    coverFromFrame(5);
    // Gives the page time to drift again; the zone chosen the second time must stay.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(text(kZoneNow), "美食");

    chooseStatement(7);
    click(kSubmit);
    // While the captcha panel is up, nothing is recorded. After it goes, the second click submits.
    EXPECT_TRUE(pollUntil([&] { return count(".geetest_panel .geetest_panel_box .geetest_box") == 1; }, 2s));
    EXPECT_TRUE(submitLines().empty());
    EXPECT_TRUE(pollUntil([&] { return count(".geetest_panel") == 0; }, 5s));
    click(kSubmit);
    expectSuccessInPlace();
    const auto line = onlySubmission();
    ASSERT_TRUE(line.IsObject() && line.HasMember("fields"));
    EXPECT_EQ(member(line["fields"], "zone"), "美食");
    EXPECT_EQ(member(line["fields"], "coverSource"), "frame 5");
    EXPECT_EQ(member(line["fields"], "statement"), "内容为自制：未经作者允许，禁止转载");
}

// "刷新分类" on today's page reads its flat zone list by name into the zone list and the
// category file, keeps the zone the user had chosen, and leaves the page's own choice and
// the list closed as it found them.
TEST_F(TodayPage, TheZoneRefreshReadsTheFlatListIntoTheWindowAndTheCategoryFile) {
    open("upload-ms=0");
    handOverVideo("分区.mp4");
    // The category file is GBK with one "++name++" line per zone and CRLF endings. Two zones fill
    // the window's list before the refresh.
    dir.write("prog/data/page.ini", "[page]\r\nlayout=current\r\n");
    dir.write("prog/data/fenlei.txt", utf8ToGbk("++vlog++\r\n++知识++\r\n"));
    WindowState window(controlTable());
    fillCategoryLists(window, dir.path() / "prog");
    ASSERT_EQ(window.items(kZoneList).size(), 2u);
    HeldClipboard clipboard;
    // A sentinel text proves that the refresh leaves the clipboard untouched.
    clipboard.setText("untouched");
    StopSignal stop;
    SystemClock clock;
    Waiter waiter(clock, stop);
    PageProfileSource profiles(dir.path() / "prog/data/page.ini");

    CategoryRefreshServices services{*automation, window, clipboard, dir.path() / "prog", {}, &profiles};
    ASSERT_EQ(refreshCategories(services, handle, waiter), RefreshOutcome::ReadFromPage);

    const std::vector<std::string> pageOrder = {
        "影视", "娱乐", "音乐", "舞蹈", "动画", "绘画", "鬼畜", "游戏", "资讯", "知识",
        "人工智能", "科技数码", "汽车", "时尚美妆", "家装房产", "户外潮流", "健身", "体育运动", "手工", "美食",
        "小剧场", "旅游出行", "三农", "动物", "亲子", "健康", "情感", "vlog", "生活兴趣", "生活经验"};
    std::vector<std::string> shown;
    std::string file;
    for (const DropDownItem& item : window.items(kZoneList)) shown.push_back(item.text);
    // The rewritten file holds every zone in the page's order, each wrapped in "++" and ending in
    // CRLF, then encoded to GBK.
    for (const std::string& zone : pageOrder) file += "++" + zone + "++\r\n";
    EXPECT_EQ(shown, pageOrder);
    // Index 27 is the position of "vlog" in the page's order, counted from 0, so the chosen zone
    // is kept by name.
    EXPECT_EQ(window.index(kZoneList), 27) << "vlog stays chosen";
    EXPECT_TRUE(window.items(kSubZoneList).empty());
    EXPECT_FALSE(window.enabled(kSubZoneList));
    EXPECT_EQ(dir.read("prog/data/fenlei.txt"), utf8ToGbk(file));
    EXPECT_EQ(clipboard.text(), "untouched");
    // The drop list is closed again, and the page's own zone is still "生活兴趣".
    EXPECT_EQ(count(".drop-list-v2.open"), 0);
    EXPECT_EQ(text(kZoneNow), "生活兴趣");
}

}  // namespace
}  // namespace clipmill::testing
