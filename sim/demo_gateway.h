#pragma once

#include <string>

#include "sim/loop.h"
#include "sim/pty_server.h"

namespace kvx::sim {

// The front ends' demo gateway: one simulated gateway at poll address 0,
// served in the calling process on a pseudo-terminal that is opened like a
// serial port, so that the tools work with no hardware. Serves until
// destroyed.
class DemoGateway {
  public:
    DemoGateway();
    DemoGateway(const DemoGateway&) = delete;
    DemoGateway& operator=(const DemoGateway&) = delete;

    // Opens the terminal and starts serving; false with the reason in `error`.
    bool Start(std::string& error);
    // The terminal's path, to open like a serial port.
    const std::string& portPath() const { return server_.portPath(); }

  private:
    Loop loop_;
    PtyServer server_{loop_};
};

}  // namespace kvx::sim
