#pragma once

#include <cstdint>

namespace kvx {

// Waits and time for the modem keying and the link: real in production,
// scripted in tests so that timing is checked without sleeping.
class Clock {
  public:
    virtual ~Clock() = default;

    // Suspends the calling thread for about that long.
    virtual void delayMs(std::uint32_t milliseconds) = 0;
    // Monotonic millisecond counter.
    virtual std::uint64_t tickMs() = 0;
};

// The machine's monotonic clock and a real sleep.
class SteadyClock final : public Clock {
  public:
    void delayMs(std::uint32_t milliseconds) override;
    std::uint64_t tickMs() override;
};

}  // namespace kvx
