#pragma once

#include <optional>
#include <string>

namespace kvx {

// The icon of a message box.
enum class MessageIcon { None, Information, Warning, Question };

// The button of a two-way question that Enter presses: Yes or OK (Accept),
// No or Cancel (Decline). A question whose Yes acts on the loop or the
// device declines by default.
enum class DefaultButton { Accept, Decline };

// The answers of a three-way question. Esc and the close box cancel.
enum class YesNoCancel { Yes, No, Cancel };

// What a user procedure asks of the user: message boxes, questions, a number,
// a file name. Called on the user-interface thread only; the implementation
// keeps dispatching messages while it waits for the answer. The Qt front end
// shows dialogs, tests answer from a script (ScriptedPrompts).
class UserPrompts {
  public:
    virtual ~UserPrompts() = default;

    // A message box with only an OK button.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
    // Yes and No buttons; true for Yes.
    virtual bool AskYesNo(const std::string& text, MessageIcon icon,
                          DefaultButton defaultButton) = 0;
    // OK and Cancel buttons; true for OK.
    virtual bool AskOkCancel(const std::string& text, MessageIcon icon,
                             DefaultButton defaultButton) = 0;
    // Yes, No and Cancel buttons; Yes is the default.
    virtual YesNoCancel AskYesNoCancel(const std::string& text, MessageIcon icon) = 0;
    // One number under the prompt; nullopt when cancelled.
    virtual std::optional<double> AskNumber(const std::string& prompt) = 0;
    // File dialogs. `filter` lists "description|patterns" pairs separated by
    // '|' and ends with "||"; `defaultExtension` (no dot) is added to a name
    // typed without one. Open asks for an existing file, save confirms
    // overwriting one. nullopt when cancelled.
    virtual std::optional<std::string> AskOpenFileName(const std::string& filter,
                                                       const std::string& defaultExtension) = 0;
    virtual std::optional<std::string> AskSaveFileName(const std::string& proposedName,
                                                       const std::string& filter,
                                                       const std::string& defaultExtension) = 0;

    // The questions whose Enter presses Yes or OK.
    bool AskYesNo(const std::string& text, MessageIcon icon) {
        return AskYesNo(text, icon, DefaultButton::Accept);
    }
    bool AskOkCancel(const std::string& text, MessageIcon icon) {
        return AskOkCancel(text, icon, DefaultButton::Accept);
    }

    // A completion: the information icon.
    void ShowInformation(const std::string& text) { ShowMessage(text, MessageIcon::Information); }
    // An error or a refusal: OK button, no icon.
    void ShowError(const std::string& text) { ShowMessage(text, MessageIcon::None); }
};

}  // namespace kvx
