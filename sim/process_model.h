#pragma once

#include <cstdint>

#include "sim/device_state.h"

namespace kvx::sim {

// How the process values move on the virtual clock. Values are in the device
// variable's own unit; the PV is the device variable mapped to it.

// Brings what moves by itself up to nowMs: the valve travels toward its target.
void advanceProcess(DeviceState& state, std::uint64_t nowMs);

float variableValue(const DeviceState& state, int n, std::uint64_t nowMs);
float primaryValue(const DeviceState& state, std::uint64_t nowMs);
float percentOfRange(const DeviceState& state, std::uint64_t nowMs);

// The output current in mA: fixed, 4 mA in multidrop, otherwise from the
// percent of range through the transfer function, held within 3.8..20.5 mA.
float loopCurrent(const DeviceState& state, std::uint64_t nowMs);
bool loopCurrentSaturated(const DeviceState& state, std::uint64_t nowMs);

// Second status byte of every reply.
std::uint8_t deviceStatus(const DeviceState& state, std::uint64_t nowMs);

// Converts the range values and the zero offset when the unit of device
// variable n changes; the PV range follows when n is mapped to the PV.
void changeVariableUnit(DeviceState& state, int n, std::uint8_t unit);

// Writes the instrument's current raw values into the Modbus registers the
// gateway polls (each device variable and the PV range, in the float format set).
void refreshModbusImage(DeviceState& state, std::uint64_t nowMs);

}  // namespace kvx::sim
