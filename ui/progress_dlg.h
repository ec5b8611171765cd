#pragma once

#include "template_dialog.h"

namespace kvx {

// The please-wait dialog of a connect (dialog 142): a text, a running
// marquee and "取消".
class CProgressDlg : public TemplateDialog {
  public:
    explicit CProgressDlg(QWidget* parent = nullptr);

    // Set by "取消", which also closes the dialog.
    bool cancelled() const { return cancelled_; }

  private:
    bool cancelled_ = false;
};

}  // namespace kvx
