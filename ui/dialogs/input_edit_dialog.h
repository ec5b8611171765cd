#pragma once

#include <QString>
#include <optional>
#include <string>

#include "ui/layout/template_dialog.h"

namespace kvx {

class UserPrompts;

// What the caller hands the number input dialog and reads back after it closed.
struct InputEditValues {
    std::string prompt;
    double value = 0.0;
    bool confirmed = false;  // the user's number was accepted
};

// The number input dialog (template 144): one prompt and one edit box.
class InputEditDialog : public TemplateDialog {
  public:
    // Refusals go to `messages`; without it, to the platform's message box.
    explicit InputEditDialog(QWidget* parent = nullptr, UserPrompts* messages = nullptr);

    void SetPrompt(const QString& prompt);
    const InputEditValues& values() const { return values_; }

    // Button 1 "确定" and the Enter key: takes the number and closes the
    // dialog, or refuses a text that is no number and stays open.
    void accept() override;

    // A fresh dialog with the prompt, shown modally; the number when the
    // user confirmed one. Refusals go to `messages`.
    static std::optional<double> Ask(const std::string& prompt, UserPrompts& messages,
                                     QWidget* parent = nullptr);

  private:
    InputEditValues values_;
    UserPrompts* messages_;
};

}  // namespace kvx
