#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/publication_journal.h"
#include "settings/run_settings.h"

namespace clipmill {

// An account's publications (the journal's "submitted" lines) in the hour before `nowEpoch`
// and on its local calendar day.
struct PublicationCounts {
    int lastHour = 0;
    int today = 0;
};
PublicationCounts countPublications(const std::vector<JournalEntry>& entries, const std::string& accountId,
                                    long long nowEpoch);

// Publications allowed per account; 0 (or less) is no limit.
struct PublicationLimits {
    int perHour = 0;
    int perDay = 0;
};
// The limits in the main window's fields as they are now.
PublicationLimits publicationLimits(const RunSettings& settings);

// An account at one of its limits, and until when it stays there.
struct LimitReached {
    long long untilEpoch = 0;  // when the hour's oldest publication leaves the hour, or the next midnight
    bool daily = false;        // the day's limit is the one that holds it longest
};
std::optional<LimitReached> publicationLimitReached(const std::vector<JournalEntry>& entries,
                                                   const std::string& accountId, long long nowEpoch,
                                                   const PublicationLimits& limits);

// The status text of an account at its limit: "已达每小时上限，等待至 14:35".
std::string limitStatusText(const LimitReached& limit);

// "HH:MM" of a moment, local time.
std::string clockText(long long epoch);

// The status text of a resting account: "风控休息至 14:35".
std::string restStatusText(long long untilEpoch);

// The accounts the site's risk control refused for posting too often, each resting until a
// given moment. Kept in a small file so that a rest outlives a restart; the file is replaced
// atomically, and one that is there but cannot be read is never overwritten.
class AccountRests {
public:
    // Reads the file, if there is one.
    explicit AccountRests(std::filesystem::path file);

    // Puts the account to rest for `hours` from `nowEpoch` (a longer rest it already has is
    // kept) and writes the file. The rest holds from now on even when `saved` is false.
    struct Started {
        long long untilEpoch = 0;
        bool saved = false;
    };
    Started rest(const std::string& accountId, long long nowEpoch, int hours);

    // When the account's rest ends, or nothing when it is not resting at `nowEpoch`.
    std::optional<long long> restingUntil(const std::string& accountId, long long nowEpoch) const;

    const std::filesystem::path& file() const { return file_; }

private:
    bool saveLocked(long long nowEpoch);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, long long> until_;
    bool fileUnreadable_ = false;
};

}  // namespace clipmill
