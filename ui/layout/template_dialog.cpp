/*
 * Builds a fixed-size dialog from a template. Its controls sit on one page that covers the whole
 * dialog, and buttons 1 and 2 are wired to accept and reject.
 */
#include "ui/layout/template_dialog.h"

#include <QPushButton>

#include "ui/app/app_icon.h"

namespace kvx {

TemplateDialog::TemplateDialog(const DialogTemplate& dialog, QWidget* parent)
    : QDialog(parent), page_(new Page(dialog, this)) {
    setWindowTitle(QString::fromUtf8(dialog.caption));
    setWindowIcon(AppIcon());
    setFont(page_->font());
    setFixedSize(page_->templateSize());
    page_->setGeometry(QRect(QPoint(0, 0), page_->templateSize()));
    // A template without a button of id 1 or 2 gets no connection for it.
    if (auto* ok = page_->control<QPushButton>(1)) {
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    if (auto* cancel = page_->control<QPushButton>(2)) {
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
}

}  // namespace kvx
