/*
 * Sets the application name, the Fusion style, the window icon and quitting when the last window
 * closes.
 */
#include "application_setup.h"

#include <QApplication>
#include <QStyleFactory>

#include "app_icon.h"

namespace kvx {

void SetUpApplication(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("kvxcfg"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setWindowIcon(AppIcon());
    app.setQuitOnLastWindowClosed(true);
}

}  // namespace kvx
