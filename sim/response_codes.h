#pragma once

#include <cstdint>

namespace kvx::sim {

// Response codes the simulated gateway gives (first status byte of a reply).
namespace rc {
constexpr std::uint8_t kSuccess = 0;
constexpr std::uint8_t kInvalidSelection = 2;  // unknown index, code or selector
constexpr std::uint8_t kTooLarge = 3;
constexpr std::uint8_t kTooSmall = 4;
constexpr std::uint8_t kTooFewDataBytes = 5;
constexpr std::uint8_t kDeviceSpecificError = 6;  // PV zero while the PV is bad
constexpr std::uint8_t kWriteProtected = 7;
constexpr std::uint8_t kWrongOutputMode =
    9;                                   // trims and fine calibration outside their fixed current
constexpr std::uint8_t kMultidrop = 11;  // the loop current is disabled
constexpr std::uint8_t kInvalidUnits = 12;      // units 44 and 53: a unit of another kind
constexpr std::uint8_t kAccessRestricted = 16;  // factory function without its guard bytes
constexpr std::uint8_t kBusy = 32;
constexpr std::uint8_t kNotImplemented = 64;

// Command 18 (write tag, descriptor, date): the date is no day of the calendar.
constexpr std::uint8_t kInvalidDate = 9;

// Command 35 (write range values) reports which value is out of the sensor limits.
constexpr std::uint8_t kLowerRangeTooHigh = 9;
constexpr std::uint8_t kLowerRangeTooLow = 10;
constexpr std::uint8_t kUpperRangeTooHigh = 11;
constexpr std::uint8_t kUpperRangeTooLow = 12;
constexpr std::uint8_t kBothRangeValuesOutOfLimits = 13;
constexpr std::uint8_t kInvalidSpan = 29;
}  // namespace rc

}  // namespace kvx::sim
