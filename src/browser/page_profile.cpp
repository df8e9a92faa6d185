/*
 * Keeps the built-in facts about the upload page: for each role and layout there is a selector, a
 * position or a text, with a fallback value and the moment the role shows. PageProfile is built
 * from these facts and can be overridden by data/page.ini. A profile starts with the table's
 * values for one layout. fromBytes first lets [page] layout switch to the other layout, then
 * applies each key of [selectors], [positions] and [texts], and records in problems_ every key or
 * value it ignores. Readers look values up by role name, splitting selectors on "||" and texts on
 * "|". PageProfileSource rereads the file on each reload and hands out the resulting profile under
 * a mutex.
 */
#include "browser/page_profile.h"

#include <algorithm>
#include <charconv>

#include "settings/ini_file.h"
#include "support/atomic_file.h"

namespace clipmill {

namespace {

using K = ProfileKind;
using M = PageMoment;

// The enum's underlying value is used as the slot of values_, one map per kind.
int kindIndex(ProfileKind kind) { return static_cast<int>(kind); }

// Keys are compared without regard to ASCII case, as the INI reader compares them.
bool sameKey(std::string_view a, std::string_view b) {
    // Only A to Z are folded, and every other byte is compared as it is, so non-ASCII keys must
    // match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The entry of a key in a layout; else, when `anyLayout`, its entry in another one.
const ProfileEntry* findEntry(ProfileKind kind, std::string_view key, SiteLayout layout, bool anyLayout = false) {
    // Returns the first row in table order that fits. The anyLayout search only serves to tell a
    // key of the other layout apart from an unknown one.
    for (const ProfileEntry& entry : pageProfileTable())
        if (entry.kind == kind && sameKey(key, entry.role) && (anyLayout || inLayout(entry, layout))) return &entry;
    return nullptr;
}

std::string_view trimmed(std::string_view text) {
    // Only spaces and tabs count as blanks here.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool parsePosition(const std::string& text, int& out) {
    int value = 0;
    const char* end = text.data() + text.size();
    // The whole text must be a plain non-negative decimal number. "12x" fails on stop != end, "-1"
    // parses but fails on value < 0, and "", " 3" and "+3" fail in from_chars. A number too large
    // for int fails with result_out_of_range.
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < 0) return false;
    out = value;
    return true;
}

const std::string& emptyText() {
    // A static empty string, so that selector() and text() can return a reference for an unknown
    // role without it dangling.
    static const std::string empty;
    return empty;
}

}  // namespace

const std::vector<ProfileEntry>& pageProfileTable() {
    // Each row gives kind, role, fallback value, a description, the layouts it belongs to, and
    // when it shows on the page. Selector fallbacks may hold several candidates joined by "||",
    // and text fallbacks may hold alternatives joined by "|". The PageProfile constructor stores
    // the values by kind and role, so a later row of the same kind, role and layout would
    // overwrite an earlier one. Because the table is a function-local static, pointers to its rows
    // stay valid for the whole run.
    static const std::vector<ProfileEntry> table = {
        {K::Selector, role::kOriginality, ".check-radio-v2-name", "自制/转载 radio labels", kClassicLayout, M::OnLoad},
        {K::Selector, role::kNoticeClose, ".notice-dialog .confirm || .bcc-dialog .bcc-dialog__close", "closes a notice over the form (知道了; assumed)", kCurrentLayout, M::Sometimes},
        {K::Selector, role::kRestoreDiscard, ".restore-banner .restore-discard", "不用了 of the banner offering an unsent form (assumed)", kCurrentLayout, M::Sometimes},
        {K::Selector, role::kTitle, ".input-box-v2-1-val", "title input", kClassicLayout, M::OnLoad},
        {K::Selector, role::kTitle, "input[placeholder=\"请输入稿件标题\"]", "title input", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kStatementOpener, ".statement-main input.bcc-select-input-inner", "creation statement drop-down opener", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kStatementOption, ".statement-main li.bcc-option", "creation statements offered", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kSource, ".input-box-v2-1-val", "repost source input (appears after the repost click)", kClassicLayout, M::AfterAction},
        {K::Selector, role::kSource, "input[placeholder^=\"转载视频请注明来源\"]", "repost source input (appears after 内容为转载 is chosen)", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kZoneOpener, ".select-box-v2-controller", "zone drop-down opener", kClassicLayout, M::OnLoad},
        {K::Selector, role::kZoneOpener, ".video-human-type .select-controller", "zone drop-down opener", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kZone, ".pre-item-content", "zone entries", kClassicLayout, M::OnLoad},
        {K::Selector, role::kZone, ".video-human-type .drop-list-v2-item", "zone entries, each with its name as title", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kZoneName, ".video-human-type .drop-list-v2-item p.item-cont-main", "zone names, one in each zone entry, read by the zone refresh", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kZoneValue, ".video-human-type .select-item-cont", "zone shown as chosen", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kZoneChosen, ".video-human-type .drop-list-v2-item-selected", "chosen entry of the zone list", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kSubZone, ".item-main", "sub-zone entries of the open zone", kClassicLayout, M::AfterAction},
        {K::Selector, role::kSubZonePanel, ".drop-cascader-list-wrp", "sub-zone list the zone refresh reads", kClassicLayout, M::OnLoad},
        {K::Selector, role::kTagInput, ".content-tag-v2-input-wrp", "tag input", kClassicLayout, M::OnLoad},
        {K::Selector, role::kTagInput, "#tag-container input[placeholder=\"按回车键Enter创建标签\"]", "tag input", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kTagChip, "#tag-container .tag-pre-wrp .label-item-v2-container", "tags set, the page's own among them", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kTagChipRemove, "#tag-container .tag-pre-wrp .label-item-v2-container .close", "remove button of a tag set", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kTagChipText, "#tag-container .tag-pre-wrp .label-item-v2-content", "text of a tag set", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kTagsLeft, ".tag-last-wrp", "how many tags may still be added", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kRecommendedTag, ".label-item-v2-2-container", "tags the page recommends", kClassicLayout, M::OnLoad},
        {K::Selector, role::kRecommendedTag, ".hot-tag-container .hot-tag-item", "tags the page recommends", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kCropConfirm, ".cover-chop-modal-v2-btn", "confirm button of the cover crop dialog", kClassicLayout, M::AfterAction},
        {K::Selector, role::kCoverHint, ".cover-v2-upload-tip", "hint shown while no own cover is set", kClassicLayout, M::OnLoad},
        {K::Selector, role::kCoverLoading, ".cover-v2-loading", "indicator while system covers are prepared", kClassicLayout, M::AfterVideo},
        {K::Selector, role::kCoverOpener, ".cover-module-main .cover-empty || .cover-module-main .cover-img", "opens the cover editor (no cover yet, or change it)", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kCoverEditor, ".cover-editor", "cover editor", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kSystemCover, ".selector-item", "system covers offered", kClassicLayout, M::AfterVideo},
        {K::Selector, role::kSystemCover, ".cover-editor .frame-item", "frames of the video the cover editor offers (assumed)", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kCoverDone, ".cover-editor-button .button.submit", "完成 of the cover editor", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kDescription, "div.ql-editor", "description editor", kClassicLayout, M::OnLoad},
        {K::Selector, role::kDescription, "[editor_id=\"desc_at_editor\"] .ql-editor", "description editor", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kPercentage, ".item-status-percentage", "upload percentage", kClassicLayout, M::AfterVideo},
        {K::Selector, role::kUploadState, ".upload-status-intro", "upload state text", kClassicLayout, M::AfterVideo},
        {K::Selector, role::kUploadState, ".upload-queue .task .task-status .text", "upload task's state text", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kPercentage, ".upload-queue .task .task-status .task-percent", "upload task's percentage (assumed)", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kUploadSuccess, ".upload-queue .task .task-status.task-status-success", "upload task's state once the file is up", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kScheduleSwitch, ".time-container .switch-container", "scheduled publish switch", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kScheduleOn, ".time-container .switch-container-active", "scheduled publish switch while on", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kDateOpener, ".date-picker-date-wrp .date-picker-date", "opens the date panel", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kDateMonth, ".date-picker-container .date-picker-nav-title", "month the date panel shows (\"2026年12月\")", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kDateNextMonth, ".date-picker-container .next-btn-month", "next month of the date panel", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kDateDay, ".date-picker-container .date-picker-body-item", "days of the date panel", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kTimeOpener, ".date-picker-timer", "opens the time panel", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kTimeHour, ".time-picker-container .time-picker-panel-select-wrp:first-child .time-picker-panel-select-item", "hours of the time panel", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kTimeMinute, ".time-picker-container .time-picker-panel-select-wrp:last-child .time-picker-panel-select-item", "minutes of the time panel", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kDateShown, ".date-picker-date .date-show", "scheduled date as the page shows it (YYYY-MM-DD)", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kTimeShown, ".date-picker-timer .date-show", "scheduled time as the page shows it (HH:MM)", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kCollection, "input[placeholder=\"请选择合集\"]", "collection drop-down", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kCollectionOption, ".collection-main li.bcc-option || li.bcc-option", "collections offered (assumed)", kCurrentLayout, M::AfterAction},
        {K::Selector, role::kSubmit, ".submit-btn-group-add", "submit button", kClassicLayout, M::OnLoad},
        {K::Selector, role::kSubmit, ".submit-container span.submit-add", "submit button", kCurrentLayout, M::AfterVideo},
        {K::Selector, role::kVerification, ".geetest_panel", "captcha container shown after a submit", kClassicLayout, M::AfterSubmit},
        {K::Selector, role::kVerification, ".geetest_panel || .geetest_box", "captcha container shown after a submit", kCurrentLayout, M::AfterSubmit},
        {K::Position, role::kSelfMade, "1", "自制 among the originality labels", kClassicLayout, M::OnLoad},
        {K::Position, role::kRepost, "2", "转载 among the originality labels", kClassicLayout, M::OnLoad},
        {K::Position, role::kSource, "", "source input among the text inputs; empty: the one the repost click added", kClassicLayout, M::AfterAction},
        {K::Position, role::kSource, "0", "repost source input", kCurrentLayout, M::AfterAction},
        {K::Position, role::kTitle, "0", "title among the text inputs", kBothLayouts, M::AfterVideo},
        {K::Position, role::kZoneOpener, "0", "zone drop-down opener", kBothLayouts, M::AfterVideo},
        {K::Position, role::kZoneOffset, "2", "zone entry = zone list index + this", kClassicLayout, M::OnLoad},
        {K::Position, role::kSubZoneOffset, "1", "sub-zone entry = sub-zone list index + this", kClassicLayout, M::AfterAction},
        {K::Position, role::kSubZonePanel, "0", "sub-zone list the zone refresh reads", kClassicLayout, M::OnLoad},
        {K::Position, role::kCropConfirm, "0", "confirm button of the cover crop dialog", kClassicLayout, M::AfterAction},
        {K::Position, role::kDescription, "0", "description editor", kBothLayouts, M::AfterVideo},
        {K::Position, role::kPercentage, "1", "upload percentage", kClassicLayout, M::AfterVideo},
        {K::Position, role::kUploadState, "0", "upload state text", kBothLayouts, M::AfterVideo},
        {K::Position, role::kSubmit, "0", "submit button", kBothLayouts, M::AfterVideo},
        {K::Position, role::kAnswerWait, "600", "seconds the site's answer to a sent submit is awaited", kBothLayouts, M::AfterSubmit},
        {K::Text, role::kUploadDone, "上传完成", "upload state once the file is up", kBothLayouts, M::AfterVideo},
        {K::Text, role::kUploadFailed, "上传失败|转码失败|格式不支持|网络错误", "upload task's state when the file will not go up, alternatives joined by |", kCurrentLayout, M::AfterVideo},
        {K::Text, role::kTagChecking, "标签正在请求校验中", "shown a moment after a tag is entered", kCurrentLayout, M::AfterAction},
        {K::Text, role::kPageReady, "拖拽视频", "text of the loaded upload page", kClassicLayout, M::OnLoad},
        {K::Text, role::kPageReady, "信息填完后，就可投稿", "text of the loaded upload page (its footer)", kCurrentLayout, M::OnLoad},
        {K::Text, role::kBanned, "账号已被禁用", "text of a banned account's page", kBothLayouts, M::Sometimes},
        {K::Text, role::kLoginPage, "", "login page address; empty: [site] login of endpoints.ini", kBothLayouts, M::Sometimes},
        {K::Text, role::kTooFrequent, "投稿过于频繁|上传视频过快", "the site refusing a submit, alternatives joined by |", kBothLayouts, M::AfterSubmit},
        {K::Text, role::kSuccessText, "稿件投递成功", "the page's own word that the site took the video, alternatives joined by |", kBothLayouts, M::AfterSubmit},
        {K::Text, role::kSubmitRequest, "", "part of the submit request's address; empty: any POST the page sends after the click", kClassicLayout, M::AfterSubmit},
        {K::Text, role::kSubmitRequest, "/x/vu/web/add", "part of the submit request's address", kCurrentLayout, M::AfterSubmit},
        {K::Text, role::kSubZoneOpening, "item-main\">", "zone refresh: text before a sub-zone name", kClassicLayout, M::AfterAction},
        {K::Text, role::kSubZoneClosing, "</p>", "zone refresh: text after a sub-zone name", kClassicLayout, M::AfterAction},
    };
    // An empty fallback stays empty in a profile, and page.ini cannot fill it with an empty value
    // either, since override rejects one.
    return table;
}

// The page the site serves now; data/page.ini names the classic one for a site that still
// serves it.
SiteLayout builtInLayout() { return SiteLayout::Current; }

// Any layout other than Current is named "classic". These two names are what [page] layout is
// compared against, without regard to case.
const char* layoutName(SiteLayout layout) { return layout == SiteLayout::Current ? "current" : "classic"; }

std::vector<std::string> selectorCandidates(std::string_view value) {
    std::vector<std::string> candidates;
    while (!value.empty()) {
        // For ".a || .b ||" the pieces are ".a" and ".b". Blank pieces are dropped, so a value
        // made only of bars gives no candidates, and override then rejects it as unusable.
        const std::size_t bars = value.find("||");
        const std::string_view piece = trimmed(value.substr(0, bars));
        if (!piece.empty()) candidates.emplace_back(piece);
        // Skipping past both bars; without a further "||" the rest was the last piece and the loop
        // ends.
        value = bars == std::string_view::npos ? std::string_view() : value.substr(bars + 2);
    }
    return candidates;
}

bool inLayout(const ProfileEntry& entry, SiteLayout layout) {
    // `layouts` is a bit mask with one bit per SiteLayout value, so a row may belong to one layout
    // or to both.
    return (entry.layouts & (1u << static_cast<unsigned>(layout))) != 0;
}

const char* profileSection(ProfileKind kind) {
    // The INI section for each kind, shared by the reader here and by the lines the page check
    // writes.
    switch (kind) {
        case K::Selector: return "selectors";
        case K::Position: return "positions";
        case K::Text: return "texts";
    }
    return "";
}

PageProfile::PageProfile(SiteLayout layout) : layout_(layout) {
    // Only the rows of this layout are copied in, so roles of the other layout read as empty or 0.
    // given_ starts empty.
    for (const ProfileEntry& entry : pageProfileTable())
        if (inLayout(entry, layout)) values_[kindIndex(entry.kind)][entry.role] = entry.fallback;
}

PageProfile PageProfile::load(const std::filesystem::path& file, SiteLayout unnamed) {
    // An empty path, or a read that yields nothing, gives the table's profile for `unnamed` with
    // no problems noted.
    std::optional<std::string> bytes = file.empty() ? std::nullopt : readWholeFile(file);
    return bytes ? fromBytes(*bytes, unnamed) : PageProfile(unnamed);
}

PageProfile PageProfile::fromBytes(std::string_view gbkBytes, SiteLayout unnamed) {
    IniFile ini = IniFile::fromBytes(gbkBytes);
    PageProfile profile(unnamed);
    // The layout is chosen before any override because switching it rebuilds the whole profile.
    // Done later, the switch would throw away the overrides and notes made before it.
    profile.chooseLayout(ini.value("page", "layout"));
    for (const std::string& key : ini.keys("page"))
        if (!sameKey(key, "layout")) profile.problems_.push_back("page.ini [page] " + key + "：未知的键，已忽略");
    // Sections are applied one kind after another. An override always lands in the layout that has
    // just been chosen.
    for (ProfileKind kind : {K::Selector, K::Position, K::Text}) {
        const char* section = profileSection(kind);
        for (const std::string& key : ini.keys(section))
            profile.override(kind, key, ini.value(section, key).value_or(""));
    }
    return profile;
}

// The layout [page] layout names, with the table's values of it; a name the program does
// not know keeps the built-in layout.
void PageProfile::chooseLayout(const std::optional<std::string>& name) {
    // With no layout key, the profile built for `unnamed` stays as it is.
    if (!name) return;
    for (SiteLayout layout : {SiteLayout::Current, SiteLayout::Classic}) {
        if (!sameKey(*name, layoutName(layout))) continue;
        // Naming the layout already in force changes nothing. Naming the other one replaces every
        // value with that layout's table values.
        if (layout != layout_) *this = PageProfile(layout);
        return;
    }
    problems_.push_back("page.ini [page] layout=" + *name + "：未知的布局（current 或 classic），已忽略");
}

void PageProfile::override(ProfileKind kind, const std::string& key, const std::string& value) {
    const std::string where = std::string("page.ini [") + profileSection(kind) + "] " + key + "=" + value;
    // The key is matched without regard to ASCII case. The value is stored under the table's
    // spelling of the role, so lookups by the role constants find it.
    const ProfileEntry* entry = findEntry(kind, key, layout_);
    if (!entry) {
        // This second search only chooses the note's wording: the key belongs to the other layout,
        // or the program does not know it.
        const bool elsewhere = findEntry(kind, key, layout_, true) != nullptr;
        problems_.push_back(where + (elsewhere ? std::string("：布局 ") + layoutName(layout_) + " 没有此键，已忽略"
                                               : "：未知的键，已忽略"));
        return;
    }
    int number = 0;
    // An empty value is always ignored, so page.ini cannot clear a role. A position must parse as
    // a non-negative number, and a selector must give at least one candidate. Any non-empty text
    // is taken.
    if (value.empty() || (kind == K::Position && !parsePosition(value, number)) ||
        (kind == K::Selector && selectorCandidates(value).empty())) {
        problems_.push_back(where + "：无法使用的值，已忽略");
        return;
    }
    values_[kindIndex(kind)][entry->role] = value;
    // Only positions are marked as given. The page check uses this mark to show page.ini's value
    // rather than the table's fallback.
    if (kind == K::Position) given_[entry->role] = true;
}

const std::string& PageProfile::selector(std::string_view role) const {
    // A role missing from this layout gives a reference to the shared empty string, never a copy.
    const auto& values = values_[kindIndex(K::Selector)];
    auto it = values.find(role);
    return it == values.end() ? emptyText() : it->second;
}

int PageProfile::position(std::string_view role) const {
    const auto& values = values_[kindIndex(K::Position)];
    auto it = values.find(role);
    int number = 0;
    // A missing role and an empty fallback both read as 0, the same as a given 0. positionGiven is
    // what tells these cases apart.
    return it != values.end() && parsePosition(it->second, number) ? number : 0;
}

std::vector<std::string> PageProfile::candidates(std::string_view role) const {
    // The selector is split again on every call, so the candidates always follow the value now in
    // force.
    return selectorCandidates(selector(role));
}

bool PageProfile::positionGiven(std::string_view role) const { return given_.find(role) != given_.end(); }

const std::string& PageProfile::text(std::string_view role) const {
    const auto& values = values_[kindIndex(K::Text)];
    auto it = values.find(role);
    return it == values.end() ? emptyText() : it->second;
}

// For "a||b|" the result is "a" and "b", because empty pieces are skipped. An empty text gives no
// alternatives.
std::vector<std::string> PageProfile::alternatives(std::string_view role) const {
    std::vector<std::string> pieces;
    const std::string& all = text(role);
    std::size_t start = 0;
    // Using <= lets the piece after the last bar be read. start then moves past the end and the
    // loop stops.
    while (start <= all.size()) {
        std::size_t bar = all.find('|', start);
        if (bar == std::string::npos) bar = all.size();
        if (bar > start) pieces.push_back(all.substr(start, bar - start));
        start = bar + 1;
    }
    return pieces;
}

std::filesystem::path pageProfilePath(const std::filesystem::path& programDir) {
    return programDir / "data" / "page.ini";
}

std::shared_ptr<const PageProfile> PageProfileSource::reload() {
    // The file is read and parsed before the lock is taken, so current() is not held up by the
    // disk. Callers that already hold the earlier profile keep using it through their own
    // shared_ptr.
    auto loaded = std::make_shared<const PageProfile>(PageProfile::load(file_, unnamed_));
    std::lock_guard lock(mutex_);
    current_ = loaded;
    return loaded;
}

std::shared_ptr<const PageProfile> PageProfileSource::current() const {
    // Returns whatever the last reload stored. A caller that wants page.ini's present contents
    // calls reload instead.
    std::lock_guard lock(mutex_);
    return current_;
}

}  // namespace clipmill
