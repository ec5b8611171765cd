#pragma once

#include <cstdint>

namespace kvx::sim {

constexpr int kDeviceVariableCount = 6;
constexpr int kValveVariable = 1;  // the actuator's valve position

// The six device variables as the gateway leaves the factory: what they are
// and the register of the instrument each one is polled at. How their values
// move is the instrument's (the built-in map, instrument_map.cpp).
struct DeviceVariableProfile {
    std::uint8_t classCode;
    std::uint8_t unit;
    float upperLimit;
    float lowerLimit;
    float minimumSpan;
    std::uint16_t registerAddress;
};

const DeviceVariableProfile& deviceVariableProfile(int n);  // n in 0..5

}  // namespace kvx::sim
