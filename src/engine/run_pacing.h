#pragma once

#include <optional>
#include <string>

#include "engine/pacing.h"
#include "engine/publication_journal.h"
#include "engine/schedule_rule.h"
#include "settings/run_settings.h"

namespace clipmill {

// What the pacing settings, the journal and the accounts' rests say about one account's turn:
// whether it may publish now, and when its next scheduled video goes public. The schedule
// settings are those checked when the run started; the limits and the rest's length are read
// as they are each time.
class RunPacing {
public:
    // `schedule`: nothing when videos go public at once. `journal` and `rests` may be null.
    RunPacing(const RunSettings& settings, std::optional<ScheduleSettings> schedule, const PublicationJournal* journal,
              AccountRests* rests);

    bool scheduling() const { return schedule_.has_value(); }

    // The status text of an account resting after a refusal ("风控休息至 14:35"), or nothing.
    std::optional<std::string> restText(const std::string& accountId, long long nowEpoch) const;
    // The status text of an account at its hourly or daily limit, or nothing.
    std::optional<std::string> limitText(const std::string& accountId, long long nowEpoch) const;
    // When the account's next video goes public, "YYYY-MM-DD HH:MM"; nothing when that would be
    // beyond what the site takes. Only while scheduling.
    std::optional<std::string> nextSchedule(const std::string& accountId, long long nowEpoch) const;
    // Puts the account to rest after the site refused it for posting too often; the status text
    // to show, or nothing when the rest is set to 0 hours.
    std::optional<std::string> restAfterRefusal(const std::string& accountId, long long nowEpoch);

private:
    std::vector<JournalEntry> entries() const;

    const RunSettings& settings_;
    std::optional<ScheduleSettings> schedule_;
    const PublicationJournal* journal_;
    AccountRests* rests_;
};

}  // namespace clipmill
