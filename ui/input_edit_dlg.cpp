/*
 * Builds the number input dialog from its template and lets callers replace its prompt.
 */
#include "input_edit_dlg.h"

#include "templates/dialog_templates.h"

namespace kvx {
namespace {

// Id of the template row whose text SetPrompt replaces.
constexpr int kPromptText = 1079;

}  // namespace

DlgInputEdit::DlgInputEdit(QWidget* parent) : TemplateDialog(InputEditTemplate(), parent) {}

void DlgInputEdit::SetPrompt(const QString& prompt) {
    page().setText(kPromptText, prompt);
}

}  // namespace kvx
