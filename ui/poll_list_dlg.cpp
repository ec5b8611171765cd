#include "poll_list_dlg.h"

#include <QProgressBar>

#include "templates/dialog_templates.h"

namespace kvx {
namespace {

constexpr int kProgressBar = 1053;

}  // namespace

DlgPollList::DlgPollList(QWidget* parent) : TemplateDialog(PollListTemplate(), parent) {
    // An empty range makes the bar a marquee.
    page().control<QProgressBar>(kProgressBar)->setRange(0, 0);
}

}  // namespace kvx
