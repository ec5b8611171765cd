/*
 * The real clock: a thread sleep for delays and steady_clock for the millisecond tick.
 */
#include "comm/clock.h"

#include <chrono>
#include <thread>

namespace kvx {

void SteadyClock::delayMs(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// steady_clock's epoch is unspecified, so only differences between ticks mean anything.
std::uint64_t SteadyClock::tickMs() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace kvx
