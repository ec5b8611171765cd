/*
 * Connects the gateway's Modbus requests to the simulated instrument on its RS-485 side. Each
 * public request function first calls heard(), which compares the gateway's configured slave
 * address and serial line, read from GatewaySettings, with the instrument's own; if they differ it
 * returns a default result (NoAnswer). Otherwise it picks the table from the function code, calls
 * the matching instrument function and turns the returned byte into a ModbusResult. Register reads
 * also pass the current time and actuator position, so moving values are worked out at the moment
 * of reading. pollDeviceVariable builds on the register read to fetch and decode one device
 * variable.
 */
#include "sim/gateway_modbus.h"

#include "sim/byte_order.h"

namespace kvx::sim {

namespace {

constexpr std::uint8_t kReadCoils = 1;
constexpr std::uint8_t kReadInputRegisters = 4;

// The instrument returns 0 for success; any other byte is kept as the exception code.
ModbusResult resultOf(std::uint8_t exception) {
    if (exception != 0) {
        return {ModbusOutcome::Exception, exception};
    }
    return {ModbusOutcome::Answered, 0};
}

// Address and line are read from the settings on every request, so a changed parameter applies to
// the next request.
bool heard(const DeviceState& state) {
    const GatewaySettings& s = state.config.settings;
    const auto address = static_cast<std::uint8_t>(s.raw(param::kModbusAddress));
    return instrumentAnswers(state.modbus, address, gatewayLine(s));
}

// The actuator position is what Valve signals report when read.
InstrumentMoment momentOf(const DeviceState& state, std::uint64_t nowMs) {
    return {nowMs, state.actuator.position};
}

}  // namespace

SerialSettings gatewayLine(const GatewaySettings& settings) {
    SerialSettings line;
    // An unknown baud code gives a line with rate 0 instead of failing here.
    line.baud = baudOfCode(settings.raw(param::kBaudRate)).value_or(0);
    line.parity = static_cast<Parity>(settings.raw(param::kParity));
    line.stopBits = static_cast<std::uint8_t>(settings.raw(param::kStopBits));
    return line;
}

ModbusResult gatewayReadRegisters(const DeviceState& state, std::uint8_t function,
                                  std::uint16_t address, std::size_t count,
                                  std::uint16_t* registers, std::uint64_t nowMs) {
    if (!heard(state)) {
        return {};
    }
    // Any function other than 4 reads holding registers, so 3 and any unexpected code go there
    // alike.
    const ModbusTableId table = function == kReadInputRegisters ? ModbusTableId::InputRegisters
                                                                : ModbusTableId::HoldingRegisters;
    return resultOf(instrumentReadRegisters(state.modbus, table, address, count, registers,
                                            momentOf(state, nowMs)));
}

ModbusResult gatewayReadBits(const DeviceState& state, std::uint8_t function, std::uint16_t address,
                             std::size_t count, bool* bits) {
    if (!heard(state)) {
        return {};
    }
    // Any function other than 1 reads discrete inputs.
    const ModbusTableId table =
        function == kReadCoils ? ModbusTableId::Coils : ModbusTableId::DiscreteInputs;
    return resultOf(instrumentReadBits(state.modbus, table, address, count, bits));
}

ModbusResult gatewayWriteCoil(DeviceState& state, std::uint16_t address, std::uint16_t value) {
    if (!heard(state)) {
        return {};
    }
    return resultOf(instrumentWriteCoil(state.modbus, address, value));
}

ModbusResult gatewayWriteRegisters(DeviceState& state, std::uint16_t address, std::size_t count,
                                   const std::uint16_t* registers) {
    if (!heard(state)) {
        return {};
    }
    return resultOf(instrumentWriteRegisters(state.modbus, address, count, registers));
}

VariableReading pollDeviceVariable(const DeviceState& state, int n, std::uint64_t nowMs) {
    const GatewaySettings& s = state.config.settings;
    const auto function = static_cast<std::uint8_t>(s.raw(param::kVariableFunction));
    const auto address = static_cast<std::uint16_t>(s.raw(param::registerOf(n)));
    std::uint16_t registers[2] = {};
    VariableReading reading;
    reading.result = gatewayReadRegisters(state, function, address, 2, registers, nowMs);
    if (reading.result.answered()) {
        // The modulo keeps any stored format within the four byte orders; for example, a raw value
        // of 6 selects order 2.
        const auto format = static_cast<std::uint8_t>(s.raw(param::kFloatFormat) % kByteOrderCount);
        const ModbusDataType& type =
            modbusDataType(static_cast<std::uint8_t>(kFirstFloatDataType + format));
        // The two registers are joined into 32 bits by the type's layout and read as float bits;
        // value stays 0 when there is no answer.
        reading.value = floatFromBits(valueFromRegisters(type, registers));
    }
    return reading;
}

}  // namespace kvx::sim
