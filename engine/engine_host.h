#pragma once

#include <cstdint>

namespace kvx {

// What the dispatcher needs from the application around it: the connected
// device and the communication statistics. The shared state implements it;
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
};

}  // namespace kvx
