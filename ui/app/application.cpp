/*
 * Parses the command line into AppOptions and runs the program: the optional demo gateway, then
 * the world, the trace, the main window with its ports, then the Qt event loop. Unattended runs
 * are driven by worker events reaching a hook on the window. The end-to-end run quits after the
 * first refresh that follows a ready connection; the screenshot run chains timers from the ready
 * connection through the page shots, a fixed-loop-current shot and a running-download shot before
 * closing. The flags ready_, quitting_ and fixingLoop_ keep each step to a single firing.
 */
#include "ui/app/application.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "comm/connection.h"
#include "comm/local_time.h"
#include "model/device_actions.h"
#include "sim/demo_gateway.h"
#include "ui/app/app_world.h"
#include "ui/app/main_window.h"
#include "ui/app/screenshots.h"
#include "ui/dialogs/poll_list_dialog.h"
#include "ui/layout/screen_fit.h"
#include "ui/pages/gateway_page.h"

namespace kvx {
namespace {

// Ids handed to the window's control and items lookups for the connect button and the log list.
constexpr int kConnectButton = 1007;
constexpr int kLogList = 1005;
// After the connection is ready, long enough for a few poll cycles on the
// trend before the screenshots are taken.
constexpr int kScreenshotDelayMs = 5000;
constexpr float kScreenshotLoopCurrentMa = 12.0f;
// Tab indexes handed to SaveStateScreenshot for the configuration and gateway pages.
constexpr int kConfigurationTab = 1;
constexpr int kGatewayTab = 3;
// The search button is clicked once before the batch download and once after its screenshot.
constexpr int kSearchButton = 1009;
// How often a pending modal dialog is looked for and answered during the download run.
constexpr int kDialogAnswerMs = 200;
// Long enough for the download's first writes to show progress.
constexpr int kDownloadShotDelayMs = 3000;

// Calls `painted` once, after the watched widget's first paint has ended.
class FirstPaintWatcher : public QObject {
  public:
    // Parented to the watched object, so the watcher is deleted along with it.
    FirstPaintWatcher(QObject* watched, std::function<void()> painted)
        : QObject(watched), painted_(std::move(painted)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && painted_) {
            // std::exchange empties the callback as it is taken, so later paints find nothing and
            // it fires only once; the zero-delay timer runs it after this paint has been handled.
            QTimer::singleShot(0, this, std::exchange(painted_, nullptr));
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> painted_;
};

}  // namespace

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
        QStringLiteral("Connect to the demo gateway, save a PNG of every tab, dialog and "
                       "session state into "
                       "the folder, then quit."),
        QStringLiteral("folder"));
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("Write every frame on the line to the file, as text, from the start."),
        QStringLiteral("file"));
    const QCommandLineOption monitor(QStringLiteral("monitor"),
                                     QStringLiteral("Open the traffic monitor at start."));
    // Options for tests are hidden from --help but still parsed.
    QCommandLineOption autoconnect(QStringLiteral("autoconnect"));
    autoconnect.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption quitAfterReady(QStringLiteral("quit-after-ready"));
    quitAfterReady.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption quitWhenShown(QStringLiteral("quit-when-shown"));
    quitWhenShown.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions(
        {demo, port, screenshots, trace, monitor, autoconnect, quitAfterReady, quitWhenShown});
    // QCommandLineParser::process ends the program itself on --help or on an unknown option.
    parser.process(app);

    AppOptions options;
    options.demo = parser.isSet(demo);
    // An option not given yields an empty string, which the rest of the program reads as absent.
    options.port = parser.value(port);
    options.screenshots = parser.value(screenshots);
    options.trace = parser.value(trace);
    options.monitor = parser.isSet(monitor);
    options.autoconnect = parser.isSet(autoconnect);
    options.quitAfterReady = parser.isSet(quitAfterReady);
    options.quitWhenShown = parser.isSet(quitWhenShown);
    return options;
}

Application::Application(AppOptions options) : options_(std::move(options)) {}

Application::~Application() = default;

