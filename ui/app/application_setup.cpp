/*
 * Sets up the Qt application: its name, the Fusion style, the drawn icon and a translation of Qt's
 * own texts. The Qt translator carries a fixed object name, so a later call can find and replace
 * the one installed before. A locale whose catalogue cannot be loaded falls back to Chinese
 * (China); when that fails too, no translator is installed.
 */
#include "ui/app/application_setup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

#include "ui/app/app_icon.h"

namespace kvx {
namespace {

constexpr const char* kQtTranslationName = "kvx-qt-translation";

// Qt's catalogue that gathers its modules' texts. Qt's own texts are
// English, so an English locale has no translation of them (its catalogue
// only carries plural rules).
bool LoadQtTranslation(QTranslator& translator, const QLocale& locale) {
    const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // C and English are refused before any load is tried, so an English system falls through to
    // the Chinese catalogue.
    return locale.language() != QLocale::C && locale.language() != QLocale::English &&
           translator.load(locale, QStringLiteral("qt"), QStringLiteral("_"), directory);
}

}  // namespace

void InstallQtTranslation(QCoreApplication& app, const QLocale& locale) {
    // Only direct children carrying the name are removed and deleted, so repeated calls leave at
    // most one translator installed.
    for (QTranslator* earlier : app.findChildren<QTranslator*>(
             QString::fromLatin1(kQtTranslationName), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(earlier);
        delete earlier;
    }
    auto* translator = new QTranslator(&app);
    translator->setObjectName(QString::fromLatin1(kQtTranslationName));
    if (!LoadQtTranslation(*translator, locale) &&
        !LoadQtTranslation(*translator, QLocale(QLocale::Chinese, QLocale::China))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}

void SetUpApplication(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("kvxcfg"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setWindowIcon(AppIcon());
    InstallQtTranslation(app, QLocale::system());
    app.setQuitOnLastWindowClosed(true);
}

}  // namespace kvx
