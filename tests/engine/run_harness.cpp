/*
 * Test doubles and a harness around a run controller: the material double hands out videos queued
 * per folder, the publisher double plays back queued result codes after waiting simulated seconds,
 * and the browser double counts closes and titles. RunHarness wires these, a temporary folder, the
 * window state, the account table and a fake or system clock into one RunController. It also
 * records what the run shows: captions, cell changes, log lines, notices and journal entries. The
 * material, publisher and browser doubles lock their own mutex, so the worker can call them while
 * the test thread reads their records.
 */
#include "engine/run_harness.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "settings/control_table.h"

namespace clipmill::testing {

// Only the exact texts "[x]" and "[ ]" change a check box; any other text, the empty one included,
// is set as the control's text.
void apply(WindowState& window, const std::vector<Setting>& settings) {
    for (const auto& s : settings) {
        if (s.text == "[x]" || s.text == "[ ]")
            window.setChecked(s.control, s.text == "[x]");
        else
            window.setText(s.control, s.text);
    }
}

std::string ScriptedMaterial::selectVideo(const std::string& folder, int row, const HeldBack& held) {
    // The hook runs before the mutex is taken, because selections() locks the same non-recursive
    // mutex; the index it gets is the count of earlier selections, so the first call gets 0.
    if (onSelect) onSelect(static_cast<int>(selections().size()));
    std::lock_guard lock(mutex_);
    selections_.emplace_back(folder, row);
    // Returns the first queued video that the held-back check does not hold; a HeldBack without a
    // holds function holds nothing. Returns "" when the folder has no videos or all are held; the
    // chosen video stays queued until disposed.
    for (const std::string& video : videos_[folder])
        if (!held.holds || !held.holds(video)) return video;
    return {};
}

bool ScriptedMaterial::disposeVideo(const std::string& videoPath) {
    // A failing disposal records nothing and leaves every queue as it was.
    if (disposalsFail) return false;
    std::lock_guard lock(mutex_);
    disposed_.push_back(videoPath);
    // The path leaves every folder's queue, so a later selection in any folder cannot pick it
    // again.
    for (auto& [folder, queue] : videos_) std::erase(queue, videoPath);
    return true;
}

void ScriptedMaterial::queue(const std::string& folder, const std::string& video) {
    std::lock_guard lock(mutex_);
    videos_[folder].push_back(video);
}

std::vector<std::pair<std::string, int>> ScriptedMaterial::selections() const {
    std::lock_guard lock(mutex_);
    return selections_;
}

std::vector<std::string> ScriptedMaterial::disposed() const {
    std::lock_guard lock(mutex_);
    return disposed_;
}

namespace {

PublishOutcome givenUp(const PublishContext& context) {
    // A give-up counts as not published, with the failure built from the context's giveUpSeconds,
    // and is flagged gaveUp.
    PublishOutcome outcome = outcomeOf(Verdict::NotPublished, givenUpFailure(context.giveUpSeconds));
    outcome.gaveUp = true;
    return outcome;
}

// Waits `seconds`, asking whether to give up once a second; the outcome that ended it early.
std::optional<PublishOutcome> spend(int seconds, PublishContext& context) {
    // Asks giveUpNow before each one-second wait and once more after the last one, so 3 seconds
    // means up to 4 checks and 3 waits, and 0 seconds still means one check. A wait that returns
    // false ends with the stopped failure.
    for (int s = 0; s < seconds; ++s) {
        if (context.giveUpNow()) return givenUp(context);
        if (!context.waiter.waitSeconds(1)) return outcomeOf(Verdict::NotPublished, stoppedFailure());
    }
    if (context.giveUpNow()) return givenUp(context);
    return std::nullopt;
}

}  // namespace

PublishOutcome ScriptedPublisher::publish(const UploadJob& job, PublishContext& context) {
    int duration;
    // With no results queued, every call counts as published (1).
    int result = 1;
    int call;
    {
        // One locked step records the job and its call index, stamps the start in clock
        // milliseconds (0 without a clock), copies the duration and pops the next result. A setter
        // called later affects only the next call.
        std::lock_guard lock(mutex_);
        jobs_.push_back(job);
        call = static_cast<int>(jobs_.size()) - 1;
        startTimes_.push_back(clock ? clock->now().count() : 0);
        duration = duration_;
        if (!results_.empty()) {
            result = results_.front();
            results_.pop_front();
        }
    }
    if (onStart) onStart(call);
    // An early end returns here, but the result popped for this call is already used up.
    if (auto early = spend(duration, context)) return *early;
    int tail;
    std::string failure;
    {
        std::lock_guard lock(mutex_);
        tail = tail_;
        failure = failure_;
    }
    if (result == 0) return outcomeOf(Verdict::NotPublished, {failure, failureText(failure)});
    // A signed-out result returns before onSubmitting, so the context never sees a submission for
    // it.
    if (result == kSignedOutResult) {
        PublishOutcome signedOut = outcomeOf(Verdict::NotPublished, bannedFailure());
        signedOut.accountUnusable = signedOut.signedOut = true;
        return signedOut;
    }
    // Verification only calls the hook; the call then goes on as a normal published result.
    if (result == kVerificationResult && context.onVerification) context.onVerification();
    // The submission is announced with a fixed page address and tab name; if the context refuses
    // it, the call ends as a journal failure before any unknown, refused or published result.
    if (context.onSubmitting && !context.onSubmitting({"http://127.0.0.1:1/video/upload.html", "TAB1"}))
        return outcomeOf(Verdict::NotPublished, journalFailure());
    if (result == kUnknownResult) return outcomeOf(Verdict::Unknown, answerUnseenFailure(), "scripted");
    if (result == kRefusedResult) {
        // The refusal carries the same site code and message twice: in the failure and in the
        // site's answer.
        PublishOutcome refused = outcomeOf(Verdict::Refused, siteRefusal(21566, "投稿过于频繁，请稍后再试"));
        refused.answer = SiteAnswer{true, 21566, "投稿过于频繁，请稍后再试"};
        return refused;
    }
    // Reached by 1, 4 and any code not handled above, so afterSubmit runs only on published paths.
    if (afterSubmit) afterSubmit(call);
    // The page lingers on the fresh form; nothing it meets now undoes the publication.
    PublishOutcome published = publishedWith("scripted");
    published.siteId = siteId;
    // A give-up or stop during the tail still returns published; only the early outcome's gaveUp
    // flag is copied.
    if (auto early = spend(tail, context)) published.gaveUp = early->gaveUp;
    return published;
}

void ScriptedPublisher::setTailSeconds(int seconds) {
    std::lock_guard lock(mutex_);
    tail_ = seconds;
}

void ScriptedPublisher::setFailure(std::string reason) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
}

