#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvx {

// The engine's only contact with the outside world: the byte channel to the
// HART modem, the clock and the error log. Production wires it to the serial
// port and the real clock; tests wire it to the simulated gateway on a
// virtual clock. User texts are UTF-8 everywhere above the wire.
class LinkIo {
public:
    static constexpr std::size_t kChunkSize = 256;

    virtual ~LinkIo() = default;

    // Sends the whole frame; may block. The engine ignores the result.
    virtual std::size_t write(const std::uint8_t* bytes, std::size_t count) = 0;
    // Copies whatever arrived since the last call (0 to 255 bytes); never waits.
    virtual std::size_t readAvailable(std::uint8_t (&chunk)[kChunkSize]) = 0;
    // Suspends the calling thread for about that long.
    virtual void delayMs(std::uint32_t milliseconds) = 0;
    // Monotonic millisecond counter.
    virtual std::uint64_t tickMs() = 0;
    // Shows the text in the main window's log list and returns.
    virtual void reportError(const std::string& text) = 0;
};

}  // namespace kvx
