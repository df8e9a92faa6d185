/*
 * Carries clipboard reads and writes to the thread of a given object. Calls already on that thread
 * run directly; others are queued there and waited for at most three seconds, after which a
 * fallback value is returned.
 */
#include "ui/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>
#include <chrono>
#include <future>
#include <memory>

namespace clipmill::ui {

namespace {

constexpr auto kMostWait = std::chrono::seconds(3);

template <typename Result, typename Work>
Result onUiThread(QObject* context, Work work, Result otherwise) {
    // Running directly keeps the UI thread from queuing work to itself and then waiting on it.
    if (QThread::currentThread() == context->thread()) return work();
    // Shared ownership lets the queued call still set its value after a timed-out caller has
    // returned.
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(context, [promise, work] { promise->set_value(work()); }, Qt::QueuedConnection);
    if (future.wait_for(kMostWait) != std::future_status::ready) return otherwise;
    return future.get();
}

}  // namespace

bool QtClipboard::setText(const std::string& text) {
    const QString value = QString::fromStdString(text);
    return onUiThread<bool>(context_, [value] {
        QGuiApplication::clipboard()->setText(value);
        // Reading the text back confirms the write; a mismatch reports false.
        return QGuiApplication::clipboard()->text() == value;
    }, false);
}

std::string QtClipboard::text() {
    return onUiThread<std::string>(context_, [] { return QGuiApplication::clipboard()->text().toStdString(); }, {});
}

}  // namespace clipmill::ui