void ScriptedPublisher::setResults(std::deque<int> results) {
    std::lock_guard lock(mutex_);
    results_ = std::move(results);
}

void ScriptedPublisher::setDurationSeconds(int seconds) {
    std::lock_guard lock(mutex_);
    duration_ = seconds;
}

std::vector<UploadJob> ScriptedPublisher::jobs() const {
    std::lock_guard lock(mutex_);
    return jobs_;
}

std::vector<long long> ScriptedPublisher::startTimes() const {
    std::lock_guard lock(mutex_);
    return startTimes_;
}

void RecordingBrowser::closeBrowser() {
    std::lock_guard lock(mutex_);
    ++closes_;
}

void RecordingBrowser::setBrowserTitle(const std::string& title) {
    std::lock_guard lock(mutex_);
    titles_.push_back(title);
}

int RecordingBrowser::closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
}

std::vector<std::string> RecordingBrowser::titles() const {
    std::lock_guard lock(mutex_);
    return titles_;
}

// dir, the clocks, window, table, journal and rests are declared before controller, so they exist
// when the environment takes references to them.
RunHarness::RunHarness(bool realTime)
    : realTime(realTime),
      window(controlTable()),
      journal(dir.path() / "data" / "发布记录.jsonl"),
      rests(dir.path() / "data" / "风控休息.json"),
      controller(RunEnvironment{
          realTime ? static_cast<Clock&>(realClock) : clock, window, table,
          RunServices{material, composer, publisher, redialer, browser}, dir.path() / "data" / "list",
          [this](const std::filesystem::path& path, AccountRecord& record) {
              record.clear();
              // A missing account file still leaves the record cleared; an existing one gets
              // nickname "nick-" plus its stem, and a site id and collection only when the maps
              // hold that stem.
              if (!std::filesystem::exists(path)) return false;
              record.setText("昵称", "nick-" + path.stem().string());
              std::lock_guard lock(mutex_);
              if (auto it = siteIds.find(path.stem().string()); it != siteIds.end()) record.setText("站点id", it->second);
              if (auto it = collections.find(path.stem().string()); it != collections.end()) record.setText("合集", it->second);
              return true;
          },
          [this](int low, int high) {
              draws.emplace_back(low, high);
              // Defaults to the lower bound clamped at 0: draw(5, 2) gives 2, draw(-3, 4) gives 0.
              return draw ? draw(low, high) : std::max(0, std::min(low, high));
          },
          &journal,
          [this](const std::filesystem::path& path, const AccountRecord& record) {
              std::lock_guard lock(mutex_);
              // Saving an account only keeps its site id, keyed by file stem.
              siteIds[path.stem().string()] = record.text("站点id");
              return true;
          },
          [this](const std::string&) {
              std::lock_guard lock(mutex_);
              // Hands the run a copy; nullopt means the list cannot be read.
              return siteList;
          },
          [this] {
              const Clock& used = this->realTime ? static_cast<const Clock&>(realClock) : clock;
              // Epoch seconds are epochStart plus whole seconds of clock time: 12500 ms gives
              // epochStart + 12.
              return epochStart + used.now().count() / 1000;
          },
          [this](const std::string& text) {
              std::lock_guard lock(mutex_);
              told.push_back(text);
          },
          {},
          &rests,
          [this](const std::string& line) {
              std::lock_guard lock(mutex_);
              logLines.push_back(line);
          },
          [this](const std::string& title, const std::string& body) {
              std::lock_guard lock(mutex_);
              notices.push_back(title + " | " + body);
          }}) {
    // The publisher stamps start times on the same clock the run waits on, so gaps between starts
    // are simulated milliseconds.
    publisher.clock = realTime ? static_cast<Clock*>(&realClock) : &clock;
    window.subscribe([this](const std::string& control, ControlField field) {
        // Each caption or text change appends the control's value after the change, building a
        // per-control history.
        if (field != ControlField::Caption && field != ControlField::Text) return;
        const std::string value = field == ControlField::Caption ? window.caption(control) : window.text(control);
        std::lock_guard lock(mutex_);
        captions_[control].push_back(value);
    });
    table.subscribe([this](const AccountTable::Event& e) {
        // Only changed cells are recorded, as the cell's value after the change, keyed by row and
        // column.
        if (e.change != AccountTable::Change::CellChanged) return;
        const std::string value = table.cell(e.row, e.column);
        std::lock_guard lock(mutex_);
        cells_[{e.row, e.column}].push_back(value);
    });
}