int Application::Run() {
    // A screenshot run needs a device, so it starts the demo gateway even without --demo.
    const bool takeScreenshots = !options_.screenshots.isEmpty();
    if (options_.demo || takeScreenshots) {
        demo_ = std::make_unique<sim::DemoGateway>();
        std::string error;
        if (!demo_->Start(error)) {
            QTextStream(stderr) << "kvxcfg: no demo gateway: " << QString::fromStdString(error)
                                << '\n';
            return 1;
        }
    }

    // The world comes after the demo gateway, whose port its threads open; the trace starts before
    // the window exists, so it is open before any frame can be sent.
    world_ = std::make_unique<AppWorld>();
    if (!options_.trace.isEmpty() && !StartTrace()) {
        return 1;
    }
    window_ = std::make_unique<MainWindow>(&world_->context());
    // Given at once, so that prompts and connection dialogs raised from here on belong to the
    // window.
    world_->SetMainWindow(window_.get());
    if (!options_.trace.isEmpty()) {
        window_->OnLogLine(QString::fromUtf8("通讯记录写入：%1")
                               .arg(QFileInfo(options_.trace).absoluteFilePath()));
    }
    if (!options_.port.isEmpty()) {
        window_->AddUserPort(options_.port);
    }
    // The demo's port is added after any --port, so the given port comes first in the list.
    if (demo_) {
        window_->AddUserPort(QString::fromStdString(demo_->portPath()));
    }
    if (options_.quitWhenShown) {
        QuitWhenShown();
    }
    window_->FitToScreenWidth(AvailableArea(*window_).width());
    // ShowWithinScreen may hold the window in a scrolling frame, which frame_ keeps for the life
    // of the run.
    frame_ = ShowWithinScreen(*window_, AvailableArea(*window_));
    if (options_.monitor) {
        window_->ShowTrafficMonitor();
    }

    // The else-if lets only one of the two unattended modes install its worker hook;
    // --quit-after-ready is ignored when --screenshots is given.
    if (takeScreenshots) {
        SaveScreenshotsWhenReady();
    } else if (options_.quitAfterReady) {
        QuitAfterReady();
    }
    // Screenshots imply connecting at start; the hooks are already set when the queued click runs,
    // so the ready event cannot be missed.
    if (options_.autoconnect || takeScreenshots) {
        ConnectAtStart();
    }
    const int loopResult = QApplication::exec();
    // A nonzero code passed to QApplication::exit wins; otherwise the code the unattended steps
    // recorded is returned.
    return loopResult != 0 ? loopResult : exitCode_;
}

// The port is chosen in the window: the header names the one given at start.
bool Application::StartTrace() {
    std::string error;
    // With no --port, the header carries a placeholder that says the port is chosen in the window.
    const std::string port =
        options_.port.isEmpty() ? std::string("（在窗口中选择）") : options_.port.toStdString();
    // LocalDateTime stamps the trace's header.
    if (world_->frames().StartTrace(options_.trace.toStdString(), port, LocalDateTime(), error)) {
        return true;
    }
    QTextStream(stderr) << "kvxcfg: --trace " << options_.trace << ": "
                        << QString::fromStdString(error) << '\n';
    return false;
}

void Application::ConnectAtStart() {
    // Only the unattended modes quit on a failed connect; a plain --autoconnect leaves the window
    // open.
    const bool quitOnFailure = options_.quitAfterReady || !options_.screenshots.isEmpty();
    QTimer::singleShot(0, window_.get(), [this, quitOnFailure] {
        // The check reads the poll address as soon as the click returns; a negative address is
        // taken to mean that no device answered.
        window_->control<QPushButton>(kConnectButton)->click();
        // Nothing else would end the program when no device answered.
        if (quitOnFailure && world_->shared().currentPollAddress() < 0) {
            PrintLog();
            QApplication::exit(1);
        }
    });
}

void Application::QuitAfterReady() {
    // ready_ latches on the first EV_CONNECTION_READY, and quitting_ stops a later refresh from
    // printing and closing twice. For example, READY then REFRESHED closes on the refresh, while a
    // REFRESHED that comes before any READY is ignored.
    window_->SetWorkerEventHook([this](std::int32_t, std::int32_t code) {
        ready_ = ready_ || code == EV_CONNECTION_READY;
        if (!ready_ || quitting_ || code != EV_VALUES_REFRESHED) {
            return;
        }
        quitting_ = true;
        PrintLog();
        CloseMainWindow();
    });
}

void Application::QuitWhenShown() {
    // Owned by the window; on the first paint it prints "shown", and exit(0) ends the loop.
    window_->installEventFilter(new FirstPaintWatcher(window_.get(), [] {
        QTextStream(stdout) << "shown" << Qt::endl;
        QApplication::exit(0);
    }));
}

