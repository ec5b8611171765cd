#pragma once

#include <cstdint>

namespace kvx {

// What the dispatcher needs from the application around it: the connected
// device, its status and the communication statistics. The shared state implements it;
// the engine never learns how the counters are shown.
class EngineHost {
  public:
    virtual ~EngineHost() = default;

    // Poll address of the connected device, -1 while none is selected.
    virtual std::int32_t currentPollAddress() const = 0;
    virtual void countCommand() = 0;
    virtual void countError() = 0;
    // Tells the main window that the counters changed (EV_STATISTICS).
    virtual void announceStatistics() = 0;
    // The field device status byte of the connected device's latest answer
    // (every answer carries it, a refusal too).
    virtual void noteDeviceStatus(std::uint8_t status) = 0;
};

}  // namespace kvx
