/*
 * Settles journal publications whose outcome is not yet known, either by finding them in the
 * site's submission list for the account or by the user's answer. Each decision is a new journal
 * entry built from the open one by followingEntry. A publication found on the site is then
 * followed by disposing of its video and a disposed entry, as long as the file at its path is
 * still the same video. In one settle pass, each account's list is fetched at most once.
 */
#include "engine/undecided_publications.h"

#include <algorithm>
#include <map>

#include "support/utf8_text.h"

namespace clipmill {

namespace {

// Once the site has it, the video leaves its folder; a file that is another one now stays.
bool disposeIfSame(PublicationJournal& journal, VideoMaterial& material, const JournalEntry& submitted) {
    // A missing file is not disposed of but still gets its disposed entry. A different file at the
    // path blocks both, and so does a disposal that fails.
    const std::optional<VideoIdentity> now = identifyVideo(submitted.video.path);
    if (now && *now != submitted.video) return false;
    if (now && !material.disposeVideo(submitted.video.path)) return false;
    return journal.append(followingEntry(submitted, kEventDisposed));
}

}  // namespace

JournalEntry followingEntry(const JournalEntry& open, const char* event) {
    JournalEntry entry = open;
    entry.event = event;
    // The time, epoch, address, tab and reason describe the open event only, so they are cleared.
    // Everything else, such as the account, video, title and schedule, carries over.
    entry.time.clear();
    entry.epoch = 0;
    entry.landedAddress.clear();
    entry.tabId.clear();
    entry.reason.clear();
    entry.reasonText.clear();
    // The submit time is carried forward so that submittingEpoch still finds it once a later entry
    // has replaced the submitting one.
    if (open.event == kEventSubmitting) entry.submittingEpoch = open.epoch;
    return entry;
}

long long submittingEpoch(const JournalEntry& open) {
    // Prefers the carried-forward submit time, then the entry's own epoch, and falls back to
    // parsing its time text.
    if (open.submittingEpoch != 0) return open.submittingEpoch;
    return open.epoch != 0 ? open.epoch : epochOfLocalTime(open.time);
}

SubmissionMatch matchSubmission(const std::string& title, long long submittedAt,
                                const std::optional<std::vector<SiteSubmission>>& list, long long now) {
    SubmissionMatch match;
    // A list that could not be fetched leaves the publication undecided.
    if (!list) return match;
    const std::string wanted = trimmedText(title);
    for (const SiteSubmission& submission : *list) {
        // An empty wanted title never matches, not even an empty title on the site.
        if (trimmedText(submission.title) != wanted || wanted.empty()) continue;
        // A site entry created before the submit, allowing for clock slack, is an older video with
        // the same title. A created time of 0 is unknown and still matches.
        if (submission.createdEpoch != 0 && submission.createdEpoch < submittedAt - kClockSlackSeconds) continue;
        match.decision = SubmissionMatch::Decision::Published;
        match.submission = submission;
        return match;
    }
    // Only a list that reaches back past the submit can say it is not there: a list whose
    // oldest entry is newer may hold it on a later page.
    const bool reachesBack = std::any_of(list->begin(), list->end(), [submittedAt](const SiteSubmission& s) {
        return s.createdEpoch != 0 && s.createdEpoch < submittedAt - kClockSlackSeconds;
    });
    // An empty list, or one holding an entry older than the submit, rules the video out, but only
    // once kNotFoundAfterSeconds have passed since the submit. Before that, or when the list holds
    // only newer entries, the publication stays undecided.
    if ((list->empty() || reachesBack) && now >= submittedAt + kNotFoundAfterSeconds)
        match.decision = SubmissionMatch::Decision::NotPublished;
    return match;
}

SettleCounts settleUndecided(PublicationJournal& journal, VideoMaterial& material, const SubmissionsOf& submissionsOf,
                             const std::string& accountId, const std::function<long long()>& now) {
    SettleCounts counts;
    std::map<std::string, std::optional<std::vector<SiteSubmission>>> lists;  // one fetch per account
    for (const JournalEntry& open : journal.openPublications()) {
        // An empty accountId settles the open publications of every account.
        if (!undecided(open) || (!accountId.empty() && open.accountId != accountId)) continue;
        const std::optional<VideoIdentity> file = identifyVideo(open.video.path);
        // A different file now at the path keeps the entry open and counts it as left alone. A
        // missing file does not stop the check.
        if (file && *file != open.video) {
            ++counts.leftAlone;
            continue;
        }
        auto list = lists.find(open.accountId);
        // The result is cached even when it is nothing (no fetcher, or a failed fetch), so a
        // failing account is asked only once per pass.
        if (list == lists.end())
            list = lists.emplace(open.accountId, submissionsOf ? submissionsOf(open.accountId) : std::nullopt).first;
        const SubmissionMatch match = matchSubmission(open.title, submittingEpoch(open), list->second, now());
        if (match.decision == SubmissionMatch::Decision::Undecided) {
            ++counts.undecided;
        } else if (match.decision == SubmissionMatch::Decision::NotPublished) {
            JournalEntry failed = followingEntry(open, kEventFailed);
            const FailureReason reason = notFoundFailure();
            failed.reason = reason.word;
            failed.reasonText = reason.text;
            journal.append(failed);
            ++counts.notPublished;
        } else {
            JournalEntry submitted = followingEntry(open, kEventSubmitted);
            submitted.evidence = "网站稿件列表";
            submitted.aid = match.submission.aid;
            submitted.bvid = match.submission.bvid;
            // Disposal follows only a submitted entry that was actually recorded; whether the
            // disposal succeeds does not change the count.
            if (journal.append(submitted)) disposeIfSame(journal, material, submitted);
            ++counts.published;
        }
    }
    return counts;
}

bool decideByHand(PublicationJournal& journal, VideoMaterial& material, const JournalEntry& open, bool published) {
    if (!published) {
        JournalEntry failed = followingEntry(open, kEventFailed);
        failed.reason = kFailUserNotPublished;
        failed.reasonText = failureText(kFailUserNotPublished);
        return journal.append(failed);
    }
    JournalEntry submitted = followingEntry(open, kEventSubmitted);
    submitted.evidence = "用户手动确认";
    if (!journal.append(submitted)) return false;
    disposeIfSame(journal, material, submitted);
    return true;
}

}  // namespace clipmill
