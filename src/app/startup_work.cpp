/*
 * Runs the start-up window's background work on threads of its own and forwards the window's
 * buttons to the self-update and desktop helpers. The threads share one Waiter built on stop_, so
 * one stop request reaches every wait. The destructor therefore requests the stop, stops the
 * downloads, and only then joins the threads.
 */
#include "app/startup_work.h"

#include "app/run_log.h"
#include "platform/desktop_shortcut.h"
#include "platform/user_folders.h"
#include "support/random.h"
#include "support/thread_guard.h"
#include "update/notices.h"

namespace clipmill {

namespace {

UpdateServers updateServers(const OutsideAddresses& addresses) {
    return UpdateServers{addresses.updateServers, addresses.productFolder};
}

}  // namespace

// clock_ and stop_ are declared before waiter_, and waiter_ before update_, so each exists when
// the next is built from it.
StartupWork::StartupWork(Services services)
    : s_(std::move(services)),
      waiter_(clock_, stop_),
      update_(SelfUpdate::Services{updateServers(s_.addresses), s_.folder,
                                   [&log = s_.log](const std::string& line) { log.write(line); }, s_.view, s_.dialogs,
                                   downloader_, waiter_}) {}

StartupWork::~StartupWork() {
    // The stop comes before the joins so threads blocked in waits or downloads can return instead
    // of blocking the join.
    stop_.request();
    downloader_.stopAll();
    for (auto& thread : threads_) thread.join();
}

std::string StartupWork::serverA() const {
    // With no update servers configured, the result is an empty string rather than a call to
    // front() on an empty vector.
    return s_.addresses.updateServers.empty() ? std::string() : s_.addresses.updateServers.front();
}

void StartupWork::showDisclaimer() { clipmill::showDisclaimer(s_.dialogs, documentsFolder(), s_.addresses.makerSite); }

void StartupWork::startBackgroundThreads() {
    threads_.emplace_back([this] {
        runGuarded("update check", [this] {
            update_.startupUpdateStep();
            // The quote is skipped when a stop came during the update step.
            if (!stop_.requested()) showQuoteOfTheDay(s_.addresses.quoteUrl, s_.view);
        });
    });
    threads_.emplace_back([this] {
        runGuarded("announcement",
                   [this] { showAnnouncement(serverA(), s_.view, [] { return randomInclusive(1, 17); }); });
    });
}

void StartupWork::startVersionLoop(WindowState& mainWindow) {
    threads_.emplace_back([this, &mainWindow] {
        runGuarded("version check", [&] { showVersionLoop(updateServers(s_.addresses), mainWindow, waiter_); });
    });
}

bool StartupWork::openLatest() { return update_.openLatest(); }

// An installed program file has no icon beside it; the package put one among the system's.
void StartupWork::createShortcut() {
    // A portable copy passes an empty icon string.
    createDesktopShortcut("Clipmill", s_.programFile, desktopFolder(),
                          s_.folder.installed() ? installedProgramIcon() : std::string());
}

void StartupWork::openAdvertisement(const std::string& link) { clipmill::openAdvertisement(link, s_.dialogs); }

}  // namespace clipmill
