/*
 * Reports a refused input as an error through the given UserPrompts, or else in a modal OK-only
 * box titled like the dialog.
 */
#include "ui/dialogs/refusal_box.h"

#include <QMessageBox>

#include "session/user_prompts.h"

namespace kvx {

void ShowRefusal(QWidget& dialog, UserPrompts* messages, const std::string& text) {
    if (messages != nullptr) {
        messages->ShowError(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, dialog.windowTitle(), QString::fromStdString(text),
                    QMessageBox::Ok, &dialog);
    box.exec();
}

}  // namespace kvx
