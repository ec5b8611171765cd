#include "cli/device_session.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "cli/exit_status.h"
#include "comm/local_time.h"

namespace kvx::cli {
namespace {

// Ctrl-C. A signal handler may only store to lock-free atomics, so the
// running world's stop flags are reached through these, the one state of the
// program outside its objects.
std::atomic<bool> interrupted{false};
std::atomic<std::atomic<std::uint32_t>*> stopFlag{nullptr};
std::atomic<std::atomic<std::uint32_t>*> scanStopFlag{nullptr};

extern "C" void OnInterrupt(int signal) {
    // Windows puts the default back after each signal: a second Ctrl-C must
    // not end the program before it has returned the loop to normal.
    std::signal(signal, OnInterrupt);
    interrupted.store(true);
    for (const auto* flag : {&stopFlag, &scanStopFlag}) {
        if (std::atomic<std::uint32_t>* target = flag->load()) {
            target->store(1);
        }
    }
}

}  // namespace

void CatchInterrupts() {
    std::signal(SIGINT, OnInterrupt);
}

bool Interrupted() {
    return interrupted.load();
}

InterruptHook::InterruptHook(CliWorld& world) {
    stopFlag.store(&world.stopFlag());
    scanStopFlag.store(&world.scanStopFlag());
}

InterruptHook::~InterruptHook() {
    stopFlag.store(nullptr);
    scanStopFlag.store(nullptr);
}

int DeviceSession::Open(const Options& options, Reach reach) {
    if (!OpenPort(options)) {
        return kNoDevice;
    }
    return ReachDevice(options.address, reach);
}

int DeviceSession::ReachDevice(std::int32_t address, Reach reach) {
    const bool reached = reach == Reach::Port         ? true
                         : reach == Reach::Identified ? world.Identify(address)
                                                      : world.Connect(address);
    if (!reached) {
        std::cerr << "kvxctl: no device answers at poll address " << address << '\n';
        return kNoDevice;
    }
    return kDone;
}

bool DeviceSession::OpenPort(const Options& options) {
    std::string port = options.port;
    if (options.demo) {
        demo_ = std::make_unique<sim::DemoGateway>();
        std::string error;
        if (!demo_->Start(error)) {
            std::cerr << "kvxctl: no demo gateway: " << error << '\n';
            return false;
        }
        port = demo_->portPath();
    } else if (port.empty()) {
        const char* fromEnvironment = std::getenv("KVX_PORT");
        port = fromEnvironment != nullptr ? fromEnvironment : "";
    }
    if (port.empty()) {
        std::cerr << "kvxctl: no port: give --port PATH, KVX_PORT or --demo\n";
        return false;
    }
    port_ = port;
    if (!world.OpenPort(port)) {
        return false;
    }
    std::string error;
    if (!options.trace.empty() &&
        !world.frames().StartTrace(options.trace, port, LocalDateTime(), error)) {
        std::cerr << "kvxctl: --trace " << options.trace << ": " << error << '\n';
        return false;
    }
    return true;
}

}  // namespace kvx::cli
