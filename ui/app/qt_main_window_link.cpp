/*
 * Carries the session layer's calls to the main window on the window's own thread. Log lines,
 * control texts, item lists and control reads go through RunOnWindowThread, which blocks until the
 * window has run them. Worker events are always queued and never waited for. Because of the
 * blocking wait, the lambdas can capture the caller's locals by reference.
 */
#include "ui/app/qt_main_window_link.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>
#include <utility>

#include "ui/app/main_window.h"

namespace kvx {
namespace {

// Runs `action` on the window's thread and returns once it has run.
template <typename Action>
void RunOnWindowThread(MainWindow& window, Action&& action) {
    if (QThread::currentThread() == window.thread()) {
        action();
        return;
    }
    // BlockingQueuedConnection makes the caller wait until the window thread's event loop has run
    // the action. That wait keeps referenced locals such as text, items and result alive for as
    // long as the action uses them.
    QMetaObject::invokeMethod(&window, std::forward<Action>(action), Qt::BlockingQueuedConnection);
}

}  // namespace

void QtMainWindowLink::LogLine(const std::string& text) {
    RunOnWindowThread(window_, [this, &text] { window_.OnLogLine(QString::fromStdString(text)); });
}

void QtMainWindowLink::PostWorkerEvent(std::int32_t argument, std::int32_t code) {
    // Posted even from the user-interface thread, as a window message is: the
    // event is handled after what the caller is doing now.
    MainWindow* window = &window_;
    // argument and code are captured by value because the call returns before the lambda runs.
    QMetaObject::invokeMethod(
        window, [window, argument, code] { window->OnWorkerEvent(argument, code); },
        Qt::QueuedConnection);
}

void QtMainWindowLink::SetPageControlText(int group, int controlId, ControlMessage message,
                                          const std::string& text) {
    RunOnWindowThread(window_, [&] {
        window_.ApplyControlMessage(group, controlId, message, QString::fromStdString(text));
    });
}

void QtMainWindowLink::SetPageControlItems(int group, int controlId,
                                           std::span<const std::string_view> items) {
    // The whole list is replaced in one trip to the window thread: one ResetContent, then one
    // AddString per item in order. An empty span just empties the control.
    RunOnWindowThread(window_, [&] {
        window_.ApplyControlMessage(group, controlId, ControlMessage::ResetContent, {});
        for (const std::string_view item : items) {
            window_.ApplyControlMessage(
                group, controlId, ControlMessage::AddString,
                QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
        }
    });
}

std::optional<std::string> QtMainWindowLink::PageControlText(int group, int controlId) {
    std::optional<std::string> result;
    // result stays nullopt when the page has no such control, so callers can tell a missing
    // control from an empty text.
    RunOnWindowThread(window_, [&] {
        if (const std::optional<QString> text = window_.PageControlText(group, controlId)) {
            result = text->toStdString();
        }
    });
    return result;
}

bool QtMainWindowLink::DispatchPendingMessage() {
    // Uses the calling thread's own dispatcher and returns false when that thread has none.
    // Without WaitForMoreEvents, processEvents does not block, and it reports whether any event
    // was handled.
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    return dispatcher != nullptr && dispatcher->processEvents(QEventLoop::AllEvents);
}

}  // namespace kvx
