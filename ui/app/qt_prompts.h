#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "session/user_prompts.h"

namespace kvx {

class AppSettings;

// The user prompts as Qt message boxes and file dialogs, modal to the main
// window. Texts are shown as plain text: they may carry a device's tag.
class QtPrompts final : public UserPrompts {
  public:
    // With settings, each file dialog opens in the folder where files of its
    // kind (its default extension) were last chosen, and remembers it.
    explicit QtPrompts(AppSettings* settings = nullptr) : settings_(settings) {}

    // The window the boxes belong to; none until the main window exists.
    void SetParent(QWidget* parent) { parent_ = parent; }

    void ShowMessage(const std::string& text, MessageIcon icon) override;
    using UserPrompts::AskOkCancel;
    using UserPrompts::AskYesNo;
    bool AskYesNo(const std::string& text, MessageIcon icon, DefaultButton defaultButton) override;
    bool AskOkCancel(const std::string& text, MessageIcon icon,
                     DefaultButton defaultButton) override;
    YesNoCancel AskYesNoCancel(const std::string& text, MessageIcon icon) override;
    // The number input dialog (InputEditDialog).
    std::optional<double> AskNumber(const std::string& prompt) override;
    std::optional<std::string> AskOpenFileName(const std::string& filter,
                                               const std::string& defaultExtension) override;
    std::optional<std::string> AskSaveFileName(const std::string& proposedName,
                                               const std::string& filter,
                                               const std::string& defaultExtension) override;

  private:
    std::optional<std::string> RunFileDialog(QFileDialog::AcceptMode mode,
                                             const QString& proposedName, const std::string& filter,
                                             const std::string& defaultExtension);

    QPointer<QWidget> parent_;
    AppSettings* settings_;
};

// A filter of the file dialogs, "description|patterns|...||" with patterns
// separated by ';', as Qt writes it: "description (patterns);;...".
QString QtFileFilter(const std::string& filter);

}  // namespace kvx
