/*
 * Builds the about dialog from its dialog template, passing the parent through.
 */
#include "about_dlg.h"

#include "templates/dialog_templates.h"

namespace kvx {

CAboutDlg::CAboutDlg(QWidget* parent) : TemplateDialog(AboutTemplate(), parent) {}

}  // namespace kvx
