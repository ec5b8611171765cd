#pragma once

class QApplication;
class QCoreApplication;
class QLocale;

namespace kvx {

// Look of the whole application: one widget style on every desktop, so that
// the pages built from dialog units look the same everywhere, the icon, and
// Qt's own texts in the user's language.
void SetUpApplication(QApplication& app);

// Qt's own texts (standard buttons, file dialogs) from Qt's translations for
// the locale, Chinese when Qt has none for it: every other text of the
// application is Chinese. Replaces the translation an earlier call installed.
void InstallQtTranslation(QCoreApplication& app, const QLocale& locale);

}  // namespace kvx
