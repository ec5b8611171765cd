#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/device_state.h"
#include "sim/instrument.h"

namespace kvx::sim {

// The gateway as the Modbus master of its instrument: every request goes out
// with the gateway's configured slave address, baud rate, parity and stop
// bits, and the instrument answers it or not as its own settings decide.

enum class ModbusOutcome : std::uint8_t {
    Answered,
    NoAnswer,   // nothing came back before the gateway's time-out
    Exception,  // the instrument refused the request with an exception code
};

struct ModbusResult {
    ModbusOutcome outcome = ModbusOutcome::NoAnswer;
    std::uint8_t exception = 0;  // with Exception

    bool answered() const { return outcome == ModbusOutcome::Answered; }
};

// The serial line as the gateway's parameters set it; a baud rate code the
// gateway does not know gives a rate of 0, which nothing answers.
SerialSettings gatewayLine(const GatewaySettings& settings);

// Function 3 (holding) or 4 (input registers): `count` registers into `registers`.
ModbusResult gatewayReadRegisters(const DeviceState& state, std::uint8_t function,
                                  std::uint16_t address, std::size_t count,
                                  std::uint16_t* registers, std::uint64_t nowMs);
// Function 1 (coils) or 2 (discrete inputs): `count` bits into `bits`.
ModbusResult gatewayReadBits(const DeviceState& state, std::uint8_t function, std::uint16_t address,
                             std::size_t count, bool* bits);
// Function 5.
ModbusResult gatewayWriteCoil(DeviceState& state, std::uint16_t address, std::uint16_t value);
// Function 16.
ModbusResult gatewayWriteRegisters(DeviceState& state, std::uint16_t address, std::size_t count,
                                   const std::uint16_t* registers);

// One poll of device variable n as the gateway makes it: two registers at the
// variable's register address, read with the function set for the device
// variables, decoded in the gateway's float format (whatever order the
// instrument keeps them in). `value` is the float decoded, before scaling.
struct VariableReading {
    ModbusResult result;
    float value = 0;
};
VariableReading pollDeviceVariable(const DeviceState& state, int n, std::uint64_t nowMs);

}  // namespace kvx::sim
