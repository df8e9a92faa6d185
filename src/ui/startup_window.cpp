/*
 * Builds the program's first window with labels and buttons at fixed positions and a three-part
 * status bar, and runs a start-up sequence once, one second after the first show. Its StartupView
 * methods convert their arguments and queue each change onto the window's thread. Button presses
 * and clicks on the picture leave as signals, which connectStartupWork ties to StartupWork.
 * runStartupSequence is the sequence itself: it ends by opening the main window and moving this
 * one off the screen. Closing the window ends the process through terminate_.
 */
#include "ui/startup_window.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <cstdlib>

#include "app/startup_work.h"
#include "ui/qt_text.h"
#include "ui/state_lines.h"

namespace clipmill::ui {

namespace {

// Places a label at fixed coordinates in the page with no layout; it wraps its text and lets the
// background behind it show through.
QLabel* placeLabel(QWidget* page, const char* name, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, page);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(geometry);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

}  // namespace

StartupWindow::StartupWindow(std::function<void(StartupWindow&)> startupSequence, QWidget* parent)
    : QWidget(parent),
      startupSequence_(std::move(startupSequence)),
      terminate_([](int exitCode) { std::_Exit(exitCode); }) {
    setObjectName(QStringLiteral("启动窗口"));
    setWindowTitle(QStringLiteral("Clipmill"));
    setFixedSize(916, 700);
    move(50, 50);

    auto* page = new QWidget(this);
    page->setGeometry(32, 96, 856, 527);

    productLabel_ = placeLabel(page, "透明标签3", QStringLiteral("软件公告"), {464, 40, 352, 32});
    productLabel_->setStyleSheet(QStringLiteral("color: grey; font-size: 20px;"));
    updateLabel_ = placeLabel(page, "透明标签_更新", QString(), {58, 224, 304, 96});
    updateLabel_->setStyleSheet(QStringLiteral("color: red;"));

    openLatest_ = new QPushButton(QStringLiteral("打开最新版"), page);
    openLatest_->setObjectName(QStringLiteral("超级按钮_打开"));
    openLatest_->setGeometry(42, 328, 320, 58);
    openLatest_->hide();

    advertisement_ = placeLabel(page, "图片框_广告", QString(), {31, 405, 720, 100});
    advertisement_->setCursor(Qt::PointingHandCursor);
    advertisement_->installEventFilter(this);
    connect(openLatest_, &QPushButton::clicked, this, &StartupWindow::openLatestRequested);

    createShortcut_ = new QPushButton(QStringLiteral("创建桌面快捷方式"), page);
    createShortcut_->setObjectName(QStringLiteral("超级按钮_创建快捷方式"));
    createShortcut_->setToolTip(QStringLiteral("在桌面创建快捷方式"));
    createShortcut_->setGeometry(608, 360, 210, 32);
    connect(createShortcut_, &QPushButton::clicked, this, &StartupWindow::createShortcutRequested);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("状态条1"));
    statusBar_->setSizeGripEnabled(false);
    // The bar is placed by hand along the bottom edge: 700 - 22 = 678, across the full 916 px
    // width.
    statusBar_->setGeometry(0, 700 - 22, 916, 22);
    for (int part = 0; part < 3; ++part) {
        auto* label = new QLabel(statusBar_);
        statusParts_.append(label);
        // Only the third part gets stretch, so it takes the width the first two leave.
        statusBar_->addPermanentWidget(label, part == 2 ? 1 : 0);
    }

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("时钟1"));
    timer_->setSingleShot(true);
    // A one-shot of 1000 ms; it is started from showEvent, not here.
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (startupSequence_) startupSequence_(*this);
    });
}

void StartupWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // started_ keeps a later show, such as the one from bringBack, from running the sequence
    // again.
    if (!started_) {
        started_ = true;
        timer_->start();
    }
}

// Closing this window ends the program at once, and nothing is saved: after an update the new
// release may already be reading the settings. The main window's own close handling, which
// saves, never runs on this path.
void StartupWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    terminate_(0);
}

void StartupWindow::setStatusPart(int part, const QString& text) {
    // Part numbers outside 0 to 2 are ignored.
    if (part >= 0 && part < statusParts_.size()) statusParts_[part]->setText(text);
}

