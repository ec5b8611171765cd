#pragma once

#include <cstdint>

namespace kvx::sim {

constexpr int kDeviceVariableCount = 6;
constexpr int kValveVariable = 1;  // the actuator's valve position

// The six device variables as the gateway leaves the factory, and how the
// simulated instrument behind it moves each one: base + swing · sin(2π t / period),
// in the variable's default unit.
struct DeviceVariableProfile {
    std::uint8_t classCode;
    std::uint8_t unit;
    float upperLimit;
    float lowerLimit;
    float minimumSpan;
    std::uint16_t registerAddress;
    float base;
    float swing;
    std::uint32_t periodS;
};

const DeviceVariableProfile& deviceVariableProfile(int n);  // n in 0..5

}  // namespace kvx::sim
