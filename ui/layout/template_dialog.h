#pragma once

#include <QDialog>

#include "ui/layout/dialog_template.h"
#include "ui/pages/page.h"

namespace kvx {

// A modal dialog built from its template: the template's caption and fixed
// size, its controls on one page. Button 1 accepts and button 2 rejects, as
// the platform's OK and Cancel do; Esc and the close box reject.
class TemplateDialog : public QDialog {
  public:
    explicit TemplateDialog(const DialogTemplate& dialog, QWidget* parent = nullptr);

    Page& page() { return *page_; }
    const Page& page() const { return *page_; }

  private:
    Page* page_;
};

}  // namespace kvx
