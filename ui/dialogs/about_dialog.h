#pragma once

#include "ui/layout/template_dialog.h"

namespace kvx {

// The About box (dialog 100).
class AboutDialog : public TemplateDialog {
  public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace kvx
