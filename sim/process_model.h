#pragma once

#include <cstdint>

#include "sim/device_state.h"

namespace kvx::sim {

// How the process values move on the virtual clock. Values are in the device
// variable's own unit; the PV is the device variable mapped to it.

// What HART sends for a value the device does not have.
constexpr std::uint32_t kNotANumberBits = 0x7FA00000;

// Brings what moves by itself up to nowMs: the valve travels toward its
// target, and the gateway polls its instrument, keeping each variable's last
// reading.
void advanceProcess(DeviceState& state, std::uint64_t nowMs);

// A device variable as the gateway reports it: fixed by command 79, or the
// instrument's reading (as the gateway's settings poll and decode it) times
// its scaling, in its unit, less its zero. While the instrument answers
// nothing or an exception, the last reading stands, or NaN before any.
// Good: fixed, or read just now and come out a number (not NaN or infinite).
struct VariableNow {
    float value = 0;
    bool good = false;
};
VariableNow variableNow(const DeviceState& state, int n, std::uint64_t nowMs);
VariableNow primaryNow(const DeviceState& state, std::uint64_t nowMs);
float variableValue(const DeviceState& state, int n, std::uint64_t nowMs);
bool variableGood(const DeviceState& state, int n, std::uint64_t nowMs);
float primaryValue(const DeviceState& state, std::uint64_t nowMs);
bool primaryGood(const DeviceState& state, std::uint64_t nowMs);
float percentOfRange(const DeviceState& state, std::uint64_t nowMs);

// The output current in mA: 4 mA in multidrop, fixed, the alarm current
// (21 or 3.6 mA, as the alarm selection says) while the PV is bad, otherwise
// from the percent of range through the transfer function, held within
// 3.8..20.5 mA.
float loopCurrent(const DeviceState& state, std::uint64_t nowMs);
bool loopCurrentSaturated(const DeviceState& state, std::uint64_t nowMs);

// Second status byte of every reply. Besides the output's bits: device
// malfunction while the PV is bad, more status available while any device
// variable in use is.
std::uint8_t deviceStatus(const DeviceState& state, std::uint64_t nowMs);

// Converts the range values and the zero offset when the unit of device
// variable n changes; the PV range follows when n is mapped to the PV.
void changeVariableUnit(DeviceState& state, int n, std::uint8_t unit);

}  // namespace kvx::sim
