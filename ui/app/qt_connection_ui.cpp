/*
 * Implements the connection layer's user-interface hooks in Qt. Scans and downloads run as modal
 * dialogs owned by the main window, and the wait cursor is Qt's application override cursor.
 * Updates reach the main window only while it exists: window_ is a QPointer, so it reads null both
 * before SetMainWindow and after the window is destroyed.
 */
#include "ui/app/qt_connection_ui.h"

#include <QApplication>

#include "ui/dialogs/poll_list_dialog.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/pages/gateway_page.h"
#include "ui/pages/process_page.h"

namespace kvx {

bool QtConnectionUi::RunProgressDialog(ScanSession& scan) {
    ProgressDialog dialog(window_);
    return dialog.RunScan(scan);
}

PollListChoice QtConnectionUi::RunPollListDialog(ScanSession& scan) {
    PollListDialog dialog(window_, &prompts_);
    return dialog.RunScan(scan);
}

void QtConnectionUi::RunDownloadDialog(DownloadRun& run, const std::string& device) {
    ProgressDialog dialog(window_);
    dialog.RunDownload(run, QString::fromStdString(device));
}

// Qt stacks override cursors, so each call with on true needs one matching call with false to
// bring the normal cursor back.
void QtConnectionUi::SetWaitCursor(bool on) {
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void QtConnectionUi::UpdateConnectionState() {
    if (window_ != nullptr) {
        window_->UpdateConnectionState();
    }
}

// A new connection restarts the process page's trend and statistics for the new poll address and
// clears the gateway page's buttons.
void QtConnectionUi::ShowNewConnection(std::int32_t pollAddress) {
    if (window_ == nullptr) {
        return;
    }
    ProcessPage& process = window_->processPage();
    process.ClearTrend();
    process.ResetStatistics(pollAddress);
    window_->gatewayPage().ResetButtons();
}

}  // namespace kvx
