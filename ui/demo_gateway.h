#pragma once

#include <string>

#include "sim/loop.h"
#include "sim/pty_server.h"

namespace kvx {

// The demo mode's gateway: one simulated gateway at poll address 0, served in
// this process on a pseudo-terminal that the port list offers first, so that
// "连接" works with no hardware. Serves until destroyed.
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
    sim::Loop loop_;
    sim::PtyServer server_{loop_};
};

}  // namespace kvx
