#pragma once

#include "ui/layout/template_dialog.h"

namespace kvx {

struct DownloadRun;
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

    // Shows the dialog modally while a download into the connected device
    // runs: the device named in its text, the run's percent on the bar.
    // "停止" (the cancel button), Esc and the close box ask the run to stop;
    // the dialog closes once the run is finished, never before.
    void RunDownload(DownloadRun& run, const QString& device);

    // Set by "取消", which also closes the dialog.
    bool cancelled() const { return cancelled_; }

  protected:
    void reject() override;

  private:
    void TakeScanMessages();
    void FollowDownload();

    ScanSession* scan_ = nullptr;
    DownloadRun* download_ = nullptr;
    bool cancelled_ = false;
};

}  // namespace kvx
