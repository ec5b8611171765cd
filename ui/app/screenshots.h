#pragma once

#include <QString>
#include <QStringList>

namespace kvx {

class MainWindow;

// Renders each tab of the main window, as it shows now (after a demo
// connection: the device's values), and each dialog to a PNG file in
// directory (created when missing); with a gateway connected also the
// comparison of a changed configuration with it and the first page of its
// commissioning report. Returns the paths written; empty when
// the directory cannot be made or a file cannot be written.
QStringList SaveScreenshots(MainWindow& window, const QString& directory);

// One state of the session: the main window showing that tab, as `name` in
// directory. Returns the path written; empty when it could not be written.
QString SaveStateScreenshot(MainWindow& window, int tab, const QString& directory,
                            const QString& name);

}  // namespace kvx
