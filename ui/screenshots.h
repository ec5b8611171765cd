#pragma once

#include <QString>
#include <QStringList>

namespace kvx {

// Renders each tab of the main window and each dialog to a PNG file in
// directory (created when missing). Returns the paths written; empty when
// the directory cannot be made or a file cannot be written.
QStringList SaveScreenshots(const QString& directory);

}  // namespace kvx
