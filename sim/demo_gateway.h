#pragma once

#include <memory>
#include <string>

#include "sim/instrument.h"

namespace kvx::sim {

// The front ends' demo gateway: one simulated gateway at poll address 0,
// served in the calling process on a pseudo-terminal that is opened like a
// serial port, so that the tools work with no hardware. Serves until
// destroyed. Windows has no pseudo-terminal: there Start says so.
class DemoGateway {
  public:
    // Its instrument matches the gateway's factory settings.
    DemoGateway();
    // With another instrument behind it, e.g. one whose byte order or slave
    // address the gateway's settings do not match.
    explicit DemoGateway(const InstrumentSetup& instrument);
    ~DemoGateway();
    DemoGateway(const DemoGateway&) = delete;
    DemoGateway& operator=(const DemoGateway&) = delete;

    // Opens the terminal and starts serving; false with the reason in `error`.
    bool Start(std::string& error);
    // The terminal's path, to open like a serial port; empty before Start.
    const std::string& portPath() const;

  private:
    struct Served;
    std::unique_ptr<Served> served_;
};

}  // namespace kvx::sim
