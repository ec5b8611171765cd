/*
 * Finds a group box on a page by its exact title, and retitles a group box with its text drawn in
 * red while alerting or in the parent's colours otherwise.
 */
#include "ui/pages/group_box_alert.h"

#include <QGroupBox>
#include <QPalette>

namespace kvx {

QGroupBox* FindGroupBox(const QWidget& page, const QString& title) {
    for (QGroupBox* box : page.findChildren<QGroupBox*>()) {
        if (box->title() == title) {
            return box;
        }
    }
    return nullptr;
}

void ShowGroupBoxAlert(QGroupBox& box, const QString& title, bool alert) {
    // A title already shown returns before the palette is touched, so an alert and its end need
    // different titles to take effect.
    if (box.title() == title) {
        return;
    }
    box.setTitle(title);
    // Starting from the parent's palette, not the box's own, lets a non-alert call drop an earlier
    // red.
    QPalette palette = box.parentWidget() != nullptr ? box.parentWidget()->palette() : QPalette();
    if (alert) {
        palette.setColor(QPalette::WindowText, Qt::red);
    }
    box.setPalette(palette);
}

}  // namespace kvx
