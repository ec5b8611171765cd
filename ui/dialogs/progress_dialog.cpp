#include "ui/dialogs/progress_dialog.h"

#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "comm/download_thread.h"
#include "comm/scan_session.h"
#include "ui/layout/dialog_templates.h"

namespace kvx {
namespace {

constexpr int kText = 1052;
constexpr int kProgressBar = 1053;
constexpr int kCancelButton = 1054;

constexpr const char* kDownloadTitle = "正在下载到当前设备";
constexpr const char* kStopText = "停止";
constexpr const char* kStoppingText = "正在停止...";
// How often the dialog looks at the download's progress.
constexpr int kFollowMs = 50;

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

void ProgressDialog::RunDownload(DownloadRun& run, const QString& device) {
    download_ = &run;
    setWindowTitle(QString::fromUtf8(kDownloadTitle));
    page().setText(kText, device);
    page().setText(kCancelButton, QString::fromUtf8(kStopText));
    page().control<QProgressBar>(kProgressBar)->setRange(0, 100);
    QTimer follow;
    connect(&follow, &QTimer::timeout, this, &ProgressDialog::FollowDownload);
    follow.start(kFollowMs);
    exec();
    download_ = nullptr;
}

void ProgressDialog::FollowDownload() {
    if (download_ == nullptr) {
        return;
    }
    page().control<QProgressBar>(kProgressBar)->setValue(download_->percent.load());
    if (download_->finished.load() != 0) {
        accept();
    }
}

// A download is not left behind: closing asks it to stop and waits for it.
void ProgressDialog::reject() {
    if (download_ == nullptr || download_->finished.load() != 0) {
        QDialog::reject();
        return;
    }
    download_->stopRequested.store(1);
    page().setText(kCancelButton, QString::fromUtf8(kStoppingText));
    page().setControlEnabled(kCancelButton, false);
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
