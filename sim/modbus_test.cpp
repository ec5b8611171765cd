// Modbus pass-through tests: the send command hands one Modbus operation to
// the gateway, the result command reports its status and the data read.
#include "sim/command_table.h"
#include "sim/process_model.h"
#include "sim/response_codes.h"

namespace kvx::sim {

namespace {

// Test statuses as the result command reports them.
constexpr std::uint8_t kTestDone = 0;
constexpr std::uint8_t kTestWaiting = 1;     // not yet handed to the Modbus side
constexpr std::uint8_t kTestUnfinished = 2;  // the Modbus exchange is still running
constexpr std::uint8_t kTestTimeout = 4;
constexpr std::uint8_t kTestDataError = 5;  // the slave refused address, count or value

constexpr std::uint8_t kCoilsAndInputs = 31;
constexpr std::uint8_t kWrites = 32;

constexpr std::uint16_t kCoilOn = 0xFF00;
constexpr std::uint16_t kCoilOff = 0x0000;

bool running(const DeviceState& s, std::uint64_t nowMs) {
    const ModbusTest& t = s.modbus.test;
    return t.function != 0 && nowMs < t.sentMs + s.modbus.latencyMs;
}

// Carries the operation out on the image; the test status it ends with.
std::uint8_t perform(DeviceState& s, std::uint8_t function, WireReader& request,
                     std::uint64_t nowMs) {
    ModbusImage& image = s.modbus.image;
    ModbusTest& test = s.modbus.test;
    const std::uint16_t address = request.u16();
    refreshModbusImage(s, nowMs);
    switch (function) {
        case 1:
            return ModbusImage::readBits(image.coils, address, request.u8(), test.value)
                       ? kTestDone
                       : kTestDataError;
        case 2:
            return ModbusImage::readBits(image.inputs, address, request.u8(), test.value)
                       ? kTestDone
                       : kTestDataError;
        case 3:
            test.dataType = request.u8();
            return image.readValue(address, test.dataType, test.value) ? kTestDone : kTestDataError;
        case 5: {
            const std::uint16_t value = request.u16();
            if (address >= ModbusImage::kSize || (value != kCoilOn && value != kCoilOff)) {
                return kTestDataError;
            }
            image.coils[address] = value == kCoilOn;
            return kTestDone;
        }
        case 16:
            test.dataType = request.u8();
            return image.writeValue(address, test.dataType, request.u32()) ? kTestDone
                                                                           : kTestDataError;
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
    test.status = s.modbus.slaveOnline ? perform(s, function, ex.request, ex.nowMs) : kTestTimeout;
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
    const std::uint32_t value = status == kTestDone ? s.modbus.test.value : 0;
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