bool StartupWindow::eventFilter(QObject* watched, QEvent* event) {
    // A release on the picture emits the current link and is consumed; every other event goes on
    // to the base filter.
    if (watched == advertisement_ && event->type() == QEvent::MouseButtonRelease) {
        emit advertisementClicked(advertisementLink_);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void StartupWindow::setStatusPart(int part, const std::string& text) {
    // The text is converted before queuing, so the lambda owns its own QString; the caller does
    // not wait.
    QMetaObject::invokeMethod(this, [this, part, text = toQt(text)] { setStatusPart(part, text); },
                              Qt::QueuedConnection);
}

void StartupWindow::setUpdateText(const std::string& text) {
    QMetaObject::invokeMethod(
        this,
        [this, text = toQt(text)] {
            updateLabel_->setText(text);
            updateLabel_->show();
        },
        Qt::QueuedConnection);
}

void StartupWindow::setOpenCaption(const std::string& caption) {
    QMetaObject::invokeMethod(this, [this, caption = toQt(caption)] { openLatest_->setText(caption); },
                              Qt::QueuedConnection);
}

void StartupWindow::showOpenButton() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            openLatest_->show();
            announceState("open button shown");
        },
        Qt::QueuedConnection);
}

// The picture plays as an animation when it is one; bytes that are no picture show nothing.
void StartupWindow::setAdvertisement(const std::string& pictureBytes, const std::string& link) {
    // The bytes are copied on the calling thread, so the queued call does not depend on the
    // caller's string.
    QByteArray bytes(pictureBytes.data(), static_cast<qsizetype>(pictureBytes.size()));
    QMetaObject::invokeMethod(
        this,
        [this, bytes = std::move(bytes), link = toQt(link)] {
            advertisementLink_ = link;
            // The old movie reads from the old buffer, which wraps pictureBytes_, so both are
            // deleted before the bytes are replaced.
            delete picture_;
            delete pictureBuffer_;
            pictureBytes_ = bytes;
            pictureBuffer_ = new QBuffer(&pictureBytes_, this);
            // An empty format lets QMovie detect it from the data; isValid is false when no reader
            // accepts the bytes.
            picture_ = new QMovie(pictureBuffer_, QByteArray(), this);
            if (picture_->isValid()) {
                advertisement_->setMovie(picture_);
                picture_->start();
            } else {
                advertisement_->clear();
            }
        },
        Qt::QueuedConnection);
}

void StartupWindow::bringBack() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Moving back to (50, 50) undoes retire's off-screen move.
            move(50, 50);
            show();
            raise();
            activateWindow();
        },
        Qt::QueuedConnection);
}

void StartupWindow::retire() {
    // This is not queued, so it must be called on the window's thread. The x of -3000 puts the
    // window off the screen while its y is kept.
    move(-3000, y());
    hide();
}

}  // namespace clipmill::ui

#include "app/run_log.h"

namespace clipmill::ui {

// All three connections capture work by reference, so work must outlive the window's signals.
void connectStartupWork(StartupWindow& window, StartupWork& work) {
    QObject::connect(&window, &StartupWindow::createShortcutRequested, &window, [&work] { work.createShortcut(); });
    QObject::connect(&window, &StartupWindow::advertisementClicked, &window,
                     [&work](const QString& link) { work.openAdvertisement(fromQt(link)); });
    // The new release runs; two seconds later this program ends with its start-up window.
    QObject::connect(&window, &StartupWindow::openLatestRequested, &window, [&window, &work] {
        // If the new release could not be started, this window stays open.
        if (!work.openLatest()) return;
        // close() leads to closeEvent, which ends the process through terminate_.
        QTimer::singleShot(2000, &window, [&window] { window.close(); });
    });
}

// Called by the timer on the window thread. installFatalErrorHandler may be empty, but
// openMainWindow must be set. retire comes last, so this window leaves only after the main window
// has been opened.
void runStartupSequence(StartupWindow& window, RunLog& log, StartupWork& work,
                        const std::function<void()>& installFatalErrorHandler,
                        const std::function<void()>& openMainWindow) {
    log.write("启动窗口创建完毕");
    if (installFatalErrorHandler) installFatalErrorHandler();
    window.productLabel()->setText(QStringLiteral("Clipmill"));
    work.showDisclaimer();
    log.write("启动窗口线程");
    work.startBackgroundThreads();
    openMainWindow();
    window.retire();
}

}  // namespace clipmill::ui
