/*
 * Builds and wires the program's long-lived objects. The constructor creates the window state, the
 * store, and the log, journal and rest files under the program directory, then a Services bundle
 * of automation, browser, publisher, composer, material and redialer, and last the RunController,
 * which gets a RunEnvironment of callbacks into those objects. prepareMainWindow runs the start-up
 * steps that need no window and starts a background check of unfinished publications. A promise
 * and shared_future pair lets a run wait for that check. Background threads are kept in loaders_
 * and joined by the destructor.
 */
#include "app/program.h"

#include <ctime>
#include <thread>

#include "accounts/account_file.h"
#include "app/broadband_redialer.h"
#include "app/endpoints.h"
#include "browser/cdp/cdp_automation.h"
#include "browser/failure_record.h"
#include "browser/page_profile.h"
#include "browser/upload_page.h"
#include "catalogue/category_lists.h"
#include "engine/job_composer.h"
#include "engine/title_pool.h"
#include "engine/unfinished_publications.h"
#include "engine/video_material.h"
#include "platform/desktop_open.h"
#include "settings/control_table.h"
#include "settings/persistence.h"
#include "support/thread_guard.h"
#include "support/version.h"

namespace clipmill {

namespace fs = std::filesystem;

namespace {
constexpr const char* kProgramFolderLabel = "标签15";
}

// The folder must exist before its data directory and lock file can be made under it.
std::optional<LockFile> claimProgramFolder(const ProgramFolder& folder, bool handedOver, Dialogs& dialogs) {
    if (!createProgramFolder(folder)) {
        dialogs.information(kNoProgramFolderText + folder.path.string());
        return std::nullopt;
    }
    std::error_code ec;
    fs::create_directories(folder.path / "data", ec);
    // Zero patience unless handed over, so a second start in the same folder fails at once instead
    // of waiting.
    auto lock = LockFile::take(folder.path / "data" / "clipmill.lock",
                               handedOver ? kHandoverPatience : std::chrono::milliseconds(0));
    if (!lock) dialogs.information(kAlreadyRunningText);
    return lock;
}

std::string programFolderLine(const ProgramFolder& folder) {
    return "程序目录：" + folder.path.string() + (folder.installed() ? "（安装版）" : "（便携版）");
}

std::string mainWindowCaption() {
    return std::string("Clipmill") + "v" + kProgramVersion + "          按键盘 Ctrl + Alt + K  可以快速开始或停止";
}

// The operations the run hands off to. This is the one place that chooses them.
struct Program::Services {
    // Members are initialised in declaration order, not list order. profiles and titles come
    // before composer, and automation comes before browser and publisher, so every reference
    // passed along points to an object already built.
    Services(Program& program)
        : profiles(pageProfilePath(program.programDir())),
          material(program.window_, program.accounts_, program.programDir()),
          composer(program.window_, titles, {}, &profiles),
          automation(cdp::CdpAutomation::Options{(program.programDir() / "huancun").string()}),
          browser(BrowserSession::Services{automation, program.window_, program.desktop_.dialogs, program.clock_,
                                           program.programDir().string(), loadSiteAddresses(program.programDir()),
                                           program.desktop_.screenSize, &profiles}),
          publisher(PageTools{automation, browser, program.desktop_.clipboard, {}}, &profiles,
                    failureRecordsRoot(program.programDir())),
          redialer(program.window_, loadOutsideAddresses(program.programDir()).ipEcho) {}

    // Bundles references to the members; the bundle must not outlive this Services.
    RunServices forRun() { return RunServices{material, composer, publisher, redialer, browser}; }

