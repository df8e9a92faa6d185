/*
 * Works out, for one account, whether pacing keeps it from publishing now and when its next
 * scheduled video would go public, and gives each answer as status text. Rest and limit checks
 * read the shared rests and the journal on every call. restAfterRefusal is the only call that
 * changes anything: it starts a rest in the shared store.
 */
#include "engine/run_pacing.h"

namespace clipmill {

RunPacing::RunPacing(const RunSettings& settings, std::optional<ScheduleSettings> schedule,
                     const PublicationJournal* journal, AccountRests* rests)
    : settings_(settings), schedule_(schedule), journal_(journal), rests_(rests) {}

// Without a journal the history reads as empty, so the limits and the schedule see no earlier
// publications.
std::vector<JournalEntry> RunPacing::entries() const { return journal_ ? journal_->read() : std::vector<JournalEntry>{}; }

std::optional<std::string> RunPacing::restText(const std::string& accountId, long long nowEpoch) const {
    if (!rests_) return std::nullopt;
    const std::optional<long long> until = rests_->restingUntil(accountId, nowEpoch);
    if (!until) return std::nullopt;
    return restStatusText(*until);
}

std::optional<std::string> RunPacing::limitText(const std::string& accountId, long long nowEpoch) const {
    const PublicationLimits limits = publicationLimits(settings_);
    // A limit of zero or less is off; with both off the journal is not read at all.
    if (limits.perHour <= 0 && limits.perDay <= 0) return std::nullopt;
    const std::optional<LimitReached> reached = publicationLimitReached(entries(), accountId, nowEpoch, limits);
    if (!reached) return std::nullopt;
    return limitStatusText(*reached);
}

std::optional<std::string> RunPacing::nextSchedule(const std::string& accountId, long long nowEpoch) const {
    if (!schedule_) return std::nullopt;
    const std::optional<long long> at =
        nextScheduledTime(nowEpoch, latestScheduledTime(entries(), accountId), *schedule_);
    if (!at) return std::nullopt;
    return scheduleText(*at);
}

std::optional<std::string> RunPacing::restAfterRefusal(const std::string& accountId, long long nowEpoch) {
    const int hours = settings_.编辑框_风控休息.number();
    // A rest length of 0 hours or less turns resting after refusals off.
    if (!rests_ || hours <= 0) return std::nullopt;
    return restStatusText(rests_->rest(accountId, nowEpoch, hours).untilEpoch);
}

}  // namespace clipmill
