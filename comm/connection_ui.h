#pragma once

#include <cstdint>
#include <string>

#include "comm/download_thread.h"
#include "comm/scan_session.h"

namespace kvx {

// What the scan list dialog hands back when it closes.
struct PollListChoice {
    // The list line chosen (lines are in address order); 0 when the dialog is
    // built, -1 for no selection.
    std::int32_t selectedLine = 0;
    // Set by "连接".
    bool connect = false;
};

// What the connection asks of the user interface, on the user-interface
// thread. The Qt main window implements it with its dialogs; tests answer
// from a script. Message boxes go through UserPrompts.
//
// The two dialogs are modal: they return when closed and dispatch messages
// (the main window's included) meanwhile. Each takes its scan's messages from
// the session, including those posted before the dialog existed: a Text goes
// into its static text (the scan list also refreshes its list with
// ScanSession::NewListLines), Done ends the scan. The scan may still run when
// a dialog returns; the connection then stops it and waits for it.
class ConnectionUi {
  public:
    virtual ~ConnectionUi() = default;

    // The please-wait dialog of a connect (ProgressDialog, "请稍候..."): closes
    // itself on Done. True when the user pressed "取消".
    virtual bool RunProgressDialog(ScanSession& scan) = 0;
    // The scan list dialog of a search (PollListDialog, "扫描设备清单"). Its
    // "停止扫描", and "连接" while the scan runs, call ScanSession::StopScan.
    virtual PollListChoice RunPollListDialog(ScanSession& scan) = 0;
    // The dialog the user waits in while a configuration file goes into the
    // connected device (`device` names it): the run's percent on its bar, and
    // its stop ("停止", Esc or the close box) sets the run's stopRequested.
    // It closes once the run is finished, never before.
    virtual void RunDownloadDialog(DownloadRun& run, const std::string& device) = 0;
    // Shows (true) or restores (false) the wait cursor while the user waits
    // for a background thread.
    virtual void SetWaitCursor(bool on) = 0;
    // The main window's UpdateConnectionState: button texts and states that
    // follow currentPollAddress.
    virtual void UpdateConnectionState() = 0;
    // After a connect or a search, once the statistics are zero: the process
    // variables page empties its trends and shows the poll address and the
    // statistics; the gateway settings page resets its buttons.
    virtual void ShowNewConnection(std::int32_t pollAddress) = 0;
};

}  // namespace kvx
