/*
 * Turns the command line into AppOptions and runs the program. Run starts a demo gateway when the
 * demo or screenshots option asks for one, builds the world and main window, then installs at most
 * one test-mode ending: quit on the first paint, quit after the first value refresh that follows a
 * ready connection, or take screenshots a while after the connection is ready. Autoconnect clicks
 * the connect button from the event loop. The exit code is the event loop's unless that is zero,
 * in which case exitCode_ is returned.
 */
#include "application.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "app_world.h"
#include "demo_gateway.h"
#include "main_window.h"
#include "screenshots.h"

namespace kvx {
namespace {

constexpr int kConnectButton = 1007;
constexpr int kLogList = 1005;
// After the connection is ready, long enough for a few poll cycles on the
// trend before the screenshots are taken.
constexpr int kScreenshotDelayMs = 5000;

// Calls `painted` once, after the watched widget's first paint has ended.
class FirstPaintWatcher : public QObject {
  public:
    // The watched object becomes the parent, so the filter is deleted along with the widget.
    FirstPaintWatcher(QObject* watched, std::function<void()> painted)
        : QObject(watched), painted_(std::move(painted)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // std::exchange empties painted_, so later paints do nothing; the zero-delay timer runs
        // the callback only after the current paint event has finished.
        if (event->type() == QEvent::Paint && painted_) {
            QTimer::singleShot(0, this, std::exchange(painted_, nullptr));
        }
        // The event is always passed on; the filter never consumes it.
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> painted_;
};

}  // namespace

// parser.process prints help or an error and ends the program by itself for --help or an unknown
// option. The three hidden flags exist only for test runs.
AppOptions ParseOptions(const QApplication& app) {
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
    QCommandLineOption autoconnect(QStringLiteral("autoconnect"));
    autoconnect.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption quitAfterReady(QStringLiteral("quit-after-ready"));
    quitAfterReady.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption quitWhenShown(QStringLiteral("quit-when-shown"));
    quitWhenShown.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({demo, port, screenshots, autoconnect, quitAfterReady, quitWhenShown});
    parser.process(app);

    AppOptions options;
    options.demo = parser.isSet(demo);
    // An empty string when the option is absent; Run tests it with isEmpty.
    options.port = parser.value(port);
    options.screenshots = parser.value(screenshots);
    options.autoconnect = parser.isSet(autoconnect);
    options.quitAfterReady = parser.isSet(quitAfterReady);
    options.quitWhenShown = parser.isSet(quitWhenShown);
    return options;
}

CPRV0486App::CPRV0486App(AppOptions options) : options_(std::move(options)) {}

CPRV0486App::~CPRV0486App() = default;

int CPRV0486App::Run() {
    const bool takeScreenshots = !options_.screenshots.isEmpty();
    // Taking screenshots needs a gateway to connect to, so it starts the demo gateway as well.
    if (options_.demo || takeScreenshots) {
        demo_ = std::make_unique<DemoGateway>();
        std::string error;
        // On failure, return before any window is built.
        if (!demo_->Start(error)) {
            QTextStream(stderr) << "kvxcfg: no demo gateway: " << QString::fromStdString(error)
                                << '\n';
            return 1;
        }
    }

    world_ = std::make_unique<AppWorld>();
    window_ = std::make_unique<CPRV0486Dlg>(&world_->context());
    world_->SetMainWindow(window_.get());
    if (!options_.port.isEmpty()) {
        window_->AddUserPort(options_.port);
    }
    if (demo_) {
        window_->AddUserPort(QString::fromStdString(demo_->portPath()));
    }
    // The filter is installed before show, so the first paint cannot be missed.
    if (options_.quitWhenShown) {
        QuitWhenShown();
    }
    window_->show();

    // Only one of the two worker event hooks is installed, and it is installed before the deferred
    // connect so that the ready event is seen.
    if (takeScreenshots) {
        SaveScreenshotsWhenReady();
    } else if (options_.quitAfterReady) {
        QuitAfterReady();
    }
    if (options_.autoconnect || takeScreenshots) {
        ConnectAtStart();
    }
    const int loopResult = QApplication::exec();
    // A non-zero loop result, such as exit(1) after a failed autoconnect, takes precedence over
    // exitCode_.
    return loopResult != 0 ? loopResult : exitCode_;
}

void CPRV0486App::ConnectAtStart() {
    const bool quitOnFailure = options_.quitAfterReady || !options_.screenshots.isEmpty();
    // Deferred with a zero timer so the click happens inside the running event loop, after the
    // window is shown.
    QTimer::singleShot(0, window_.get(), [this, quitOnFailure] {
        window_->control<QPushButton>(kConnectButton)->click();
        // Nothing else would end the program when no device answered.
        if (quitOnFailure && world_->shared().currentPollAddress() < 0) {
            PrintLog();
            QApplication::exit(1);
        }
    });
}

void CPRV0486App::QuitAfterReady() {
    // ready_ latches on EV_CONNECTION_READY. For example, a refresh before ready is ignored,
    // whereas ready followed by refresh prints the log and closes, and quitting_ ensures that
    // happens only once.
    window_->SetWorkerEventHook([this](std::int32_t, std::int32_t code) {
        ready_ = ready_ || code == EV_CONNECTION_READY;
        if (!ready_ || quitting_ || code != EV_VALUES_REFRESHED) {
            return;
        }
        quitting_ = true;
        PrintLog();
        window_->close();
    });
}

void CPRV0486App::QuitWhenShown() {
    window_->installEventFilter(new FirstPaintWatcher(window_.get(), [] {
        QTextStream(stdout) << "shown" << Qt::endl;
        QApplication::exit(0);
    }));
}

void CPRV0486App::SaveScreenshotsWhenReady() {
    // Only the first ready event schedules screenshots; ready_ blocks any later ones.
    window_->SetWorkerEventHook([this](std::int32_t, std::int32_t code) {
        if (code != EV_CONNECTION_READY || ready_) {
            return;
        }
        ready_ = true;
        QTimer::singleShot(kScreenshotDelayMs, window_.get(), [this] {
            const QStringList written = SaveScreenshots(*window_, options_.screenshots);
            QTextStream out(stdout);
            for (const QString& path : written) {
                out << path << '\n';
            }
            // Exit code 1 when no file was written.
            exitCode_ = written.isEmpty() ? 1 : 0;
            window_->close();
        });
    });
}

void CPRV0486App::PrintLog() {
    QTextStream out(stdout);
    const QStringList lines = window_->items(kLogList);
    // Prints the log list's items from the last to the first.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        out << *line << '\n';
    }
}

}  // namespace kvx
