/*
 * Paces each account's publications. It takes the times of one account's submitted journal lines,
 * sorts them, and cuts a sliding hour and a calendar day from them, either to count publications
 * or to say when the account falls back under its limits. AccountRests keeps risk-control rests in
 * memory and in a JSON file that maps account ids to end epochs. A mutex serializes its calls, and
 * ended rests are pruned at each save.
 */
#include "engine/pacing.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <ctime>

#include "engine/local_days.h"
#include "support/atomic_file.h"

namespace clipmill {

namespace {

constexpr long long kHourSeconds = 3600;

// The local midnight that starts the day of `epoch`, `daysLater` days on.
long long midnightOf(long long epoch, int daysLater) { return localMoment(localTimeOf(epoch), daysLater, 0); }

// When the account's publications were made, oldest first. Lines of older versions carry
// only their local time.
std::vector<long long> publicationTimes(const std::vector<JournalEntry>& entries, const std::string& accountId) {
    std::vector<long long> times;
    for (const JournalEntry& entry : entries) {
        if (entry.event != kEventSubmitted || entry.accountId != accountId) continue;
        // A line without an epoch falls back to its local time text; a time that does not parse
        // gives 0 and is left out.
        const long long at = entry.epoch != 0 ? entry.epoch : epochOfLocalTime(entry.time);
        if (at != 0) times.push_back(at);
    }
    std::sort(times.begin(), times.end());
    return times;
}

// A clock set back may leave publications "after" now: they still count.
std::vector<long long> since(const std::vector<long long>& times, long long from) {
    // For whole seconds, the first time above from - 1 is the first time at or after from, so
    // every time >= from is kept, including times later than now.
    return {std::upper_bound(times.begin(), times.end(), from - 1), times.end()};
}

}  // namespace

PublicationCounts countPublications(const std::vector<JournalEntry>& entries, const std::string& accountId,
                                    long long nowEpoch) {
    const std::vector<long long> times = publicationTimes(entries, accountId);
    // The hour window starts at now - 3599: with now = 10000, a publication at 6401 counts and one
    // at 6400 does not.
    return {static_cast<int>(since(times, nowEpoch - kHourSeconds + 1).size()),
            static_cast<int>(since(times, midnightOf(nowEpoch, 0)).size())};
}

PublicationLimits publicationLimits(const RunSettings& settings) {
    return {settings.编辑框_每小时上限.number(), settings.编辑框_每日上限.number()};
}

std::optional<LimitReached> publicationLimitReached(const std::vector<JournalEntry>& entries,
                                                   const std::string& accountId, long long nowEpoch,
                                                   const PublicationLimits& limits) {
    const std::vector<long long> times = publicationTimes(entries, accountId);
    std::optional<LimitReached> reached;
    const std::vector<long long> hour = since(times, nowEpoch - kHourSeconds + 1);
    if (limits.perHour > 0 && static_cast<int>(hour.size()) >= limits.perHour) {
        // Below the limit again once all but limit - 1 of the hour's publications have left it.
        const long long leaves = hour[hour.size() - static_cast<std::size_t>(limits.perHour)] + kHourSeconds;
        reached = LimitReached{leaves, false};
    }
    if (limits.perDay > 0 && static_cast<int>(since(times, midnightOf(nowEpoch, 0)).size()) >= limits.perDay) {
        const long long midnight = midnightOf(nowEpoch, 1);
        // When both limits hold, the later end wins, and a tie is reported as daily.
        if (!reached || midnight >= reached->untilEpoch) reached = LimitReached{midnight, true};
    }
    return reached;
}

std::string clockText(long long epoch) {
    const std::tm local = localTimeOf(epoch);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

std::string limitStatusText(const LimitReached& limit) {
    return std::string(limit.daily ? "已达每日上限" : "已达每小时上限") + "，等待至 " + clockText(limit.untilEpoch);
}

std::string restStatusText(long long untilEpoch) { return "风控休息至 " + clockText(untilEpoch); }

AccountRests::AccountRests(std::filesystem::path file) : file_(std::move(file)) {
    const ExistingContent existing = readExistingContent(file_);
    // This is remembered for the life of the object; every later save then keeps rests in memory
    // only.
    fileUnreadable_ = existing.state == ExistingContent::State::Unreadable;
    if (existing.state != ExistingContent::State::Read) return;
    rapidjson::Document doc;
    doc.Parse(existing.bytes.c_str(), existing.bytes.size());
    // A file that reads but holds no rests is rewritten at the next rest: nothing in it can be kept.
    if (doc.HasParseError() || !doc.IsObject()) return;
    for (const auto& member : doc.GetObject())
        if (member.value.IsInt64()) until_[member.name.GetString()] = member.value.GetInt64();
}

AccountRests::Started AccountRests::rest(const std::string& accountId, long long nowEpoch, int hours) {
    std::lock_guard lock(mutex_);
    // An account without a rest gets 0 here, so max takes the new end; negative hours count as
    // zero.
    long long& until = until_[accountId];
    until = std::max(until, nowEpoch + std::max(hours, 0) * kHourSeconds);
    // The value is copied before saving because saveLocked erases rests that are over. With 0
    // hours this entry ends at nowEpoch and is erased, which would leave the reference dangling.
    const long long ends = until;
    return {ends, saveLocked(nowEpoch)};
}

std::optional<long long> AccountRests::restingUntil(const std::string& accountId, long long nowEpoch) const {
    std::lock_guard lock(mutex_);
    auto it = until_.find(accountId);
    // A rest ends exactly at its epoch: at untilEpoch the account is free.
    if (it == until_.end() || it->second <= nowEpoch) return std::nullopt;
    return it->second;
}

bool AccountRests::saveLocked(long long nowEpoch) {
    // Pruning here means the file holds only rests still running at nowEpoch.
    std::erase_if(until_, [nowEpoch](const auto& rest) { return rest.second <= nowEpoch; });
    if (fileUnreadable_) return false;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
    json.StartObject();
    for (const auto& [id, until] : until_) {
        json.Key(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
        json.Int64(until);
    }
    json.EndObject();
    std::error_code ec;
    // An error creating the folder is left to show up as a failed atomic write.
    std::filesystem::create_directories(file_.parent_path(), ec);
    return writeFileAtomically(file_, std::string(buffer.GetString()) + "\n");
}

}  // namespace clipmill
