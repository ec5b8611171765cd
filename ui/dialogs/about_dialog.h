#pragma once

#include "ui/layout/template_dialog.h"

namespace kvx {

// The About box (dialog 100).
class CAboutDlg : public TemplateDialog {
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace kvx