RunHarness::~RunHarness() = default;

// Videos are named 1.mp4 up to videos.mp4 and always queue under the real folder, even when
// folderCell puts another path in the row. The index cell is row + 1, and the new row becomes
// current.
int RunHarness::addAccount(const std::string& id, int videos, const std::string& folderCell) {
    const std::string folder = folderOf(id);
    std::filesystem::create_directories(folder);
    dir.write("data/list/" + id + ".json", "{}");
    for (int v = 1; v <= videos; ++v) {
        auto path = dir.write("videos/" + id + "/" + std::to_string(v) + ".mp4", "video");
        material.queue(folder, path.string());
    }
    const int row = table.appendRow();
    table.setCell(row, kColumnIndex, std::to_string(row + 1));
    table.setCell(row, kColumnFolder, folderCell.empty() ? folder : folderCell);
    table.setCell(row, kColumnId, id);
    table.setCurrentRow(row);
    return row;
}

std::string RunHarness::folderOf(const std::string& id) const { return (dir.path() / "videos" / id).string(); }

void RunHarness::runToEnd() {
    controller.toggleRun();
    controller.joinWorker();
}

void RunHarness::runFor(long long ms) {
    if (realTime) {
        controller.toggleRun();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        controller.toggleRun();
        controller.joinWorker();
        return;
    }
    // The test thread waits ms on the fake clock, with a stop signal that is never raised, between
    // enterThread and leaveThread. It presses Stop before leaving and joins the worker after.
    StopSignal never;
    Waiter testWaiter(clock, never);
    clock.enterThread();
    controller.toggleRun();
    testWaiter.waitMs(ms);
    controller.toggleRun();
    clock.leaveThread();
    controller.joinWorker();
}

std::vector<std::string> RunHarness::journalEvents() const {
    std::vector<std::string> events;
    for (const auto& entry : journal.read())
        events.push_back(entry.reason.empty() ? entry.event : entry.event + " " + entry.reason);
    return events;
}

std::vector<std::string> RunHarness::captionsOf(const std::string& control) const {
    std::lock_guard lock(mutex_);
    auto it = captions_.find(control);
    // A control with no recorded change gives an empty history.
    return it == captions_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> RunHarness::cellHistory(int row, int column) const {
    std::lock_guard lock(mutex_);
    auto it = cells_.find({row, column});
    return it == cells_.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace clipmill::testing
