#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipmill {

// The three kinds of page facts, each a section of data/page.ini.
enum class ProfileKind { Selector, Position, Text };

// The upload pages the site has served: the one it serves now, and the classic one.
enum class SiteLayout { Current, Classic };
const char* layoutName(SiteLayout layout);  // "current", "classic"

// The layouts a table entry belongs to.
inline constexpr unsigned kCurrentLayout = 1u << static_cast<unsigned>(SiteLayout::Current);
inline constexpr unsigned kClassicLayout = 1u << static_cast<unsigned>(SiteLayout::Classic);
inline constexpr unsigned kBothLayouts = kCurrentLayout | kClassicLayout;

// By when a role's element is on the upload page: what has to happen before it shows. A page
// check that hands over nothing and clicks nothing can only expect the OnLoad ones.
enum class PageMoment {
    Unstated,
    OnLoad,       // once the page has loaded
    AfterVideo,   // once a video was handed over (today's whole form, the upload's state)
    AfterAction,  // once a click or a choice opened it (a list, the cover editor, a dialog)
    AfterSubmit,  // once the submit was clicked (the captcha, the site's answer)
    Sometimes,    // only when the site shows it at all (a notice, a banner, a banned account)
};

// One fact about the site's pages the program relies on: its role (the key in page.ini),
// the value it has when the file says nothing, what it is, the layouts it belongs to and by
// when it is on the page (an entry of both layouts: the later of the two).
// A selector's value may list candidates separated by "||", tried in order.
struct ProfileEntry {
    ProfileKind kind;
    const char* role;
    const char* fallback;
    const char* meaning;
    unsigned layouts = kBothLayouts;
    PageMoment appears = PageMoment::Unstated;
};

// Every selector, position and page text of the upload page steps, the browser session and
// the zone refresh, of both layouts, in page order. A role whose value differs between the
// layouts has one entry for each.
const std::vector<ProfileEntry>& pageProfileTable();
const char* profileSection(ProfileKind kind);  // "selectors", "positions", "texts"
bool inLayout(const ProfileEntry& entry, SiteLayout layout);

// The layout in force when data/page.ini names none.
SiteLayout builtInLayout();

// The candidates of a selector value: the pieces between "||", trimmed, empty ones left out.
std::vector<std::string> selectorCandidates(std::string_view value);

// Role names, as the code looks them up.
namespace role {
inline constexpr const char* kOriginality = "originality";
inline constexpr const char* kTitle = "title";
inline constexpr const char* kSource = "source";
inline constexpr const char* kZoneOpener = "zone_opener";
inline constexpr const char* kZone = "zone";
inline constexpr const char* kSubZone = "sub_zone";
inline constexpr const char* kSubZonePanel = "sub_zone_panel";
inline constexpr const char* kTagInput = "tag_input";
inline constexpr const char* kRecommendedTag = "recommended_tag";
inline constexpr const char* kCropConfirm = "crop_confirm";
inline constexpr const char* kCoverHint = "cover_hint";
inline constexpr const char* kCoverLoading = "cover_loading";
inline constexpr const char* kSystemCover = "system_cover";
inline constexpr const char* kDescription = "description";
inline constexpr const char* kPercentage = "percentage";
inline constexpr const char* kUploadState = "upload_state";
inline constexpr const char* kSubmit = "submit";
inline constexpr const char* kVerification = "verification";
inline constexpr const char* kSelfMade = "self_made";
inline constexpr const char* kRepost = "repost";
inline constexpr const char* kZoneOffset = "zone_offset";
inline constexpr const char* kSubZoneOffset = "sub_zone_offset";
inline constexpr const char* kUploadDone = "upload_done";
inline constexpr const char* kPageReady = "page_ready";
inline constexpr const char* kBanned = "banned";
inline constexpr const char* kLoginPage = "login_page";
inline constexpr const char* kTooFrequent = "too_frequent";
inline constexpr const char* kSuccessText = "success_text";
inline constexpr const char* kSubmitRequest = "submit_request";
inline constexpr const char* kAnswerWait = "answer_wait_seconds";
inline constexpr const char* kSubZoneOpening = "sub_zone_opening";
inline constexpr const char* kSubZoneClosing = "sub_zone_closing";
// Only on the current layout.
inline constexpr const char* kStatementOpener = "statement_opener";
inline constexpr const char* kStatementOption = "statement_option";
inline constexpr const char* kZoneValue = "zone_value";
inline constexpr const char* kZoneChosen = "zone_chosen";
inline constexpr const char* kZoneName = "zone_name";
inline constexpr const char* kTagChip = "tag_chip";
inline constexpr const char* kTagChipRemove = "tag_chip_remove";
inline constexpr const char* kTagsLeft = "tags_left";
inline constexpr const char* kCoverOpener = "cover_opener";
inline constexpr const char* kCoverEditor = "cover_editor";
inline constexpr const char* kCoverDone = "cover_done";
inline constexpr const char* kUploadSuccess = "upload_success";
inline constexpr const char* kScheduleSwitch = "schedule_switch";
inline constexpr const char* kCollection = "collection";
inline constexpr const char* kCollectionOption = "collection_option";
inline constexpr const char* kScheduleOn = "schedule_on";
inline constexpr const char* kDateOpener = "date_opener";
inline constexpr const char* kDateMonth = "date_month";
inline constexpr const char* kDateNextMonth = "date_next_month";
inline constexpr const char* kDateDay = "date_day";
inline constexpr const char* kTimeOpener = "time_opener";
inline constexpr const char* kTimeHour = "time_hour";
inline constexpr const char* kTimeMinute = "time_minute";
inline constexpr const char* kDateShown = "date_shown";
inline constexpr const char* kTimeShown = "time_shown";
inline constexpr const char* kNoticeClose = "notice_close";
inline constexpr const char* kRestoreDiscard = "restore_discard";
inline constexpr const char* kTagChipText = "tag_chip_text";
inline constexpr const char* kUploadFailed = "upload_failed";
inline constexpr const char* kTagChecking = "tag_checking";
// Not in the table: the file inputs are found by what they accept.
inline constexpr const char* kVideo = "video";
inline constexpr const char* kCoverFile = "cover_file";
}  // namespace role

