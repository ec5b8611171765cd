#pragma once

#include "template_dialog.h"

namespace kvx {

// The scan list dialog (dialog 149): the devices found by a search of all
// poll addresses, one line each, and a marquee while the scan runs.
class DlgPollList : public TemplateDialog {
  public:
    explicit DlgPollList(QWidget* parent = nullptr);
};

}  // namespace kvx
