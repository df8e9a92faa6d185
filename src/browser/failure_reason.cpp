/*
 * Each function here builds a FailureReason: a fixed reason word and a short text for the user,
 * and some fold their arguments into the text. siteRefusal sorts the site's answer code into one
 * of two words using tooFrequentCode. failureText goes the other way and gives back a word's text
 * without details. It first compares the word with the reasons these builders make when given no
 * details, then uses fixed texts for the words whose text always carries details, and otherwise
 * returns the word itself.
 */
#include "browser/failure_reason.h"

namespace clipmill {

FailureReason stoppedFailure() { return {kFailStopped, "已停止"}; }

FailureReason givenUpFailure(int seconds) {
    // A count of zero or less gives the text without a number; 90 seconds puts "90" into the text.
    return {kFailGivenUp, seconds > 0 ? "超过" + std::to_string(seconds) + "秒，已放弃" : "已放弃"};
}

FailureReason bannedFailure() { return {kFailBanned, "账号被封禁或未登录"}; }

FailureReason browserGoneFailure() { return {kFailBrowserGone, "浏览器无响应"}; }

FailureReason uploadStalledFailure(const std::string& percentage) {
    std::string shown = percentage;
    // A trailing percent sign is dropped so the text does not show it twice: "37%" becomes "37"
    // and then "37%" again in the text. A lone "%" becomes empty and gives the no-progress text.
    if (!shown.empty() && shown.back() == '%') shown.pop_back();
    return {kFailUploadStalled, shown.empty() ? "上传没有进度" : "上传停在" + shown + "%"};
}

FailureReason submitRefusedFailure() { return {kFailSubmitRefused, "提交未被网站接受"}; }

FailureReason elementMissingFailure(const std::string& role, const std::string& selector) {
    return {kFailElementMissing, "找不到页面元素：" + role + "（" + selector + "）"};
}

FailureReason tooFrequentFailure() { return {kFailTooFrequent, "投稿过于频繁，本账号暂停"}; }

FailureReason verificationFailure() { return {kFailVerification, "需要人工验证"}; }

FailureReason noVideoFailure() { return {kFailNoVideo, "视频文件不存在"}; }

bool tooFrequentCode(int code) { return code == 21566 || code == 137022 || code == 601 || code == 406; }

FailureReason siteRefusal(int code, const std::string& message) {
    // An empty message falls back to generic refusal words; the code is appended either way.
    const std::string words = message.empty() ? std::string("网站拒绝了投稿") : message;
    const std::string text = words + "（代码" + std::to_string(code) + "）";
    // The codes listed in tooFrequentCode end the account's turn, but the text still keeps the
    // site's words and code.
    if (tooFrequentCode(code)) return {kFailTooFrequent, text};
    return {kFailSiteRefused, text};
}

FailureReason answerUnseenFailure() { return {kFailAnswerUnseen, "已提交，未见网站答复，结果待核实"}; }

FailureReason notFoundFailure() { return {kFailNotFound, "网站的稿件列表中没有此视频"}; }

FailureReason wrongAccountFailure(const std::string& expected, const std::string& found) {
    return {kFailWrongAccount, "浏览器登录的不是本账号（应为" + expected + "，实为" + found + "）"};
}

FailureReason identityUnknownFailure() { return {kFailIdentityUnknown, "无法确认浏览器登录的账号"}; }

FailureReason journalFailure() { return {kFailJournal, "发布记录无法写入，未提交"}; }

FailureReason uploadFailedFailure(const std::string& shown) { return {kFailUploadFailed, "上传失败：" + shown}; }

FailureReason optionMissingFailure(const std::string& what, const std::string& name) {
    return {kFailOptionMissing, "页面没有此" + what + "：" + name};
}

FailureReason formMismatchFailure(const std::string& field, const std::string& shown, const std::string& meant) {
    return {kFailFormMismatch, field + "与要求不符：页面为「" + shown + "」，应为「" + meant + "」"};
}

FailureReason scheduleFullFailure() { return {kFailScheduleFull, "定时发布已排到15天后，本账号暂停"}; }

std::string failureText(const std::string& word) {
    // givenUpFailure(0) and uploadStalledFailure("") are built with empty details so that their
    // texts carry no numbers.
    for (const FailureReason& reason :
         {stoppedFailure(), givenUpFailure(0), bannedFailure(), browserGoneFailure(), uploadStalledFailure(""),
          submitRefusedFailure(), tooFrequentFailure(), verificationFailure(), noVideoFailure(), answerUnseenFailure(),
          notFoundFailure(), identityUnknownFailure(), journalFailure(), scheduleFullFailure()}) {
        if (reason.word == word) return reason.text;
    }
    // These words have no builder above that can give a text free of details, so their bare texts
    // are fixed here.
    if (word == kFailElementMissing) return "找不到页面元素";
    if (word == kFailSiteRefused) return "网站拒绝了投稿";
    if (word == kFailWrongAccount) return "浏览器登录的不是本账号";
    if (word == kFailUserNotPublished) return "手动确认：未发布";
    if (word == kFailUploadFailed) return "上传失败";
    if (word == kFailOptionMissing) return "页面没有此选项";
    if (word == kFailFormMismatch) return "表单与要求不符";
    return word;
}

}  // namespace clipmill
