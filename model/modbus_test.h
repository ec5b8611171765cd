#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/comm_status.h"
#include "engine/language.h"
#include "model/param_context.h"
#include "session/user_prompts.h"

namespace kvx {

// The gateway's Modbus pass-through tests: a send command hands one Modbus
// operation to the gateway, a result command fetches its status and data.
// The page runs them between PauseWorker(true) and PauseWorker(false):
//
//   status = SendModbusTest(...)          nonzero: kSendFailedText
//   status = ReadModbusTestResult(...)    nonzero: kResultFailedText
//   then TestStatusText, or the read value with ModbusTestValueText.

// Test functions: the Modbus function codes.
enum ModbusTestFunction : std::uint8_t {
    MODBUS_READ_COILS = 1,
    MODBUS_READ_DISCRETE_INPUTS = 2,
    MODBUS_READ_HOLDING_REGISTER = 3,
    MODBUS_WRITE_SINGLE_COIL = 5,
    MODBUS_WRITE_REGISTER = 16,
};

// How a register value of a data type is read.
enum class ModbusValueKind : std::uint8_t {
    Signed8,
    Unsigned8,
    Signed16,
    Unsigned16,
    Signed32,
    Unsigned32,
    Float,
};

// One data type of the test dialog's list; the digits of its text name the
// order of the value's bytes in the registers, which the gateway applies:
// register by register, high byte first, which byte of the value (0 the most
// significant) each register byte holds.
struct ModbusDataType {
    std::uint8_t code;
    std::string_view text;
    ModbusValueKind kind;
    // The 32-bit orders in plain words, as technicians name them, in each
    // language; empty for the 8- and 16-bit types.
    std::array<std::string_view, kLanguageCount> plainOrder = {};
};

inline constexpr std::uint8_t kModbusDataTypeCount = 20;
inline constexpr std::uint8_t kFirstFloatDataType = 16;

// The twenty data types in list order (code 0 first).
std::span<const ModbusDataType> ModbusDataTypes();

// The four float data types, one for each byte order of two registers.
inline constexpr std::uint8_t kFloatOrderCount = 4;

// Where each byte of the value stands among the register bytes of a 32-bit
// data type (8..19): element i is the value byte (0 the most significant)
// that register byte i holds, read from the digits of its text.
std::array<std::uint8_t, 4> ByteOrderOf(const ModbusDataType& type);

// A 32-bit data type's order named plainly with its example, the value's
// bytes as letters from A (the most significant) in register order:
// "Float 0 1 2 3（高字在前，ABCD）", "Float 0 1 2 3 (high word first, ABCD)".
std::string ByteOrderLabel(const ModbusDataType& type, Language language = Language::Chinese);
// Its letters alone: "ABCD", "DCBA", "BADC", "CDAB".
std::string ByteOrderLetters(const ModbusDataType& type);

// Coil values of the single-coil write.
inline constexpr std::uint16_t kCoilOn = 0xFF00;
inline constexpr std::uint16_t kCoilOff = 0x0000;

// Status of SendModbusTest and ReadModbusTestResult when nothing was sent.
inline constexpr CommStatus kTestNotSent = 255;

// What the page shows when a command of the sequence fails.
inline constexpr std::string_view kSendFailedText = "发送命令错误！";
inline constexpr std::string_view kResultFailedText = "获取执行状态错误！";
inline constexpr std::string_view kSendFailedEnglish = "the test's send command failed";
inline constexpr std::string_view kResultFailedEnglish = "reading the test's result failed";

// The names of the send and result commands of a function and data type;
// empty for an unknown function (or a data type above 19 for function 3).
std::string ModbusSendCommandName(std::uint8_t function, std::uint8_t dataType);
std::string ModbusResultCommandName(std::uint8_t function, std::uint8_t dataType);

// Hands one operation to the gateway and remembers function and data type
// for the result read. Uses the coil count for functions 1 and 2, the data
// type for 3 and 16, the coil value (the integer) for 5, the integer (data
// types 0..15) or the float (16..19) for 16. A function it does not know, or
// an address, count, data type or value that does not fit what travels (the
// address 0..65535, the count 0..255, the coil value 16 bits, the integer the
// data type's range) sends nothing and answers kTestNotSent; a result read
// then answers kTestNotSent too.
CommStatus SendModbusTest(ParamContext& context, std::uint8_t function, std::int64_t address,
                          std::int64_t dataType, std::int64_t coilCount, std::int64_t intValue,
                          float floatValue);

// Reads the result of the last send once: the test status, and for reads the
// value (coils and inputs: the first data byte is the least significant) or,
// for float data types, the float. Answers the HART status of the result
// command, kTestNotSent when the last send was not valid.
CommStatus ReadModbusTestResult(ParamContext& context, std::int64_t& value, float& floatValue,
                                std::uint8_t& testStatus);

// The gateway finished the operation (statuses 0 and 3).
constexpr bool IsTestSuccess(std::uint8_t testStatus) {
    return testStatus == 0 || testStatus == 3;
}

struct TestStatusMessage {
    std::string_view text;
    MessageIcon icon;
};

// The text and icon of a test status.
TestStatusMessage TestStatusMessageOf(std::uint8_t testStatus);
// The test status in words, in a language: the dialog's text, or English.
std::string_view TestStatusWords(std::uint8_t testStatus, Language language);

// Shows the message box of a test status.
void TestStatusText(UserPrompts& prompts, std::uint8_t testStatus);

// The information text of a successful read: coils and inputs in hexadecimal,
// a register as a float (data types 16..19) or a decimal integer.
std::string ModbusTestValueText(std::uint8_t function, std::uint8_t dataType, std::int64_t value,
                                float floatValue);

}  // namespace kvx
