/*
 * Starts the program. It sets up the crash reporter, then the Qt application and its look, claims
 * the program folder and builds the Program. It then shows a startup window whose sequence ends by
 * opening the main window. StartupWork needs the startup window, so it is created after the window
 * but before the event loop, and the window's sequence reaches it through the pointer. At exit,
 * the startup work is released before the main window, and both go before the application.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyleFactory>
#include <memory>

#include "app/endpoints.h"
#include "app/fatal_error.h"
#include "app/program.h"
#include "app/startup_work.h"
#include "platform/program_folder.h"
#include "platform/relaunch.h"
#include "ui/chinese_font.h"
#include "ui/main_window.h"
#include "ui/qt_clipboard.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_text.h"
#include "ui/startup_window.h"

namespace {

clipmill::ScreenSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the size is a default-constructed ScreenSize.
    if (!screen) return {};
    const QSize size = screen->size();
    return {size.width(), size.height()};
}

void useProgramLook(QApplication& app) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    clipmill::ui::useChineseFont(app);
}

// The reporter's box: the reporter process has no application until it needs this one.
clipmill::FatalErrorBox fatalErrorBox(int argc, char** argv) {
    // argc and argv are captured by value, and the lambda is mutable because QApplication takes
    // argc by reference.
    return [argc, argv](const std::string& caption, const std::string& text) mutable {
        QApplication app(argc, argv);
        useProgramLook(app);
        QMessageBox::critical(nullptr, clipmill::ui::toQt(caption), clipmill::ui::withLf(clipmill::ui::toQt(text)));
    };
}

}  // namespace

int main(int argc, char** argv) {
    const clipmill::ProgramFile programFile = clipmill::programFileOfThisProcess();
    const clipmill::ProgramFolder folder = clipmill::programFolderFor(programFile.dir);
    // Read from the arguments before the folder is claimed, so the claim can tell a handover from
    // a second start.
    const bool handedOver = clipmill::startedByHandover(argc, argv);
    // Started before QApplication exists, so its error box builds its own application when it has
    // to show.
    clipmill::startCrashReporter(folder.path, fatalErrorBox(argc, argv));

    QApplication app(argc, argv);
    useProgramLook(app);

    clipmill::ui::QtDialogs dialogs;
    const auto folderLock = clipmill::claimProgramFolder(folder, handedOver, dialogs);
    // Without the folder lock, the process exits with code 1 before building anything else.
    if (!folderLock) return 1;
    clipmill::ui::QtClipboard clipboard(&app);
    clipmill::Program program(programFile, folder, clipmill::Desktop{dialogs, clipboard, primaryScreenSize});
    program.log().write(clipmill::programFolderLine(folder));

    // Startup dialogs get their own parent, the startup window, because `dialogs` is parented to
    // the main window only once that window opens.
    clipmill::ui::QtDialogs startupDialogs;
    std::unique_ptr<clipmill::ui::MainWindow> mainWindow;
    std::unique_ptr<clipmill::StartupWork> startupWork;
    // Runs from inside the startup sequence, after startupWork has been set below. The main window
    // must exist before the dialogs are parented to it and before the hot key is claimed.
    auto openMainWindow = [&] {
        program.prepareMainWindow();
        mainWindow = std::make_unique<clipmill::ui::MainWindow>(program);
        dialogs.setParentWindow(mainWindow.get());
        startupWork->startVersionLoop(program.window());
        mainWindow->claimHotKey();
        mainWindow->show();
    };
    clipmill::ui::StartupWindow startup([&](clipmill::ui::StartupWindow& window) {
        clipmill::ui::runStartupSequence(window, program.log(), *startupWork, clipmill::installFatalErrorHandler,
                                         openMainWindow);
    });
    startupDialogs.setParentWindow(&startup);
    startupWork = std::make_unique<clipmill::StartupWork>(clipmill::StartupWork::Services{
        folder, programFile.path(), clipmill::loadOutsideAddresses(program.programDir()),
        program.log(), startup, startupDialogs});
    clipmill::ui::connectStartupWork(startup, *startupWork);
    startup.show();
    const int exitCode = QApplication::exec();
    // Released in this order before QApplication goes out of scope.
    startupWork.reset();
    mainWindow.reset();
    return exitCode;
}
