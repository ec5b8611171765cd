#pragma once

#include <QString>

#include "template_dialog.h"

namespace kvx {

// The number input dialog (template 144): one prompt and one edit box.
class DlgInputEdit : public TemplateDialog {
  public:
    explicit DlgInputEdit(QWidget* parent = nullptr);

    void SetPrompt(const QString& prompt);
};

}  // namespace kvx
