/*
 * Builds the "classic" upload layout: a static table of named steps, each a function that drives
 * one part of the upload form through PageWork, followed by a ConfirmedSubmit that counts leaving
 * the page's address as proof. Steps act through roles that the profile maps to selectors and
 * positions. Each step returns false as soon as a wait returns false, which skips the rest of that
 * step. An element that is not found is written down through check or missed rather than ending
 * the step. The description step is listed with a condition that holds only when the job has a
 * description.
 */
#include "browser/classic_layout.h"

#include <algorithm>

#include "browser/confirmed_submit.h"
#include "browser/form_steps.h"
#include "browser/interrupt.h"
#include "support/web_address.h"

namespace clipmill {

namespace {

// Key code sent through form_press_special_key to commit each typed tag.
constexpr int kEnterKey = 13;
// Caps how many times the image is handed over again while the cover hint still shows, before the
// system cover is used.
constexpr int kMostCoverRetries = 10;
constexpr int kMostCoverLoadingSeconds = 16;

// Roles: video (the page's file inputs).
bool uploadVideoFile(PageWork& work) {
    work.title("开始上传");
    work.handOver(BrowserAutomation::kVideoChooser, work.job().video, role::kVideo);
    return work.wait(1000);
}

// Roles: originality, self_made, repost, source.
bool setOriginality(PageWork& work) {
    if (work.job().originality == Originality::SelfMade) {
        work.click(role::kOriginality, work.position(role::kSelfMade));
        return true;
    }
    auto& browser = work.automation();
    const SelectorMatch source = work.resolve(role::kSource);
    // The source inputs are counted before the repost click so that the input the click adds can
    // be told apart from the ones already there.
    const int before = work.count(source);
    work.click(role::kOriginality, work.position(role::kRepost));
    if (!work.wait(1000)) return false;
    // The source field is the text input the repost choice added, after those before it.
    int at = work.position(role::kSource);
    // Without a configured position, the new input is taken to follow the old ones: with 2 inputs
    // before the click, position 3 is filled. If the count did not grow, the miss is recorded and
    // the step still succeeds.
    if (!work.profile().positionGiven(role::kSource)) {
        if (browser.form_dom_count(work.handle(), source.selector) <= before) {
            work.missed(role::kSource, source.named, before + 1, "input");
            return true;
        }
        at = before + 1;
    }
    work.check(browser.form_dom_input(work.handle(), source.selector, work.job().repostSource, at), role::kSource,
               source, at, "input");
    return true;
}

// Roles: zone_opener, zone, zone_offset, sub_zone, sub_zone_offset.
bool setCategory(PageWork& work) {
    work.title("设置分类");
    work.click(role::kZoneOpener, work.position(role::kZoneOpener));
    if (!work.wait(1000)) return false;
    // The job's index is shifted by the profile's offset, so zoneIndex 3 with an offset of 2
    // clicks position 5.
    work.click(role::kZone, work.job().zoneIndex + work.position(role::kZoneOffset));
    if (!work.wait(2000)) return false;
    work.click(role::kSubZone, work.job().subZoneIndex + work.position(role::kSubZoneOffset));
    return work.wait(1000);
}

bool clickRecommendedTags(PageWork& work, int count) {
    for (int i = 1; i <= count; ++i) {
        work.click(role::kRecommendedTag, i);
        if (!work.waitRandom(600, 1100)) return false;
    }
    return true;
}

// Roles: tag_input, recommended_tag.
bool writeTags(PageWork& work) {
    work.title("写标签");
    auto& browser = work.automation();
    const SelectorMatch input = work.resolve(role::kTagInput);
    // The tag input gets the cursor before typing, and that result is checked like any other
    // input.
    work.check(browser.form_dom_get_cursor(work.handle(), input.selector), role::kTagInput, input, 0, "input");
    for (const std::string& tag : work.job().typedTags) {
        work.check(browser.form_word_input(work.handle(), input.selector, tag), role::kTagInput, input, 0, "input");
        if (!work.wait(222)) return false;
        browser.form_press_special_key(work.handle(), kEnterKey);
        if (!work.waitRandom(600, 1100)) return false;
    }
    if (!clickRecommendedTags(work, work.job().recommendedTags)) return false;
    work.title("标签完成");
    return true;
}

// Roles: cover_loading, system_cover.
bool chooseSystemCover(PageWork& work) {
    // Polls once a second while the loading marker shows, for at most 16 seconds, then chooses a
    // cover whether or not loading has ended.
    for (int n = 1; n <= kMostCoverLoadingSeconds && work.present(role::kCoverLoading); ++n) {
        if (!work.wait(1000)) return false;
        work.title("等待系统封面" + std::to_string(n));
    }
    const SelectorMatch covers = work.resolve(role::kSystemCover);
    // Clamped to 1..count: systemPosition 7 with 4 covers clicks cover 4, and 0 covers still
    // clicks position 1.
    const int position = std::max(std::min(work.job().cover.systemPosition, work.count(covers)), 1);
    work.click(role::kSystemCover, covers, position);
    return work.wait(1000);
}

// Roles: cover file input, crop_confirm.
bool handOverCover(PageWork& work, const std::string& cover) {
    work.handOver(BrowserAutomation::kCoverChooser, cover, role::kCoverFile);
    if (!work.wait(3000)) return false;
    work.click(role::kCropConfirm, work.position(role::kCropConfirm));
    return work.wait(3000);
}

// Roles: cover_hint; falls back to the system cover when the image cannot be used.
bool setLocalCover(PageWork& work) {
    const std::string& cover = work.job().cover.file;
    if (!isUsableFile(cover)) return chooseSystemCover(work);
    if (!handOverCover(work, cover)) return false;
    // Each round in which the hint still shows hands the image over again; once more than 10 such
    // rounds have run, the system cover is chosen instead.
    for (int retries = 0; work.present(role::kCoverHint);) {
        if (!handOverCover(work, cover)) return false;
        if (++retries > kMostCoverRetries) return chooseSystemCover(work);
    }
    return true;
}

bool setCover(PageWork& work) {
    switch (work.job().cover.kind) {
        case CoverChoice::Kind::File:
            work.title("设置本地封面");
            return setLocalCover(work);
        case CoverChoice::Kind::System:
            work.title("设置系统封面");
            return chooseSystemCover(work);
        // No cover is asked for, so the step succeeds without touching the page.
        case CoverChoice::Kind::None: break;
    }
    return true;
}

// Roles: description, pasted as a person pastes it.
bool writeDescription(PageWork& work) {
    work.title("写简介");
    return pasteIntoEditor(work, role::kDescription, *work.job().description);
}

FailureReason stalledReason(const PageWork& work) {
    // A missed video input explains the stall better than the last percentage does, so that
    // failure is reported instead.
    if (work.trace().missed(role::kVideo)) return elementMissingFailure(role::kVideo, kFileInputs);
    return uploadStalledFailure(work.trace().lastPercentage);
}

// Roles: percentage, upload_state, upload_done.
bool waitUploadDone(PageWork& work) {
    if (!work.wait(2000)) return false;
    const std::string& done = work.profile().text(role::kUploadDone);
    for (;;) {
        const std::string percentage = work.readText(role::kPercentage, work.position(role::kPercentage));
        // An empty percentage alone is not a failure; it ends the wait only when the page no
        // longer answers either.
        if (percentage.empty() && !work.pageAnswers()) {
            work.fail(browserGoneFailure());
            return false;
        }
        // Only non-empty readings are kept, so a stall is reported with the last percentage that
        // was actually shown.
        if (!percentage.empty()) work.trace().lastPercentage = percentage;
        if (!work.wait(2000)) return false;
        work.title("进度：" + percentage);
        if (work.givingUp()) {
            work.fail(stalledReason(work));
            return false;
        }
        // Finished only when the state text equals the profile's upload_done text exactly.
        if (work.readText(role::kUploadState, work.position(role::kUploadState)) == done) return true;
    }
}

// Roles: title.
bool writeTitle(PageWork& work) {
    // The page keeps the title it already shows.
    if (work.job().titleSource == TitleSource::PageOwn) return true;
    return retypeField(work, role::kTitle, work.job().title);
}

}  // namespace

const PageLayout& classicLayout() {
    // Built once on the first call and shared by every later call; submitting with addressProves
    // true lets a move away from the upload page count as evidence that the video was published.
    static const PageLayout layout{
        "classic",
        {
            {"上传视频文件", {}, 1000, uploadVideoFile, true},
            {"设置自制/转载", {}, 9000, setOriginality, false},
            {"设置分类", {}, 0, setCategory, true},
            {"写标签", {}, 0, writeTags, true},
            {"设置封面", {}, 0, setCover, true},
            {"写简介", [](const UploadJob& job) { return job.description.has_value(); }, 0, writeDescription, true},
            {"等待上传完成", {}, 0, waitUploadDone, false},
            {"写标题", {}, 0, writeTitle, false},
        },
        [](PageWork& work) { return ConfirmedSubmit(work, true).run(); },
    };
    return layout;
}

}  // namespace clipmill
