#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include "application_setup.h"
#include "main_window.h"
#include "screenshots.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kvx::SetUpApplication(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KVX-2208 gateway configuration tool"));
    parser.addHelpOption();
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Run on a simulated gateway."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Add a serial port to the port list."),
                                  QStringLiteral("path"));
    const QCommandLineOption screenshots(
        QStringLiteral("screenshots"),
        QStringLiteral("Save a PNG of every tab and dialog into the folder, then quit."),
        QStringLiteral("folder"));
    parser.addOptions({demo, port, screenshots});
    parser.process(app);

    if (parser.isSet(screenshots)) {
        const QStringList written = kvx::SaveScreenshots(parser.value(screenshots));
        QTextStream out(stdout);
        for (const QString& path : written) {
            out << path << '\n';
        }
        return written.isEmpty() ? 1 : 0;
    }

    kvx::CPRV0486Dlg window;
    window.show();
    return QApplication::exec();
}
