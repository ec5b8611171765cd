#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx {

// The 8-bit status every engine operation ends with: 0 success, 1..127 the
// device's own response code or, from 120 on, one of the engine's codes below
// (the link layer tells which of the two), 128..255 a communication error the
// device saw (bit 7 of its first status byte).
using CommStatus = std::uint8_t;

inline constexpr CommStatus STATUS_SUCCESS = 0;
inline constexpr CommStatus STATUS_DEVICE_BUSY = 32;
// A device's answer to a command it does not have.
inline constexpr CommStatus STATUS_COMMAND_NOT_IMPLEMENTED = 64;
inline constexpr CommStatus STATUS_ADDRESS_OUT_OF_RANGE = 120;  // 'x'
inline constexpr CommStatus STATUS_BLOCK_NAME_UNKNOWN = 121;    // 'y'
inline constexpr CommStatus STATUS_NO_BLOCK_NAME = 122;         // 'z'
inline constexpr CommStatus STATUS_REQUEST_NOT_BUILT = 123;     // '{'
inline constexpr CommStatus STATUS_REPLY_INVALID = 124;         // '|'
inline constexpr CommStatus STATUS_NO_REPLY = 125;              // '}'
inline constexpr CommStatus STATUS_NO_DEFINITION = 126;         // '~'
inline constexpr CommStatus STATUS_NOT_IDENTIFIED = 127;

// Every value from 120 on that the engine set means the exchange itself
// failed; below it the device answered.
inline constexpr bool IsCommFailure(CommStatus status) {
    return status >= STATUS_ADDRESS_OUT_OF_RANGE;
}

// Poll addresses 0..15 of a HART loop.
inline constexpr std::size_t kPollAddressCount = 16;

inline constexpr bool IsPollAddress(std::int32_t address) {
    return address >= 0 && address < static_cast<std::int32_t>(kPollAddressCount);
}

}  // namespace kvx
