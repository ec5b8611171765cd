#pragma once

#include <optional>
#include <string>

#include "session/user_prompts.h"
#include "session/worker_hold.h"

namespace kvx {

class SharedState;

// The wait cursor over the whole application for as long as it lives.
class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The normal cursor while the user answers a prompt inside a procedure that
// shows the wait cursor; the wait cursor comes back when it ends.
class UserTurnCursor {
  public:
    UserTurnCursor();
    ~UserTurnCursor();
    UserTurnCursor(const UserTurnCursor&) = delete;
    UserTurnCursor& operator=(const UserTurnCursor&) = delete;
};

// A page procedure's hold on the engine: shows the wait cursor and pauses
// the communication worker (returning once it is idle); the worker resumes
// and the cursor comes back when the hold ends, on every path out of the
// procedure, or earlier with Resume.
class PausedWorker {
  public:
    explicit PausedWorker(SharedState& shared);
    PausedWorker(const PausedWorker&) = delete;
    PausedWorker& operator=(const PausedWorker&) = delete;

    // Lets the worker go on and restores the cursor now; the hold's end does
    // nothing more.
    void Resume();

  private:
    std::optional<WaitCursor> cursor_;
    WorkerHold hold_;
};

// For a procedure of the layers below that runs under the wait cursor: the
// user's prompts, each shown with the normal cursor.
class UserTurnPrompts : public UserPrompts {
  public:
    explicit UserTurnPrompts(UserPrompts& prompts) : prompts_(prompts) {}

    void ShowMessage(const std::string& text, MessageIcon icon) override;
    using UserPrompts::AskOkCancel;
    using UserPrompts::AskYesNo;
    bool AskYesNo(const std::string& text, MessageIcon icon, DefaultButton defaultButton) override;
    bool AskOkCancel(const std::string& text, MessageIcon icon,
                     DefaultButton defaultButton) override;
    YesNoCancel AskYesNoCancel(const std::string& text, MessageIcon icon) override;
    std::optional<double> AskNumber(const std::string& prompt) override;
    std::optional<std::string> AskOpenFileName(const std::string& filter,
                                               const std::string& defaultExtension) override;
    std::optional<std::string> AskSaveFileName(const std::string& proposedName,
                                               const std::string& filter,
                                               const std::string& defaultExtension) override;

  private:
    UserPrompts& prompts_;
};

}  // namespace kvx
