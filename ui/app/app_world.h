#pragma once

#include <memory>

#include "comm/clock.h"
#include "comm/connection.h"
#include "comm/device_world.h"
#include "comm/serial_link_io.h"
#include "comm/serial_port.h"
#include "ui/app/app_context.h"
#include "ui/app/app_settings.h"
#include "ui/app/qt_connection_ui.h"
#include "ui/app/qt_prompts.h"

namespace kvx {

// Everything the application runs on, built before the main window and kept
// until after it: the HART engine and its byte channel, the shared state, the
// storage blocks and binding values, the code page, the configuration files,
// the connection with its dialogs, and the prompts. One per program; a test
// builds its own.
class AppWorld {
  public:
    // The machine's serial port on the real clock, engine errors to the log
    // list, Qt message boxes, the user's settings.
    AppWorld();
    // The machine's serial port on the real clock with other prompts (the
    // real-time tests); the prompts must outlive the world. Settings are
    // kept in memory only.
    explicit AppWorld(UserPrompts& prompts);
    // Another byte channel and port (tests: the simulated loop on its virtual
    // clock and a port that only records), other prompts, shorter waits,
    // settings in memory only. The three must outlive the world.
    AppWorld(LinkIo& link, SerialPort& port, UserPrompts& prompts, SleepFor waitSleep,
             ConnectionTiming timing);
    AppWorld(const AppWorld&) = delete;
    AppWorld& operator=(const AppWorld&) = delete;

    // The view of the world that the main window and its pages receive.
    AppContext& context() { return context_; }
    // Given the main window once it exists, so that the boxes and dialogs
    // belong to it.
    void SetMainWindow(MainWindow* window);

    SharedState& shared() { return device_.shared(); }
    ParamContext& params() { return device_.params(); }
    Connection& connection() { return connection_; }
    FrameLog& frames() { return device_.frames(); }
    AppSettings& settings() { return settings_; }

  private:
    AppWorld(std::unique_ptr<SerialPort> port, UserPrompts* prompts,
             std::unique_ptr<QSettings> settingsStore);

    // The production byte channel; empty when one was handed in.
    SteadyClock clock_;
    std::unique_ptr<SerialPort> ownPort_;
    std::unique_ptr<SerialLinkIo> ownLink_;
    SerialPort& port_;
    LinkIo& link_;

    AppSettings settings_;
    QtPrompts qtPrompts_;
    UserPrompts& prompts_;
    DeviceWorld device_;
    QtConnectionUi connectionUi_;
    Connection connection_;
    AppContext context_;
};

}  // namespace kvx
