/*
 * RAII guards that set a Qt override cursor for their lifetime, plus a guard that pauses the
 * shared worker and holds a cursor until Resume or destruction.
 */
#include "worker_pause.h"

#include <QCursor>
#include <QGuiApplication>

#include "session/shared_state.h"

namespace kvx {

WaitCursor::WaitCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}

UserTurnCursor::UserTurnCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

UserTurnCursor::~UserTurnCursor() {
    QGuiApplication::restoreOverrideCursor();
}

PausedWorker::PausedWorker(SharedState& shared) : shared_(shared) {
    cursor_.emplace();
    shared_.PauseWorker(true);
}

PausedWorker::~PausedWorker() {
    Resume();
}

void PausedWorker::Resume() {
    // An engaged cursor_ marks the worker as paused, so repeated Resume calls, or the destructor
    // after Resume, do nothing.
    if (!cursor_) {
        return;
    }
    shared_.PauseWorker(false);
    cursor_.reset();
}

}  // namespace kvx
