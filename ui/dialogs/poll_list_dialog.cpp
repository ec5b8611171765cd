/*
 * Shows a scan's findings while it runs. RunScan hooks the scan's wake-up to a queued call of
 * TakeScanMessages, which copies each message text into the static text and appends the list lines
 * found since the last refresh. A Done message or 停止扫描 switches the dialog to its ended state.
 * accept records the selected row and stops a scan still running before closing; reject asks first
 * once lines are listed. The wake-up is cleared after exec returns.
 */
#include "ui/dialogs/poll_list_dialog.h"

#include <QApplication>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

#include "comm/scan_session.h"
#include "session/user_prompts.h"
#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

constexpr int kText = 1079;
constexpr int kList = 1081;
constexpr int kProgressBar = 1053;
constexpr int kConnectButton = 1;
constexpr int kCancelButton = 2;
constexpr int kStopButton = 3;

constexpr const char* kCancelQuestion = "确定取消连接？";
// Replaces the last address searched, which would read as if the search went on.
constexpr const char* kScanEnded = "查找结束，找到 %1 台设备";

}  // namespace

PollListDialog::PollListDialog(QWidget* parent, UserPrompts* prompts)
    : TemplateDialog(PollListTemplate(), parent), prompts_(prompts) {
    // An empty range makes the bar a marquee.
    page().control<QProgressBar>(kProgressBar)->setRange(0, 0);
    // 连接 is on only while a row is selected, because accept hands that row on.
    connect(page().control<QListWidget>(kList), &QListWidget::itemSelectionChanged, this,
            [this] { page().setControlEnabled(kConnectButton, SelectedLine() >= 0); });
    connect(page().control<QPushButton>(kStopButton), &QPushButton::clicked, this,
            &PollListDialog::StopScan);
}

PollListChoice PollListDialog::RunScan(ScanSession& scan) {
    scan_ = &scan;
    // As in the please-wait dialog: the scan thread only queues a call.
    scan.SetWakeUp([this] {
        // Queued, so TakeScanMessages runs on the dialog's thread inside exec's event loop, never
        // on the scan thread.
        QMetaObject::invokeMethod(this, &PollListDialog::TakeScanMessages, Qt::QueuedConnection);
    });
    exec();
    scan.SetWakeUp(nullptr);
    scan_ = nullptr;
    return choice_;
}

void PollListDialog::TakeScanMessages() {
    // A queued call delivered after RunScan has cleared scan_ finds nothing to take.
    if (scan_ == nullptr) {
        return;
    }
    for (const ScanMessage& message : scan_->TakeMessages()) {
        if (message.kind == ScanMessage::Kind::Done) {
            ShowScanEnded();
            continue;
        }
        page().setText(kText, QString::fromStdString(message.text));
        RefreshList();
    }
}

void PollListDialog::RefreshList() {
    if (scan_ == nullptr) {
        return;
    }
    for (const std::string& line : scan_->NewListLines(lastListed_)) {
        page().addString(kList, QString::fromStdString(line));
    }
}

void PollListDialog::ShowScanEnded() {
    RefreshList();
    if (scan_ != nullptr) {
        page().setText(kText,
                       QString::fromUtf8(kScanEnded).arg(scan_->state().CountFoundDevices()));
    }
    page().setControlEnabled(kStopButton, false);
    auto* bar = page().control<QProgressBar>(kProgressBar);
    // A real range ends the marquee; value 0 leaves the bar empty.
    bar->setRange(0, 100);
    bar->setValue(0);
    page().setControlEnabled(kCancelButton, true);
}

void PollListDialog::StopScan() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (scan_ != nullptr) {
        scan_->StopScan();
    }
    ShowScanEnded();
    QApplication::restoreOverrideCursor();
}

std::int32_t PollListDialog::SelectedLine() const {
    const auto* list = page().control<QListWidget>(kList);
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void PollListDialog::accept() {
    // The row is read before StopScan, whose refresh may insert lines into the sorted list and
    // move the selected row.
    choice_.selectedLine = SelectedLine();
    // 停止扫描 is enabled only until ShowScanEnded, so it marks a scan still running.
    if (page().isControlEnabled(kStopButton)) {
        StopScan();
    }
    choice_.connect = true;
    QDialog::accept();
}

void PollListDialog::reject() {
    // An empty list has nothing to lose, so it closes without asking, as it also does without
    // prompts_.
    const bool listed = !page().items(kList).isEmpty();
    if (listed && prompts_ != nullptr &&
        !prompts_->AskYesNo(kCancelQuestion, MessageIcon::Question)) {
        return;
    }
    QDialog::reject();
}

}  // namespace kvx
