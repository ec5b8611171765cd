#pragma once

#include <cstdint>

#include "comm/connection_ui.h"
#include "ui/layout/template_dialog.h"

namespace kvx {

class ScanSession;
class UserPrompts;

// The scan list dialog (dialog 149): the devices found by a search of all
// poll addresses, one line each in address order, and a marquee while the
// scan runs.
class PollListDialog : public TemplateDialog {
  public:
    // The question of "取消" goes to `prompts`; without them the dialog
    // closes without asking (a dialog shown on its own).
    explicit PollListDialog(QWidget* parent = nullptr, UserPrompts* prompts = nullptr);

    // Shows the dialog modally while the scan runs and after it, until the
    // user connects to a listed device or cancels.
    PollListChoice RunScan(ScanSession& scan);

    // Button 1 "连接": the selected line; a running scan is stopped first.
    void accept() override;
    // Button 2 "取消", Esc and the close box: with devices listed, only after
    // the user confirmed.
    void reject() override;

  private:
    void TakeScanMessages();
    // Adds the lines of the devices found since the last refresh.
    void RefreshList();
    // The scan has ended: the last lines, the text says so with the count
    // found, no marquee, "停止扫描" off, "取消" on.
    void ShowScanEnded();
    void StopScan();
    std::int32_t SelectedLine() const;

    UserPrompts* prompts_;
    ScanSession* scan_ = nullptr;
    std::int32_t lastListed_ = -1;
    PollListChoice choice_;
};

}  // namespace kvx
