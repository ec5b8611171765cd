/*
 * Shows the About box, built entirely from its template.
 */
#include "ui/dialogs/about_dialog.h"

#include "ui/layout/dialog_templates.h"

namespace kvx {

AboutDialog::AboutDialog(QWidget* parent) : TemplateDialog(AboutTemplate(), parent) {}

}  // namespace kvx