    PageProfileSource profiles;
    TitlePool titles;
    VideoMaterialImpl material;
    JobComposerImpl composer;
    cdp::CdpAutomation automation;
    BrowserSession browser;
    UploadPage publisher;
    BroadbandRedialer redialer;
};

Program::Program(ProgramFile programFile, ProgramFolder folder, Desktop desktop)
    : programFile_(std::move(programFile)),
      folder_(std::move(folder)),
      desktop_(std::move(desktop)),
      window_(controlTable()),
      store_(programDir(), window_, accounts_, desktop_.dialogs),
      log_(programDir() / "data"),
      journal_(programDir() / "data" / "发布记录.jsonl"),
      rests_(programDir() / "data" / "风控休息.json"),
      services_(std::make_unique<Services>(*this)) {
    // The shared future is taken before any thread starts, so waiting runs and the promise's owner
    // never race on it. run_ is built last because runEnvironment reads services_.
    startupCheck_ = startupChecked_.get_future().share();
    run_ = std::make_unique<RunController>(runEnvironment());
}

RunEnvironment Program::runEnvironment() {
    RunEnvironment env{clock_, window_, accounts_, services_->forRun(), store_.listFolder(), {}, {}, &journal_};
    env.readAccountFile = [](const fs::path& path, AccountRecord& record) { return readAccountFile(path, record); };
    env.writeAccountFile = [](const fs::path& path, const AccountRecord& record) {
        return writeAccountFile(path, record);
    };
    // The Waiter's StopSignal is never requested, so this wait cannot be stopped from outside. It
    // differs from the start-up check's call only in its last argument.
    env.submissionsOf = [this](const std::string& accountId) {
        StopSignal never;
        Waiter waiter(clock_, never);
        return services_->browser.submissionsOf(accountId, waiter, true);
    };
    env.tellUser = [this](const std::string& text) { desktop_.dialogs.information(text); };
    env.rests = &rests_;
    env.writeRunLog = [this](const std::string& line) { log_.write(line); };
    env.notifyDesktop = [this](const std::string& title, const std::string& body) {
        if (!notices_.show(title, body)) log_.write("桌面提醒未能显示：" + title);
    };
    // Returns true at once when the check never began, for example before prepareMainWindow, or
    // has already finished. Otherwise it shows a caption and polls every 200 ms, and gives false
    // as soon as the waiter reports a stop.
    env.awaitStartupCheck = [this](Waiter& waiter) {
        if (!startupCheckBegun_.load()) return true;
        if (startupCheck_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return true;
        window_.setCaption("分组框6", "正在核对上次未完成的发布，完成后开始");
        while (startupCheck_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            if (!waiter.waitMs(200)) return false;
        return true;
    };
    return env;
}

Program::~Program() {
    // The loader lambdas capture this, so they must end before the members they use are destroyed.
    for (auto& loader : loaders_) loader.join();
}

BrowserSession& Program::browser() { return services_->browser; }

bool Program::redialTest(Waiter& waiter) {
    // exchange tests and sets the flag in one step, so two presses cannot both get past it.
    if (redialTestRunning_.exchange(true)) return false;
    services_->redialer.redial(waiter);
    redialTestRunning_ = false;
    return true;
}

void Program::openProgramFolder() { openWithDesktop(window_.caption(kProgramFolderLabel)); }

bool Program::restart() { return restartProgram(programFile_); }

BrowserAutomation& Program::automation() { return services_->automation; }

PageProfileSource& Program::pageProfiles() { return services_->profiles; }

void Program::prepareMainWindow() {
    std::error_code ec;
    fs::create_directories(store_.listFolder(), ec);
    window_.setText("编辑框_随机封面目录", (programDir() / "img").string());
    restoreSettings(window_, programDir());
    window_.setCaption(kMainWindowName, mainWindowCaption());
    services_->browser.initBrowserEnvironment(InitOrder::StartUp);
    window_.setCaption(kProgramFolderLabel, programDir().string() + "/");
    finishUnfinishedPublications();
}

// The disposal settings are restored by now. The site and the browsers may take a while to
// answer, so this runs beside the window; a run waits for it before it picks a video.
void Program::finishUnfinishedPublications() {
    // Set before the thread is created, so a run started right afterwards already waits for the
    // check.
    startupCheckBegun_ = true;
    loaders_.emplace_back([this] {
        runGuarded("unfinished publications", [this] {
            BrowserSession& browser = services_->browser;
            AccountPages pages;
            pages.tabText = [&browser](const std::string& accountId, const std::string& tabId) {
                return browser.tabTextOf(accountId, tabId);
            };
            pages.successWords = services_->profiles.reload()->alternatives(role::kSuccessText);
            // Only browsers still running are asked: none is opened at start-up. The others
            // are asked at the start of their account's turn.
            pages.submissionsOf = [this](const std::string& accountId) {
                StopSignal never;
                Waiter waiter(clock_, never);
                return services_->browser.submissionsOf(accountId, waiter, false);
            };
            finishOpenPublications(journal_, services_->material, pages,
                                   [] { return static_cast<long long>(std::time(nullptr)); });
        });
        // Set once the guarded work has returned, which releases every run waiting on the shared
        // future.
        startupChecked_.set_value();
    });
}

bool Program::decidePublication(const VideoIdentity& video, bool published) {
    // The stored path is read as UTF-8 so the file name shown in the question keeps its
    // characters.
    const std::string name = fs::u8path(video.path).filename().string();
    const std::string question = published ? "确认视频“" + name + "”已在网站上发布？确认后将按设置处理视频文件。"
                                           : "确认视频“" + name + "”没有发布？确认后它可以再次发布。";
    if (!desktop_.dialogs.confirm(question, "发布记录：")) return false;
    // The journal is read again after the dialog, because the publication may have been decided
    // while the question was open; in that case the result is false.
    const std::optional<JournalEntry> now = journal_.openPublicationOf(video);
    if (!now || !undecided(*now)) return false;
    return decideByHand(journal_, services_->material, *now, published);
}

void Program::loadListsInBackground() {
    // The two lists load on separate threads, each under its own guard label, and both are joined
    // by the destructor.
    loaders_.emplace_back([this] { runGuarded("account list", [this] { store_.loadAccountList(); }); });
    loaders_.emplace_back([this] { runGuarded("zone lists", [this] { fillCategoryLists(window_, programDir()); }); });
}

}  // namespace clipmill
