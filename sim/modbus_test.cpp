// Modbus pass-through tests: the send command hands one Modbus operation to
// the gateway, which carries it out on its line to the instrument; the result
// command reports its status and the data read.
#include "sim/command_table.h"
#include "sim/gateway_modbus.h"
#include "sim/response_codes.h"

namespace kvx::sim {

namespace {

// Test statuses as the result command reports them.
constexpr std::uint8_t kTestDone = 0;
constexpr std::uint8_t kTestWaiting = 1;     // not yet handed to the Modbus side
constexpr std::uint8_t kTestUnfinished = 2;  // the Modbus exchange is still running
constexpr std::uint8_t kTestTimeout = 4;     // the instrument did not answer
constexpr std::uint8_t kTestDataError = 5;   // it answered an exception: its code is the value

constexpr std::uint8_t kReadHolding = 3;

constexpr std::uint8_t kCoilsAndInputs = 31;
constexpr std::uint8_t kWrites = 32;

// The result carries 32 coils or inputs at most.
constexpr std::size_t kMostBits = 32;

bool running(const DeviceState& s, std::uint64_t nowMs) {
    const ModbusTest& t = s.modbus.test;
    return t.function != 0 && nowMs < t.sentMs + s.modbus.latencyMs;
}

// The test's status from the Modbus outcome; an exception's code goes into
// the value.
std::uint8_t statusOf(const ModbusResult& result, ModbusTest& test) {
    switch (result.outcome) {
        case ModbusOutcome::Answered:
            return kTestDone;
        case ModbusOutcome::NoAnswer:
            return kTestTimeout;
        case ModbusOutcome::Exception:
            break;
    }
    test.value = result.exception;
    return kTestDataError;
}

std::uint8_t readBits(DeviceState& s, std::uint8_t function, std::uint16_t address,
                      std::size_t count, ModbusTest& test) {
    if (count > kMostBits) {
        test.value = modbus_exception::kIllegalDataValue;  // the gateway's own refusal
        return kTestDataError;
    }
    bool bits[kMostBits] = {};
    const ModbusResult result = gatewayReadBits(s, function, address, count, bits);
    if (result.answered()) {
        for (std::size_t i = 0; i < count; ++i) {
            test.value |= bits[i] ? 1u << i : 0u;
        }
    }
    return statusOf(result, test);
}

std::uint8_t readRegister(DeviceState& s, std::uint16_t address, std::uint8_t type,
                          std::uint64_t nowMs, ModbusTest& test) {
    const ModbusDataType& t = modbusDataType(type);
    std::uint16_t registers[2] = {};
    const ModbusResult result =
        gatewayReadRegisters(s, kReadHolding, address, registersOf(t), registers, nowMs);
    if (result.answered()) {
        test.value = valueFromRegisters(t, registers);
    }
    return statusOf(result, test);
}

// A type that leaves a byte of its registers alone is written over what the
// instrument holds: the gateway reads the register first.
std::uint8_t writeRegister(DeviceState& s, std::uint16_t address, std::uint8_t type,
                           std::uint32_t value, std::uint64_t nowMs, ModbusTest& test) {
    const ModbusDataType& t = modbusDataType(type);
    std::uint16_t registers[2] = {};
    const std::size_t count = registersOf(t);
    if (t.width < 2 * count) {
        const ModbusResult read =
            gatewayReadRegisters(s, kReadHolding, address, count, registers, nowMs);
        if (!read.answered()) {
            return statusOf(read, test);
        }
    }
    valueIntoRegisters(t, value, registers);
    return statusOf(gatewayWriteRegisters(s, address, count, registers), test);
}

// Carries the operation out on the Modbus side; the test status it ends with.
std::uint8_t perform(DeviceState& s, std::uint8_t function, WireReader& request,
                     std::uint64_t nowMs) {
    ModbusTest& test = s.modbus.test;
    const std::uint16_t address = request.u16();
    switch (function) {
        case 1:
        case 2:
            return readBits(s, function, address, request.u8(), test);
        case 3:
            test.dataType = request.u8();
            return readRegister(s, address, test.dataType, nowMs, test);
        case 5:
            return statusOf(gatewayWriteCoil(s, address, request.u16()), test);
        case 16:
            test.dataType = request.u8();
            return writeRegister(s, address, test.dataType, request.u32(), nowMs, test);
    }
    return kTestDataError;
}

// Request bytes of each test function, function byte included.
std::size_t requestSizeOf(std::uint8_t function) {
    switch (function) {
        case 1:
        case 2:
        case 3:
            return 4;
        case 5:
            return 5;
        case 16:
            return 8;
    }
    return 0;
}

std::uint8_t statusNow(const DeviceState& s, std::uint64_t nowMs) {
    const ModbusTest& t = s.modbus.test;
    if (t.function == 0 || nowMs < t.sentMs + s.modbus.latencyMs / 2) {
        return kTestWaiting;
    }
    if (running(s, nowMs)) {
        return kTestUnfinished;
    }
    return t.status;
}

}  // namespace

std::uint8_t sendModbusTest(Exchange& ex) {
    DeviceState& s = ex.state;
    const std::uint8_t function = ex.request.u8();
    const std::size_t size = requestSizeOf(function);
    if (size == 0) {
        return rc::kInvalidSelection;
    }
    if (ex.request.size() < size) {
        return rc::kTooFewDataBytes;
    }
    const bool typed = function == 3 || function == 16;
    if (typed && ex.request.data()[3] >= kModbusDataTypeCount) {
        return rc::kTooLarge;
    }
    if (running(s, ex.nowMs)) {
        return rc::kBusy;
    }
    ModbusTest& test = s.modbus.test;
    test = ModbusTest{};
    test.function = function;
    test.sentMs = ex.nowMs;
    test.status = perform(s, function, ex.request, ex.nowMs);
    ex.echo(size);
    return rc::kSuccess;
}

// The selector is 31 for coils and inputs, 32 for writes, or the data type
// 0..19 of a register read; the data are those of the last test.
std::uint8_t readModbusTestResult(Exchange& ex) {
    const DeviceState& s = ex.state;
    const std::uint8_t selector = ex.request.u8();
    if (selector != kCoilsAndInputs && selector != kWrites && selector >= kModbusDataTypeCount) {
        return rc::kInvalidSelection;
    }
    const std::uint8_t status = statusNow(s, ex.nowMs);
    const bool carried = status == kTestDone || status == kTestDataError;
    const std::uint32_t value = carried ? s.modbus.test.value : 0;
    ex.reply.u8(selector);
    ex.reply.u8(status);
    if (selector == kCoilsAndInputs) {
        // Coil order: the first byte holds the first eight coils.
        for (int i = 0; i < 4; ++i) {
            ex.reply.u8(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    } else if (selector != kWrites) {
        switch (modbusDataType(selector).width) {
            case 1:
                ex.reply.u8(static_cast<std::uint8_t>(value));
                break;
            case 2:
                ex.reply.u16(static_cast<std::uint16_t>(value));
                break;
            default:
                ex.reply.u32(value);
                break;
        }
    }
    return rc::kSuccess;
}

}  // namespace kvx::sim
