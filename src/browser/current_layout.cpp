#include "browser/current_layout.h"

#include <algorithm>
#include <cstddef>

#include "browser/confirmed_submit.h"
#include "browser/form_steps.h"
#include "browser/publish_options_steps.h"
#include "support/utf8_text.h"

namespace clipmill {

namespace {

constexpr int kEnterKey = 13;
constexpr int kMostOverlays = 5;
constexpr int kFormAppearsMs = 15000;
constexpr int kTagSettlesMs = 5000;
constexpr int kCoverEditorMs = 10000;
constexpr int kFramesAppearMs = 16000;
constexpr int kMostChipsRemoved = 30;
constexpr int kSettleMs = 2000;
constexpr int kMostTags = 10;
constexpr std::size_t kMostTagCharacters = 20;
constexpr std::size_t kMostTitleCharacters = 80;
constexpr std::size_t kMostDescriptionCharacters = 2000;

// An attribute selector's value, quoted for CSS.
std::string cssQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Roles: restore_discard, notice_close. Whatever covers the form after load is closed; an
// unsent form the page offers to bring back is discarded, never continued, so that nothing
// but the job's own video is ever submitted.
bool closeOverlays(PageWork& work) {
    for (int closed = 0; closed < kMostOverlays; ++closed) {
        const char* overlay = work.present(role::kRestoreDiscard) ? role::kRestoreDiscard
                              : work.present(role::kNoticeClose)  ? role::kNoticeClose
                                                                  : nullptr;
        if (!overlay) return true;
        work.trace().notes.push_back(std::string("关闭了页面上的提示（") + overlay + "）");
        if (!work.click(overlay, 0)) return true;
        if (!work.wait(500)) return false;
    }
    return true;
}

// The tab is brought to the front first: a tab in the background takes the file but may
// never start sending it.
bool prepareTab(PageWork& work) {
    work.automation().form_active_page(work.handle());
    if (!work.wait(1000)) return false;
    return closeOverlays(work);
}

// Roles: video, title. The form appears once the page has the file.
bool uploadVideoFile(PageWork& work) {
    work.title("开始上传");
    work.handOver(BrowserAutomation::kVideoChooser, work.job().video, role::kVideo);
    if (work.trace().missed(role::kVideo)) {
        work.fail(elementMissingFailure(role::kVideo, kFileInputs));
        return false;
    }
    const Waited form = waitUntil(work, kFormAppearsMs, [&] { return work.present(role::kTitle); });
    if (form == Waited::Stopped) return false;
    if (form == Waited::TimedOut) {
        work.missed(role::kTitle, work.profile().selector(role::kTitle), 0, "wait");
        work.fail(elementMissingFailure(role::kTitle, work.profile().selector(role::kTitle)));
        return false;
    }
    return true;
}

bool isFailureText(const PageWork& work, const std::string& state) {
    const std::vector<std::string> failures = work.profile().alternatives(role::kUploadFailed);
    return std::any_of(failures.begin(), failures.end(),
                       [&](const std::string& word) { return state.find(word) != std::string::npos; });
}

// Roles: upload_success, upload_state, percentage. The upload task's own status is read,
// never the page's text: the footer says 上传完成 before anything was sent.
bool waitUploadDone(PageWork& work) {
    for (;;) {
        if (work.present(role::kUploadSuccess)) return true;
        const std::string state = work.readText(role::kUploadState, work.position(role::kUploadState));
        if (isFailureText(work, state)) {
            work.fail(uploadFailedFailure(state));
            return false;
        }
        if (state.empty() && !work.pageAnswers()) {
            work.fail(browserGoneFailure());
            return false;
        }
        const std::string percentage = work.readText(role::kPercentage, work.position(role::kPercentage));
        if (!percentage.empty()) work.trace().lastPercentage = percentage;
        work.title("进度：" + percentage);
        if (!work.wait(1000)) return false;
        if (work.givingUp()) {
            work.fail(uploadStalledFailure(work.trace().lastPercentage));
            return false;
        }
    }
}

// The title as the field takes it (it holds 80 characters).
std::string titleForPage(const UploadJob& job) { return leadingCharacters(job.title, kMostTitleCharacters); }

// Roles: title.
bool writeTitle(PageWork& work) {
    if (work.job().titleSource == TitleSource::PageOwn) return true;
    work.title("写标题");
    const std::string title = titleForPage(work.job());
    if (title != work.job().title) work.trace().notes.push_back("标题超过80字，只填了前80字");
    return retypeField(work, role::kTitle, title);
}

// Roles: statement_opener, statement_option, source.
bool setStatement(PageWork& work) {
    work.title("设置创作声明");
    const std::string& statement = creationStatementOf(work.job());
    if (!chooseEntryNamed(work, role::kStatementOpener, role::kStatementOption, "创作声明", statement)) return false;
    if (!work.wait(800)) return false;
    if (work.job().originality != Originality::Repost) return true;
    return retypeField(work, role::kSource, work.job().repostSource);
}

std::string shownStatement(PageWork& work) {
    return work.readText(role::kStatementOpener, work.position(role::kStatementOpener));
}

std::string shownZone(PageWork& work) { return work.readText(role::kZoneValue, work.position(role::kZoneValue)); }

// Roles: zone_opener, zone, zone_value. The zone is chosen by its name: the list is the
// site's to reorder.
bool setZone(PageWork& work) {
    const std::string& zone = work.job().zone;
    if (zone.empty() || shownZone(work) == zone) return true;
    work.title("设置分类");
    const std::string entry = work.resolve(role::kZone).selector + "[title=" + cssQuoted(zone) + "]";
    if (work.automation().form_dom_count(work.handle(), entry) == 0) {
        work.fail(optionMissingFailure("分区", zone));
        return false;
    }
    const Waited chosen = chooseEntry(work, role::kZoneOpener, entry, 0);
    if (chosen == Waited::Stopped) return false;
    if (chosen == Waited::TimedOut) work.missed(role::kZone, entry, 0, "click");
    return work.wait(800);
}

// The job's tags as the page takes them: at most 10, each of at most 20 characters, no two
// alike. What was cut or left out is told to `notes` when given.
std::vector<std::string> tagsForPage(const UploadJob& job, std::vector<std::string>* notes = nullptr) {
    std::vector<std::string> tags;
    auto note = [&](std::string line) {
        if (notes) notes->push_back(std::move(line));
    };
    for (const std::string& tag : job.typedTags) {
        std::string kept = leadingCharacters(tag, kMostTagCharacters);
        if (kept != tag) note("标签「" + tag + "」超过20字，截为「" + kept + "」");
        if (kept.empty() || std::find(tags.begin(), tags.end(), kept) != tags.end()) continue;
        if (static_cast<int>(tags.size()) == kMostTags) {
            note("标签超过10个，未填：" + tag);
            continue;
        }
        tags.push_back(std::move(kept));
    }
    return tags;
}

int chipCount(PageWork& work) { return work.count(work.resolve(role::kTagChip)); }

// Roles: tag_chip, tag_chip_remove. The page's own tags go one at a time by their remove
// buttons; Backspace is never pressed, as in an empty input it deletes a tag.
bool removePageTags(PageWork& work) {
    for (int removed = 0; removed < kMostChipsRemoved; ++removed) {
        const int before = chipCount(work);
        if (before == 0) return true;
        if (!work.click(role::kTagChipRemove, 1)) return true;
        const Waited gone = waitUntil(work, 2000, [&] { return chipCount(work) < before; });
        if (gone == Waited::Stopped) return false;
    }
    return true;
}

// Roles: tag_input, tag_chip. One tag, then Enter; the page may check it a moment.
bool enterTag(PageWork& work, const SelectorMatch& input, const std::string& tag) {
    const int before = chipCount(work);
    auto& browser = work.automation();
    work.check(browser.form_word_input(work.handle(), input.selector, tag), role::kTagInput, input, 0, "input");
    if (!work.wait(222)) return false;
    browser.form_press_special_key(work.handle(), kEnterKey);
    if (!work.waitRandom(600, 1100)) return false;
    return waitUntil(work, kTagSettlesMs, [&] { return chipCount(work) > before; }) != Waited::Stopped;
}

// Roles: recommended_tag. The first tags the page recommends, as many as the job asks for
// and there is room for; each one clicked is added to `given`.
bool clickRecommendedTags(PageWork& work, std::vector<std::string>& given) {
    const int room = kMostTags - static_cast<int>(given.size());
    for (int i = 1; i <= std::min(work.job().recommendedTags, room); ++i) {
        const std::string tag = work.readText(role::kRecommendedTag, i);
        if (!work.click(role::kRecommendedTag, i)) continue;
        if (!tag.empty() && std::find(given.begin(), given.end(), tag) == given.end()) given.push_back(tag);
        if (!work.waitRandom(600, 1100)) return false;
    }
    return true;
}

// Roles: tag_chip, tag_chip_remove, tag_input, recommended_tag. The tags the page is then to
// show are kept in the trace for the read-back.
bool writeTags(PageWork& work, const std::vector<std::string>& tags) {
    work.trace().tagsGiven.clear();
    if (!removePageTags(work)) return false;
    const SelectorMatch input = work.resolve(role::kTagInput);
    for (const std::string& tag : tags)
        if (!enterTag(work, input, tag)) return false;
    std::vector<std::string> given = tags;
    const bool clicked = clickRecommendedTags(work, given);
    work.trace().tagsGiven = std::move(given);
    return clicked;
}

bool setTags(PageWork& work) {
    work.title("写标签");
    const bool written = writeTags(work, tagsForPage(work.job(), &work.trace().notes));
    work.title("标签完成");
    return written;
}

// Roles: system_cover. A frame of the video the editor offers, the n-th (the last when
// there are fewer).
bool chooseFrame(PageWork& work) {
    work.title("设置系统封面");
    const Waited offered = waitUntil(work, kFramesAppearMs, [&] { return work.present(role::kSystemCover); });
    if (offered == Waited::Stopped) return false;
    const SelectorMatch frames = work.resolve(role::kSystemCover);
    const int position = std::max(std::min(work.job().cover.systemPosition, work.count(frames)), 1);
    work.click(role::kSystemCover, frames, position);
    return work.wait(500);
}

// Roles: cover_opener, cover_editor, cover file input, system_cover, cover_done. The page
// needs a cover: without an image of the job's, a frame of the video is taken.
bool setCover(PageWork& work) {
    work.click(role::kCoverOpener, 0);
    if (waitUntil(work, kCoverEditorMs, [&] { return work.present(role::kCoverEditor); }) == Waited::Stopped)
        return false;
    const CoverChoice& cover = work.job().cover;
    if (cover.kind == CoverChoice::Kind::File && isUsableFile(cover.file)) {
        work.title("设置本地封面");
        work.handOver(BrowserAutomation::kCoverChooser, cover.file, role::kCoverFile);
        if (!work.wait(1000)) return false;
    } else if (!chooseFrame(work)) {
        return false;
    }
    work.click(role::kCoverDone, 0);
    const Waited closed = waitUntil(work, kCoverEditorMs, [&] { return !work.present(role::kCoverEditor); });
    if (closed == Waited::TimedOut) work.missed(role::kCoverDone, work.profile().selector(role::kCoverDone), 0, "click");
    return closed != Waited::Stopped;
}

std::string descriptionForPage(PageWork& work) {
    const std::string& text = *work.job().description;
    std::string kept = leadingCharacters(text, kMostDescriptionCharacters);
    if (kept != text) work.trace().notes.push_back("简介超过2000字，只填了前2000字");
    return kept;
}

// Roles: description. Whatever the editor holds goes first, so that setting it again after
// the read-back does not add the text twice.
bool writeDescription(PageWork& work) {
    work.title("写简介");
    const SelectorMatch editor = work.resolve(role::kDescription);
    const int pos = work.position(role::kDescription);
    work.check(work.automation().form_dom_settext(work.handle(), editor.selector, "", pos), role::kDescription, editor,
               pos, "input");
    return pasteIntoEditor(work, role::kDescription, descriptionForPage(work));
}

std::vector<std::string> shownTags(PageWork& work) {
    std::vector<std::string> tags;
    const SelectorMatch texts = work.resolve(role::kTagChipText);
    const int count = work.count(texts);
    for (int at = 1; at <= count; ++at) tags.push_back(work.automation().form_dom_gettext(work.handle(), texts.selector, at));
    return tags;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : "、") + item;
    return text;
}

// How an editor lays out lines and blanks is its own: they do not count as a difference.
std::string withoutBlanks(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {  // no-break space
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// One field of the form as it shows, as it was meant, and how to set it again.
struct FieldCheck {
    const char* name;
    std::function<std::string()> shown;
    std::function<std::string()> meant;
    std::function<bool()> setAgain;
    // Where the page may show the choice elsewhere than the field read, a blank read proves
    // nothing either way (the submit still refuses a missing one).
    bool blankIsUnknown = false;
};

std::vector<FieldCheck> fieldChecks(PageWork& work) {
    const UploadJob& job = work.job();
    std::vector<FieldCheck> checks;
    if (job.titleSource != TitleSource::PageOwn)
        checks.push_back({"标题", [&] { return work.readText(role::kTitle, work.position(role::kTitle)); },
                          [&] { return titleForPage(job); }, [&] { return writeTitle(work); }});
    checks.push_back({"创作声明", [&] { return shownStatement(work); }, [&] { return creationStatementOf(job); },
                      [&] { return setStatement(work); }, true});
    if (!job.zone.empty())
        checks.push_back({"分区", [&] { return shownZone(work); }, [&] { return job.zone; }, [&] { return setZone(work); }});
    checks.push_back({"标签", [&] { return joined(shownTags(work)); }, [&] { return joined(work.trace().tagsGiven); },
                      [&] { return writeTags(work, tagsForPage(job)); }});
    if (!job.scheduleTime.empty())
        checks.push_back({"定时发布时间", [&] { return shownSchedule(work); }, [&] { return job.scheduleTime; },
                          [&] { return setSchedule(work); }});
    if (!job.collection.empty())
        checks.push_back({"合集", [&] { return shownCollection(work); }, [&] { return job.collection; },
                          [&] { return setCollection(work); }, true});
    if (job.description)
        checks.push_back({"简介",
                          [&] { return withoutBlanks(work.readText(role::kDescription, work.position(role::kDescription))); },
                          [&] { return withoutBlanks(leadingCharacters(*job.description, kMostDescriptionCharacters)); },
                          [&] { return writeDescription(work); }});
    return checks;
}

// Just before the submit, the form is read back: the page changes some fields by itself
// (the zone above all). A field that differs is set once more; one that still differs
// fails the video with what the page shows against what was meant.
bool readBackForm(PageWork& work) {
    work.title("核对表单");
    if (!closeOverlays(work)) return false;
    for (const FieldCheck& field : fieldChecks(work)) {
        const std::string first = field.shown();
        if (first == field.meant()) continue;
        if (first.empty() && field.blankIsUnknown) {
            work.trace().notes.push_back(std::string("核对时读不到") + field.name);
            continue;
        }
        work.trace().notes.push_back(std::string("核对时") + field.name + "与要求不符，已重新填写");
        // The page may change the field again a moment later, as it did before.
        if (!field.setAgain() || !work.wait(kSettleMs)) return false;
        const std::string shown = field.shown();
        if (shown == field.meant()) continue;
        work.fail(formMismatchFailure(field.name, shown, field.meant()));
        return false;
    }
    return true;
}

}  // namespace

const std::string& creationStatementOf(const UploadJob& job) {
    static const std::string selfMade = kPlainStatement;
    static const std::string repost = kRepostStatement;
    if (job.originality == Originality::Repost) return repost;
    return job.creationStatement.empty() ? selfMade : job.creationStatement;
}

const PageLayout& currentLayout() {
    static const PageLayout layout{
        "current",
        {
            {"关闭页面提示", {}, 0, prepareTab, true},
            {"上传视频文件", {}, 0, uploadVideoFile, true},
            {"等待上传完成", {}, 0, waitUploadDone, true},
            {"写标题", {}, 0, writeTitle, true},
            {"设置创作声明", {}, 0, setStatement, true},
            {"设置分类", {}, 0, setZone, true},
            {"写标签", {}, 0, setTags, true},
            {"设置封面", {}, 0, setCover, true},
            {"写简介", [](const UploadJob& job) { return job.description.has_value(); }, 0, writeDescription, true},
            {"设置定时发布", [](const UploadJob& job) { return !job.scheduleTime.empty(); }, 0, setSchedule, true},
            {"设置合集", [](const UploadJob& job) { return !job.collection.empty(); }, 0, setCollection, true},
            {"核对表单", {}, 0, readBackForm, true},
        },
        [](PageWork& work) { return ConfirmedSubmit(work, false).run(); },
    };
    return layout;
}

}  // namespace clipmill
