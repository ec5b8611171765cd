#pragma once

#include <cstddef>
#include <cstdint>

#include "comm/clock.h"
#include "comm/serial_port.h"
#include "engine/link_io.h"

namespace kvx {

// Milliseconds one frame of n bytes takes on the line at 1200 baud with 11
// bits per character, plus margin: n x 9.2 + 20, truncated.
std::uint32_t LineTimeMs(std::size_t count);

// Transmits one frame with the modem keyed for its duration: RTS on and DTR
// off (transmit), 2 ms for the carrier, the write, the line time, then RTS off
// and DTR on (receive). Returns the bytes written; 0 while the port is closed.
// The lines' results are ignored: a pseudo-terminal has no modem lines.
std::size_t ComWrite(SerialPort& port, Clock& clock, const std::uint8_t* bytes, std::size_t count);

// Copies what has arrived, at most 255 bytes; never waits.
std::size_t ComReadAvailable(SerialPort& port, std::uint8_t (&chunk)[LinkIo::kChunkSize]);

}  // namespace kvx
