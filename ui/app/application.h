#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QApplication;

namespace kvx {

class AppWorld;
class MainWindow;
class ScrollingFrame;
namespace sim {
class DemoGateway;
}

// How the program was started.
struct AppOptions {
    // A simulated gateway on a pseudo-terminal, listed first as port.
    bool demo = false;
    // A port path listed first (before the demo's).
    QString port;
    // Connect to the demo gateway, save the screenshots there, quit.
    QString screenshots;
    // Every frame on the line written to this file from the start.
    QString trace;
    // The traffic monitor open from the start.
    bool monitor = false;
    // For the end-to-end test: press "连接" at start; once the initial read
    // is done and the first poll has refreshed the values, print the log
    // list (oldest line first) and quit. A failed connect quits with 1.
    bool autoconnect = false;
    bool quitAfterReady = false;
    // For the start-up figure: print "shown" once the main window has
    // painted its first frame, and quit.
    bool quitWhenShown = false;
};

// The command line; exits for --help and for a malformed line.
AppOptions ParseOptions(const QApplication& app);

// The application object: builds the world, the demo gateway when asked and
// the main window, and runs the window until it closes.
class Application {
  public:
    explicit Application(AppOptions options);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The program's exit code.
    int Run();

  private:
    // Opens the --trace file; false, said on standard error, when it cannot.
    bool StartTrace();
    void ConnectAtStart();
    void QuitAfterReady();
    void QuitWhenShown();
    void SaveScreenshotsWhenReady();
    void SaveLoopCurrentFixed();
    void SaveDownloadRunning();
    void AnswerDialogs();
    // Command 40 from this thread, the worker paused around it.
    void SetLoopCurrentNow(float milliamperes);
    // Ends the program as "退出" does.
    void CloseMainWindow();
    static void PrintPaths(const QStringList& paths);
    void PrintLog();

    AppOptions options_;
    // The gateway outlives the world, whose threads talk to it; the world
    // outlives the window.
    std::unique_ptr<sim::DemoGateway> demo_;
    std::unique_ptr<AppWorld> world_;
    std::unique_ptr<MainWindow> window_;
    // Holds the window on a screen too small for it; goes first.
    std::unique_ptr<ScrollingFrame> frame_;
    bool ready_ = false;
    bool quitting_ = false;
    bool fixingLoop_ = false;  // the screenshot of the fixed loop current is due
    int exitCode_ = 0;
};

}  // namespace kvx
