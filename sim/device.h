#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/byte_order.h"
#include "sim/device_state.h"
#include "sim/fault_plan.h"
#include "sim/hart_frame.h"

namespace kvx::sim {

// What a device puts on the wire in answer to one request.
struct Transmission {
    std::vector<std::uint8_t> bytes;  // noise, preambles, frame, trailing bytes
    std::uint32_t delayMs = 0;        // on top of the loop's turnaround
};

// One simulated KVX-2208 gateway: a HART slave.
class Device {
  public:
    explicit Device(const DeviceSetup& setup);

    DeviceState& state() { return state_; }
    const DeviceState& state() const { return state_; }
    FaultPlan& faults() { return faults_; }

    // Short frames reach the device by poll address (command 0 only), long
    // frames by its five address bytes (master and burst bits ignored).
    bool isAddressed(const MasterFrame& frame) const;

    // The reply to a request addressed to this device; no bytes for silence.
    Transmission answer(const MasterFrame& frame, std::uint64_t nowMs);

    // Carries out one command: the response code, with the data in `reply`
    // (empty unless the code is 0).
    std::uint8_t execute(std::uint8_t command, const std::uint8_t* data, std::size_t size,
                         std::uint64_t nowMs, WireWriter& reply);

  private:
    DeviceState state_;
    FaultPlan faults_;
};

}  // namespace kvx::sim
