#include "ui/dialogs/progress_dialog.h"

#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

#include "comm/scan_session.h"
#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

constexpr int kText = 1052;
constexpr int kProgressBar = 1053;
constexpr int kCancelButton = 1054;

}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent) : TemplateDialog(ProgressTemplate(), parent) {
    // An empty range makes the bar a marquee.
    page().control<QProgressBar>(kProgressBar)->setRange(0, 0);
    connect(page().control<QPushButton>(kCancelButton), &QPushButton::clicked, this, [this] {
        cancelled_ = true;
        reject();
    });
}

bool ProgressDialog::RunScan(ScanSession& scan) {
    scan_ = &scan;
    // The scan thread only queues a call to the dialog; the dialog takes the
    // messages on its own thread. The wake-up is removed before the dialog
    // goes, so no call is queued to a dialog that no longer exists.
    scan.SetWakeUp([this] {
        QMetaObject::invokeMethod(this, &ProgressDialog::TakeScanMessages, Qt::QueuedConnection);
    });
    exec();
    scan.SetWakeUp(nullptr);
    scan_ = nullptr;
    return cancelled_;
}

void ProgressDialog::TakeScanMessages() {
    if (scan_ == nullptr) {
        return;
    }
    for (const ScanMessage& message : scan_->TakeMessages()) {
        if (message.kind == ScanMessage::Kind::Done) {
            accept();
            return;
        }
        page().setText(kText, QString::fromStdString(message.text));
    }
}

}  // namespace kvx
