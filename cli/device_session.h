#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/cli_world.h"
#include "cli/options.h"
#include "sim/demo_gateway.h"

namespace kvx::cli {

// From here on Ctrl-C stops what a session runs within a transaction or two,
// and the program ends with kInterrupted.
void CatchInterrupts();
// Ctrl-C was pressed.
bool Interrupted();

// Ties Ctrl-C to a world for as long as it exists.
class InterruptHook {
  public:
    explicit InterruptHook(CliWorld& world);
    ~InterruptHook();
    InterruptHook(const InterruptHook&) = delete;
    InterruptHook& operator=(const InterruptHook&) = delete;
};

// How far a command needs the device.
enum class Reach { Port, Identified, Read };

// What every command on a device does first: the port the options name (the
// demo gateway's, --port, or KVX_PORT) opened, then the gateway at --address
// identified, or read as the window's connect reads it. Ctrl-C is tied to
// the world for as long as the session lasts.
class DeviceSession {
  public:
    explicit DeviceSession(const Options& options) : world(options.quiet), hook_(world) {}

    // kDone, or the exit status of what failed, said on standard error.
    int Open(const Options& options, Reach reach);
    // The same for another device on the open port.
    int ReachDevice(std::int32_t address, Reach reach);
    // The port Open opened.
    const std::string& portName() const { return port_; }

    CliWorld world;

  private:
    bool OpenPort(const Options& options);

    InterruptHook hook_;
    std::string port_;
    std::unique_ptr<sim::DemoGateway> demo_;
};

}  // namespace kvx::cli
