/*
 * Scoped guards for the mouse cursor and a pass-through for user prompts. WaitCursor and
 * UserTurnCursor each push a cursor onto Qt's application-wide override stack when built and pop
 * it when destroyed, so nested guards unwind in reverse order. PausedWorker pairs a WaitCursor,
 * held in an optional so that Resume can drop it early, with a WorkerHold on the shared state.
 * UserTurnPrompts forwards every prompt to another UserPrompts inside a UserTurnCursor, so the
 * user answers with the arrow cursor and the wait cursor returns afterwards.
 */
#include "ui/app/worker_pause.h"

#include <QCursor>
#include <QGuiApplication>

namespace kvx {

WaitCursor::WaitCursor() {
    // setOverrideCursor pushes onto a stack rather than replacing it, so each push needs exactly
    // one restoreOverrideCursor, which the destructor supplies.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}

UserTurnCursor::UserTurnCursor() {
    // Pushed on top of any wait cursor already showing; restoring pops back to whatever cursor lay
    // beneath.
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

UserTurnCursor::~UserTurnCursor() {
    QGuiApplication::restoreOverrideCursor();
}

// The cursor comes first so that it shows while the worker finishes its
// transaction.
PausedWorker::PausedWorker(SharedState& shared) : cursor_(std::in_place), hold_(shared) {}

// The worker is released before the cursor is popped. Once the optional is empty, its destruction
// at the hold's end pops nothing more.
void PausedWorker::Resume() {
    hold_.Release();
    cursor_.reset();
}

void UserTurnPrompts::ShowMessage(const std::string& text, MessageIcon icon) {
    // The guard lives until the forwarded call returns, so the arrow shows only while the prompt
    // is open.
    const UserTurnCursor userTurn;
    prompts_.ShowMessage(text, icon);
}

bool UserTurnPrompts::AskYesNo(const std::string& text, MessageIcon icon,
                               DefaultButton defaultButton) {
    const UserTurnCursor userTurn;
    return prompts_.AskYesNo(text, icon, defaultButton);
}

bool UserTurnPrompts::AskOkCancel(const std::string& text, MessageIcon icon,
                                  DefaultButton defaultButton) {
    const UserTurnCursor userTurn;
    return prompts_.AskOkCancel(text, icon, defaultButton);
}

YesNoCancel UserTurnPrompts::AskYesNoCancel(const std::string& text, MessageIcon icon) {
    const UserTurnCursor userTurn;
    return prompts_.AskYesNoCancel(text, icon);
}

std::optional<double> UserTurnPrompts::AskNumber(const std::string& prompt) {
    const UserTurnCursor userTurn;
    return prompts_.AskNumber(prompt);
}

std::optional<std::string> UserTurnPrompts::AskOpenFileName(const std::string& filter,
                                                            const std::string& defaultExtension) {
    const UserTurnCursor userTurn;
    return prompts_.AskOpenFileName(filter, defaultExtension);
}

std::optional<std::string> UserTurnPrompts::AskSaveFileName(const std::string& proposedName,
                                                            const std::string& filter,
                                                            const std::string& defaultExtension) {
    const UserTurnCursor userTurn;
    return prompts_.AskSaveFileName(proposedName, filter, defaultExtension);
}

}  // namespace kvx
