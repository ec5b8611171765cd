#pragma once

#include "ui/layout/template_dialog.h"

namespace kvx {

class ScanSession;

// The please-wait dialog of a connect (dialog 142): a text, a running
// marquee and "取消".
class ProgressDialog : public TemplateDialog {
  public:
    explicit ProgressDialog(QWidget* parent = nullptr);

    // Shows the dialog modally while the scan runs: its texts go into the
    // static text and its end closes the dialog. True when the user pressed
    // "取消"; the close box and Esc close it without that flag.
    bool RunScan(ScanSession& scan);

    // Set by "取消", which also closes the dialog.
    bool cancelled() const { return cancelled_; }

  private:
    void TakeScanMessages();

    ScanSession* scan_ = nullptr;
    bool cancelled_ = false;
};

}  // namespace kvx
