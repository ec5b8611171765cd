#pragma once

#include <memory>
#include <string>

#include "comm/clock.h"
#include "comm/serial_link_io.h"
#include "comm/serial_port.h"
#include "engine/link_io.h"
#include "session/shared_state.h"

namespace kvx {

// ReportEngineError: an error text of the engine becomes a line of the main
// window's log list (nothing without a main window).
void ReportEngineError(SharedState& shared, const std::string& text);

// The engine's byte channel in production: the platform's serial port to the
// HART modem, the machine's clock, and the LinkIo over them whose errors go
// to the log. The application builds it before the engine and keeps it as
// long as the engine.
class SerialChannel {
  public:
    explicit SerialChannel(SharedState& shared,
                           std::unique_ptr<SerialPort> port = CreateSerialPort());
    SerialChannel(const SerialChannel&) = delete;
    SerialChannel& operator=(const SerialChannel&) = delete;

    SerialPort& port() { return *port_; }
    LinkIo& link() { return link_; }

  private:
    std::unique_ptr<SerialPort> port_;
    SteadyClock clock_;
    SerialLinkIo link_;
};

}  // namespace kvx
