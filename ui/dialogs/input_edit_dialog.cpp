/*
 * Runs a one-field number prompt: the constructor blanks the edit box, accept parses its text
 * strictly and either refuses it and stays open or stores the number and sets confirmed, and Ask
 * reads those two back once the modal loop has ended.
 */
#include "ui/dialogs/input_edit_dialog.h"

#include "session/user_prompts.h"
#include "ui/dialogs/refusal_box.h"
#include "ui/layout/dialog_templates.h"
#include "ui/layout/number_text.h"

namespace kvx {
namespace {

constexpr int kPromptText = 1079;
constexpr int kNumber = 1009;

}  // namespace

InputEditDialog::InputEditDialog(QWidget* parent, UserPrompts* messages)
    : TemplateDialog(InputEditTemplate(), parent), messages_(messages) {
    // The template's own prompt text stands until SetPrompt replaces it.
    values_.prompt = page().text(kPromptText).toStdString();
    // Empty, not 0: Enter on an untouched field would send a reading of 0 mA.
    page().setText(kNumber, QString());
}

void InputEditDialog::SetPrompt(const QString& prompt) {
    values_.prompt = prompt.toStdString();
    page().setText(kPromptText, prompt);
}

void InputEditDialog::accept() {
    const std::optional<double> number = StrictNumber(page().text(kNumber).toStdString());
    // A refused text leaves values_ as it was and the dialog open; confirmed turns true only
    // below.
    if (!number) {
        ShowRefusal(*this, messages_, std::string(kNotANumberText));
        return;
    }
    values_.value = *number;
    values_.confirmed = true;
    QDialog::accept();
}

std::optional<double> InputEditDialog::Ask(const std::string& prompt, UserPrompts& messages,
                                           QWidget* parent) {
    InputEditDialog dialog(parent, &messages);
    dialog.SetPrompt(QString::fromStdString(prompt));
    dialog.exec();
    // Every close without an accepted number, by 取消, Esc or the close box, leaves confirmed false.
    if (!dialog.values().confirmed) {
        return std::nullopt;
    }
    return dialog.values().value;
}

}  // namespace kvx
