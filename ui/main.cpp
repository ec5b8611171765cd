#include <QApplication>
#include <QCommandLineParser>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <memory>
#include <string>

#include "app_world.h"
#include "application_setup.h"
#include "demo_gateway.h"
#include "main_window.h"
#include "screenshots.h"

namespace {

constexpr int kConnectButton = 1007;
constexpr int kLogList = 1005;
// After the connection is ready, long enough for a few poll cycles on the
// trend before the screenshots are taken.
constexpr int kScreenshotDelayMs = 5000;

struct Options {
    bool demo = false;
    QString port;
    QString screenshots;
    bool autoconnect = false;
    bool quitAfterReady = false;
};

Options ParseOptions(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KVX-2208 gateway configuration tool"));
    parser.addHelpOption();
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Run with a simulated gateway on a "
                                                 "pseudo-terminal, listed first as port."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Add a serial port to the port list."),
                                  QStringLiteral("path"));
    const QCommandLineOption screenshots(
        QStringLiteral("screenshots"),
        QStringLiteral("Connect to the demo gateway, save a PNG of every tab and dialog into "
                       "the folder, then quit."),
        QStringLiteral("folder"));
    // For the end-to-end test: press "连接" at start; once the initial read
    // is done and the first poll cycle has refreshed the values, print the
    // log list (oldest line first) and quit.
    QCommandLineOption autoconnect(QStringLiteral("autoconnect"));
    autoconnect.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption quitAfterReady(QStringLiteral("quit-after-ready"));
    quitAfterReady.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({demo, port, screenshots, autoconnect, quitAfterReady});
    parser.process(app);

    Options options;
    options.demo = parser.isSet(demo);
    options.port = parser.value(port);
    options.screenshots = parser.value(screenshots);
    options.autoconnect = parser.isSet(autoconnect);
    options.quitAfterReady = parser.isSet(quitAfterReady);
    return options;
}

void PrintLog(kvx::CPRV0486Dlg& window) {
    QTextStream out(stdout);
    const QStringList lines = window.items(kLogList);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        out << *line << '\n';
    }
}

// Presses "连接"; when the connection could not be made, ends the program
// with a failure (nothing else would).
void ConnectAtStart(kvx::CPRV0486Dlg& window, kvx::AppWorld& world, bool quitOnFailure) {
    QTimer::singleShot(0, &window, [&window, &world, quitOnFailure] {
        window.control<QPushButton>(kConnectButton)->click();
        if (quitOnFailure && world.shared().currentPollAddress() < 0) {
            PrintLog(window);
            QApplication::exit(1);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kvx::SetUpApplication(app);
    const Options options = ParseOptions(app);
    const bool takeScreenshots = !options.screenshots.isEmpty();

    // The gateway outlives the world, whose threads talk to it.
    std::unique_ptr<kvx::DemoGateway> demo;
    if (options.demo || takeScreenshots) {
        demo = std::make_unique<kvx::DemoGateway>();
        std::string error;
        if (!demo->Start(error)) {
            QTextStream(stderr) << "kvxcfg: no demo gateway: " << QString::fromStdString(error)
                                << '\n';
            return 1;
        }
    }

    kvx::AppWorld world;
    kvx::CPRV0486Dlg window(&world.context());
    world.SetMainWindow(&window);
    if (!options.port.isEmpty()) {
        window.AddUserPort(options.port);
    }
    if (demo) {
        window.AddUserPort(QString::fromStdString(demo->portPath()));
    }
    window.show();

    int exitCode = 0;
    bool ready = false;
    bool quitting = false;
    if (options.quitAfterReady) {
        window.SetWorkerEventHook([&](std::int32_t, std::int32_t code) {
            ready = ready || code == kvx::EV_CONNECTION_READY;
            if (ready && !quitting && code == kvx::EV_VALUES_REFRESHED) {
                quitting = true;
                PrintLog(window);
                window.close();
            }
        });
    }
    if (takeScreenshots) {
        window.SetWorkerEventHook([&window, &options, &exitCode](std::int32_t, std::int32_t code) {
            if (code != kvx::EV_CONNECTION_READY) {
                return;
            }
            QTimer::singleShot(kScreenshotDelayMs, &window, [&window, &options, &exitCode] {
                const QStringList written = kvx::SaveScreenshots(window, options.screenshots);
                QTextStream out(stdout);
                for (const QString& path : written) {
                    out << path << '\n';
                }
                exitCode = written.isEmpty() ? 1 : 0;
                window.close();
            });
        });
    }
    if (options.autoconnect || takeScreenshots) {
        ConnectAtStart(window, world, options.quitAfterReady || takeScreenshots);
    }
    const int loopResult = QApplication::exec();
    return loopResult != 0 ? loopResult : exitCode;
}