// The page facts in force: the table's values with those of data/page.ini over them.
class PageProfile {
public:
    // The table's values of a layout.
    explicit PageProfile(SiteLayout layout = builtInLayout());
    // The table's values of the layout [page] layout names (`unnamed` when it names none it
    // knows) with the file's over them. A missing file or key keeps the table's value; a
    // value that cannot be used, or a key the layout does not have, is left out and named in
    // problems().
    static PageProfile load(const std::filesystem::path& file, SiteLayout unnamed = builtInLayout());
    static PageProfile fromBytes(std::string_view gbkBytes, SiteLayout unnamed = builtInLayout());

    SiteLayout layout() const { return layout_; }
    // A selector role's value as written, candidates and all.
    const std::string& selector(std::string_view role) const;
    // A selector role's candidates, in the order they are tried; none for a role the layout
    // does not have.
    std::vector<std::string> candidates(std::string_view role) const;
    // A position, or an offset added to a 0-based list index.
    int position(std::string_view role) const;
    // Whether page.ini sets this position (the source field has no fixed default).
    bool positionGiven(std::string_view role) const;
    const std::string& text(std::string_view role) const;
    // A text that lists alternatives joined by "|", without empty ones.
    std::vector<std::string> alternatives(std::string_view role) const;

    // One line for each value of the file that was ignored, and why.
    const std::vector<std::string>& problems() const { return problems_; }

private:
    void override(ProfileKind kind, const std::string& key, const std::string& value);
    void chooseLayout(const std::optional<std::string>& name);

    SiteLayout layout_;
    std::map<std::string, std::string, std::less<>> values_[3];
    std::map<std::string, bool, std::less<>> given_;
    std::vector<std::string> problems_;
};

// data/page.ini of a program folder.
std::filesystem::path pageProfilePath(const std::filesystem::path& programDir);

// The profile the browser session and the zone refresh read, and that each publication
// reloads from the file before its first step.
class PageProfileSource {
public:
    // `unnamed`: the layout in force while the file names none.
    explicit PageProfileSource(std::filesystem::path file = {}, SiteLayout unnamed = builtInLayout())
        : file_(std::move(file)), unnamed_(unnamed), current_(std::make_shared<const PageProfile>(unnamed)) {}

    // Reads the file again (a missing one gives the table's values) and makes it current.
    std::shared_ptr<const PageProfile> reload();
    std::shared_ptr<const PageProfile> current() const;

private:
    std::filesystem::path file_;
    SiteLayout unnamed_;
    mutable std::mutex mutex_;
    std::shared_ptr<const PageProfile> current_;
};

}  // namespace clipmill
