#include "progress_dlg.h"

#include <QProgressBar>
#include <QPushButton>

#include "templates/dialog_templates.h"

namespace kvx {
namespace {

constexpr int kProgressBar = 1053;
constexpr int kCancelButton = 1054;

}  // namespace

CProgressDlg::CProgressDlg(QWidget* parent) : TemplateDialog(ProgressTemplate(), parent) {
    // An empty range makes the bar a marquee.
    page().control<QProgressBar>(kProgressBar)->setRange(0, 0);
    connect(page().control<QPushButton>(kCancelButton), &QPushButton::clicked, this, [this] {
        cancelled_ = true;
        reject();
    });
}

}  // namespace kvx
