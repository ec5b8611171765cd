/*
 * Handles half-duplex modem I/O on a SerialPort. ComWrite keys the transmitter around each frame
 * and waits out the frame's line time before switching back to receive, and ComReadAvailable
 * copies whatever has arrived without waiting.
 */
#include "comm/modem_io.h"

namespace kvx {

namespace {

constexpr std::uint32_t kCarrierSettleMs = 2;

}  // namespace

// A 10-byte frame gives 10 * 92 / 10 + 20 = 112 ms; a 25-byte frame gives 230 + 20 = 250 ms.
std::uint32_t LineTimeMs(std::size_t count) {
    // Whole-number arithmetic, so that 9.2 ms per byte carries no rounding error.
    return static_cast<std::uint32_t>(count * 92 / 10 + 20);
}

std::size_t ComWrite(SerialPort& port, Clock& clock, const std::uint8_t* bytes, std::size_t count) {
    if (!port.isOpen()) {
        return 0;
    }
    port.setRts(true);
    port.setDtr(false);
    clock.delayMs(kCarrierSettleMs);
    port.clearErrors();
    const std::size_t written = port.write(bytes, count);
    // The wait covers the frame's time on the line, so that RTS drops only after the last
    // character has had time to leave.
    clock.delayMs(LineTimeMs(count));
    port.clearErrors();
    port.setRts(false);
    port.setDtr(true);
    return written;
}

std::size_t ComReadAvailable(SerialPort& port, std::uint8_t (&chunk)[LinkIo::kChunkSize]) {
    return port.readAvailable(chunk, SerialPort::kMaxRead);
}

}  // namespace kvx
