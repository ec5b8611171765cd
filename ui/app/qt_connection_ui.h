#pragma once

#include <QPointer>

#include "comm/connection_ui.h"
#include "ui/app/main_window.h"

namespace kvx {

class UserPrompts;

// The connection's dialogs and main-window updates in Qt: the please-wait
// dialog, the scan list, the wait cursor, and the main window's connection
// state. Built before the main window, which the application hands it once
// it exists.
class QtConnectionUi final : public ConnectionUi {
  public:
    explicit QtConnectionUi(UserPrompts& prompts) : prompts_(prompts) {}

    void SetMainWindow(MainWindow* window) { window_ = window; }

    bool RunProgressDialog(ScanSession& scan) override;
    PollListChoice RunPollListDialog(ScanSession& scan) override;
    void RunDownloadDialog(DownloadRun& run, const std::string& device) override;
    void SetWaitCursor(bool on) override;
    void UpdateConnectionState() override;
    void ShowNewConnection(std::int32_t pollAddress) override;

  private:
    UserPrompts& prompts_;
    QPointer<MainWindow> window_;
};

}  // namespace kvx
