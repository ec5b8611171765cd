#pragma once

#include <QString>

class QGroupBox;
class QWidget;

namespace kvx {

// The group box of a page with that title; null when there is none. Look it
// up once, by the template's title, before any alert renames it.
QGroupBox* FindGroupBox(const QWidget& page, const QString& title);

// A group box that tells a state the technician must not miss: the title
// given, in red, while `alert`; otherwise the title given in the usual colour.
void ShowGroupBoxAlert(QGroupBox& box, const QString& title, bool alert);

}  // namespace kvx