// The pages and dialogs first; then the loop test at 12 mA, shown once the
// device reports its current fixed, and the loop returned to normal before
// the window closes.
void Application::SaveScreenshotsWhenReady() {
    window_->SetWorkerEventHook([this](std::int32_t argument, std::int32_t code) {
        // Only a nonzero argument counts as the current being fixed; clearing fixingLoop_ first
        // disarms the watchdog timer and ignores any repeat of the event.
        if (code == EV_LOOP_CURRENT_FIXED && argument != 0 && fixingLoop_) {
            fixingLoop_ = false;
            SaveLoopCurrentFixed();
            return;
        }
        // Only the first EV_CONNECTION_READY starts the sequence; later ones return here.
        if (code != EV_CONNECTION_READY || ready_) {
            return;
        }
        ready_ = true;
        QTimer::singleShot(kScreenshotDelayMs, window_.get(), [this] {
            // An empty list means no page was saved, which fails the run with exit code 1.
            const QStringList written = SaveScreenshots(*window_, options_.screenshots);
            PrintPaths(written);
            if (written.isEmpty()) {
                exitCode_ = 1;
                CloseMainWindow();
                return;
            }
            // Set before the command goes out, so the fixed-current event arriving from the worker
            // is accepted.
            fixingLoop_ = true;
            SetLoopCurrentNow(kScreenshotLoopCurrentMa);
            // A device that never reports the fixed current ends the run.
            QTimer::singleShot(kScreenshotDelayMs, window_.get(), [this] {
                if (fixingLoop_) {
                    exitCode_ = 1;
                    CloseMainWindow();
                }
            });
        });
    });
}

void Application::SaveLoopCurrentFixed() {
    const QString path = SaveStateScreenshot(*window_, kConfigurationTab, options_.screenshots,
                                             QStringLiteral("state_loop_current_fixed.png"));
    PrintPaths(path.isEmpty() ? QStringList() : QStringList{path});
    // Setting 0 mA returns the loop to normal even when the shot failed; the event this raises is
    // ignored because fixingLoop_ is already false.
    SetLoopCurrentNow(0.0f);
    if (path.isEmpty()) {
        exitCode_ = 1;
        CloseMainWindow();
        return;
    }
    // Queued rather than called, so the download begins only after the current worker event has
    // returned from the hook.
    QTimer::singleShot(0, window_.get(), [this] { SaveDownloadRunning(); });
}

// Disconnects, then downloads the configuration just read back into the
// demo gateway, and shows the window while the download runs: 断开连接
// offered to stop it. The dialogs on the way are answered as a technician
// would.
void Application::SaveDownloadRunning() {
    // The answering timer runs from here until the window goes: it is parented to the window and
    // never stopped.
    AnswerDialogs();
    window_->control<QPushButton>(kSearchButton)->click();
    window_->gatewayPage().OnBatchDownload();
    // If the download did not start, the run ends with exit code 1 and no download shot.
    if (!world_->context().connection.DownloadStarted()) {
        exitCode_ = 1;
        CloseMainWindow();
        return;
    }
    QTimer::singleShot(kDownloadShotDelayMs, window_.get(), [this] {
        const QString path = SaveStateScreenshot(*window_, kGatewayTab, options_.screenshots,
                                                 QStringLiteral("state_download_running.png"));
        PrintPaths(path.isEmpty() ? QStringList() : QStringList{path});
        // The second click on the search button comes after the shot, so the picture shows the
        // download still running.
        exitCode_ = path.isEmpty() ? 1 : 0;
        window_->control<QPushButton>(kSearchButton)->click();
        CloseMainWindow();
    });
}

// Nobody sits at the screen of a screenshot run: a message box is answered
// with its default button, the scan list by connecting to its first device
// once one is listed.
void Application::AnswerDialogs() {
    // Timers still fire inside a modal dialog's nested event loop, so polling reaches boxes opened
    // by blocking calls.
    auto* timer = new QTimer(window_.get());
    QObject::connect(timer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QPushButton* answer = box->defaultButton()) {
                answer->click();
            }
            return;
        }
        // The scan list is accepted only once it has a row; until then the next tick looks again.
        if (auto* scanList = dynamic_cast<PollListDialog*>(modal)) {
            auto* lines = scanList->findChild<QListWidget*>();
            if (lines != nullptr && lines->count() > 0) {
                lines->setCurrentRow(0);
                scanList->accept();
            }
        }
    });
    timer->start(kDialogAnswerMs);
}

void Application::SetLoopCurrentNow(float milliamperes) {
    SharedState& shared = world_->shared();
    shared.PauseWorker(true);
    SetLoopCurrent(world_->params(), milliamperes);
    shared.PauseWorker(false);
}

// On a screen too small for the window, the scrolling frame that holds it
// is what closes, through the window's own checks.
void Application::CloseMainWindow() {
    window_->window()->close();
}

void Application::PrintPaths(const QStringList& paths) {
    QTextStream out(stdout);
    for (const QString& path : paths) {
        out << path << '\n';
    }
}

void Application::PrintLog() {
    QTextStream out(stdout);
    const QStringList lines = window_->items(kLogList);
    // The log list holds its newest line first, so it is walked backwards to print the oldest line
    // first.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        out << *line << '\n';
    }
}

}  // namespace kvx
