/*
 * Checks one Modbus pass-through operation, writes its parameters into the engine's named
 * variables and runs the gateway's send command. Later it runs the matching result command and
 * decodes the status byte and any read value from the result variables. SendModbusTest stores
 * function and data type in context.modbusTest, and ReadModbusTestResult relies on that record to
 * choose its command and decoding, so it must follow a send. A rejected send stores
 * kInvalidFunction instead. The data type table gives names, value kinds and byte-order words, and
 * the status table maps status bytes to messages.
 */
#include "model/modbus_test.h"

#include <array>
#include <bit>
#include <cstdio>
#include <limits>

#include "model/device_commands.h"
#include "model/exchange.h"
#include "model/storage_blocks.h"

namespace kvx {
namespace {

using Kind = ModbusValueKind;

// clang-format off
constexpr std::array<ModbusDataType, kModbusDataTypeCount> kDataTypes = {{
    { 0, "Char 0",                 Kind::Signed8},
    { 1, "Char 1",                 Kind::Signed8},
    { 2, "Unsigned Char 0",        Kind::Unsigned8},
    { 3, "Unsigned Char 1",        Kind::Unsigned8},
    { 4, "Short 0 1",              Kind::Signed16},
    { 5, "Short 1 0",              Kind::Signed16},
    { 6, "Unsigned Short 0 1",     Kind::Unsigned16},
    { 7, "Unsigned Short 1 0",     Kind::Unsigned16},
    { 8, "Long 0 1 2 3",           Kind::Signed32,   {"高字在前", "high word first"}},
    { 9, "Long 3 2 1 0",           Kind::Signed32,   {"低字在前，字节互换", "low word first, bytes swapped"}},
    {10, "Long 1 0 3 2",           Kind::Signed32,   {"高字在前，字节互换", "high word first, bytes swapped"}},
    {11, "Long 2 3 0 1",           Kind::Signed32,   {"低字在前", "low word first"}},
    {12, "Unsigned Long 0 1 2 3",  Kind::Unsigned32, {"高字在前", "high word first"}},
    {13, "Unsigned Long 3 2 1 0",  Kind::Unsigned32, {"低字在前，字节互换", "low word first, bytes swapped"}},
    {14, "Unsigned Long 1 0 3 2",  Kind::Unsigned32, {"高字在前，字节互换", "high word first, bytes swapped"}},
    {15, "Unsigned Long 2 3 0 1",  Kind::Unsigned32, {"低字在前", "low word first"}},
    {16, "Float 0 1 2 3",          Kind::Float,      {"高字在前", "high word first"}},
    {17, "Float 3 2 1 0",          Kind::Float,      {"低字在前，字节互换", "low word first, bytes swapped"}},
    {18, "Float 1 0 3 2",          Kind::Float,      {"高字在前，字节互换", "high word first, bytes swapped"}},
    {19, "Float 2 3 0 1",          Kind::Float,      {"低字在前", "low word first"}},
}};

// Test statuses as the gateway reports them in "STATUS_CMD_HART".
struct StatusRow {
    std::uint8_t status;
    // The dialog's text and icon.
    TestStatusMessage message;
    // What TestStatusWords answers for Language::English.
    std::string_view english;
};
// Statuses 0 and 3 share the success message. Lookup stops at the first matching status.
constexpr StatusRow kStatusTexts[] = {
    {0, {"执行成功！",                 MessageIcon::Information}, "done"},
    {3, {"执行成功！",                 MessageIcon::Information}, "done"},
    {1, {"错误：等待发送至modbus！",   MessageIcon::None}, "still waiting to go to Modbus"},
    {2, {"错误：Modbus未完成通讯！",   MessageIcon::None}, "Modbus exchange not finished"},
    {4, {"错误：Modbus通讯超时！",     MessageIcon::None}, "Modbus timeout"},
    {5, {"错误:Modbus数据错误！",      MessageIcon::None}, "Modbus data error"},
};
// Answered for any status byte not in the table. Its status field is never compared.
constexpr StatusRow kUnknownStatus = {0, {"错误: 未知错误！", MessageIcon::None}, "unknown error"};
// clang-format on

constexpr std::int64_t kMaxAddress = 0xFFFF;
// The count travels in the one-byte TEST_COIL_LEN.
constexpr std::int64_t kMaxCoilCount = 0xFF;
// The coil value travels in the two-byte TEST_WT_COIL_DATA, so kCoilOn (0xFF00) fits.
constexpr std::int64_t kMaxCoilValue = 0xFFFF;

// Both bounds inclusive, as Within tests them.
struct Range {
    std::int64_t min;
    std::int64_t max;
};

// The integers a data type's value can hold.
Range RangeOf(Kind kind) {
    // Signed16, for example, gives -32768..32767.
    switch (kind) {
        case Kind::Signed8:
            return {std::numeric_limits<std::int8_t>::min(),
                    std::numeric_limits<std::int8_t>::max()};
        case Kind::Unsigned8:
            return {0, std::numeric_limits<std::uint8_t>::max()};
        case Kind::Signed16:
            return {std::numeric_limits<std::int16_t>::min(),
                    std::numeric_limits<std::int16_t>::max()};
        case Kind::Unsigned16:
            return {0, std::numeric_limits<std::uint16_t>::max()};
        case Kind::Signed32:
            return {std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()};
        case Kind::Unsigned32:
        // Float is never range-checked by Fits, which skips data types 16 and up.
        case Kind::Float:
            break;
    }
    return {0, std::numeric_limits<std::uint32_t>::max()};
}

bool Within(std::int64_t value, Range range) {
    return value >= range.min && value <= range.max;
}

bool IsDataType(std::int64_t dataType) {
    // kModbusDataTypeCount - 1 is 19, so codes 0..19 pass.
    return Within(dataType, {0, kModbusDataTypeCount - 1});
}

// Whether the operation's parameters fit what the send command carries.
bool Fits(std::uint8_t function, std::int64_t address, std::int64_t dataType,
          std::int64_t coilCount, std::int64_t intValue) {
    // Every function sends the address in the two-byte TEST_REG_ADDR, so it is checked first.
    if (!Within(address, {0, kMaxAddress})) {
        return false;
    }
    switch (function) {
        case MODBUS_READ_COILS:
        case MODBUS_READ_DISCRETE_INPUTS:
            return Within(coilCount, {0, kMaxCoilCount});
        case MODBUS_READ_HOLDING_REGISTER:
            // A register read needs only a valid data type; the integer is ignored.
            return IsDataType(dataType);
        case MODBUS_WRITE_SINGLE_COIL:
            return Within(intValue, {0, kMaxCoilValue});
        case MODBUS_WRITE_REGISTER:
            // The left test short-circuits, so kDataTypes is indexed only with 0..19. Float types
            // carry the float, not the integer. Data type 2 (Unsigned8) with 300 fails against
            // 0..255.
            return IsDataType(dataType) &&
                   (dataType >= kFirstFloatDataType ||
                    Within(intValue, RangeOf(kDataTypes[static_cast<std::size_t>(dataType)].kind)));
        default:
            // Unknown function codes send nothing.
            return false;
    }
}

// Stores a number least significant byte first into a variable of that size.
template <std::size_t Size>
void SetNumber(HartEngine& engine, std::string_view name, std::uint64_t value) {
    // Size fixes how many bytes the variable gets; the calls here use 1, 2 or 4.
    std::array<std::uint8_t, Size> bytes{};
    WriteLittleEndian(bytes, value);
    engine.SetVar(name, bytes);
}

std::array<std::uint8_t, kVarValueCapacity> StoredBytes(const HartEngine& engine,
                                                        std::string_view name) {
    // Zero-filled before GetVar writes into it.
    std::array<std::uint8_t, kVarValueCapacity> bytes{};
    engine.GetVar(name, bytes);
    return bytes;
}

// A number of `width` bytes the store holds, least significant first.
std::uint64_t StoredNumber(const HartEngine& engine, std::string_view name, std::size_t width) {
    const auto bytes = StoredBytes(engine, name);
    // `width` must not exceed kVarValueCapacity, as span::first requires.
    return ReadLittleEndian(std::span(bytes).first(width));
}

// The register value of a data type from the result variables.
void TakeRegisterValue(const HartEngine& engine, Kind kind, std::int64_t& value,
                       float& floatValue) {
    // All three integer variables are read whatever the kind; only the float is read on demand.
    const auto character = StoredBytes(engine, "TEST_DATA_CHAR");
    const auto shortValue = static_cast<std::uint16_t>(StoredNumber(engine, "TEST_DATA_SHORT", 2));
    const auto longValue = static_cast<std::uint32_t>(StoredNumber(engine, "TEST_DATA_ULONG", 4));
    switch (kind) {
        case Kind::Signed8:
            // The raw byte reinterpreted: 0xFF gives -1.
            value = static_cast<std::int8_t>(character[0]);
            return;
        case Kind::Unsigned8:
            value = character[0];
            return;
        case Kind::Signed16:
            value = static_cast<std::int16_t>(shortValue);
            return;
        case Kind::Unsigned16:
            value = shortValue;
            return;
        case Kind::Signed32:
            value = static_cast<std::int32_t>(longValue);
            return;
        case Kind::Unsigned32:
            value = longValue;
            return;
        case Kind::Float:
            floatValue = std::bit_cast<float>(
                static_cast<std::uint32_t>(StoredNumber(engine, "TEST_DATA_FLOAT", 4)));
            return;
    }
}

// Coils and inputs: the first byte received holds the first eight, so it is
// the least significant; the store holds the four bytes in reverse order.
std::int64_t CoilBits(const HartEngine& engine) {
    // The first byte received sits in stored[3] and becomes bits 0..7. Stored {01, 02, 03, 04}
    // gives 0x01020304.
    const auto stored = StoredBytes(engine, "TEST_DATA_ULONG");
    const std::uint32_t bits =
        static_cast<std::uint32_t>(stored[3]) | static_cast<std::uint32_t>(stored[2]) << 8 |
        static_cast<std::uint32_t>(stored[1]) << 16 | static_cast<std::uint32_t>(stored[0]) << 24;
    // A set top bit yields a negative value; ModbusTestValueText casts it back to unsigned for the
    // hex text.
    return static_cast<std::int32_t>(bits);
}

}  // namespace

// The table is static, so the span stays valid for the program's lifetime.
std::span<const ModbusDataType> ModbusDataTypes() {
    return kDataTypes;
}

std::array<std::uint8_t, 4> ByteOrderOf(const ModbusDataType& type) {
    std::array<std::uint8_t, 4> order{};
    std::size_t held = 0;
    // Keeps the first four digits 0..3 of the text in order: "Float 1 0 3 2" gives {1, 0, 3, 2}.
    for (const char c : type.text) {
        if (c >= '0' && c <= '3' && held < order.size()) {
            order[held++] = static_cast<std::uint8_t>(c - '0');
        }
    }
    return order;
}

std::string ByteOrderLetters(const ModbusDataType& type) {
    std::string letters;
    for (const std::uint8_t byte : ByteOrderOf(type)) {
        // Digit 0 becomes 'A': {1, 0, 3, 2} gives "BADC".
        letters += static_cast<char>('A' + byte);
    }
    return letters;
}

std::string ByteOrderLabel(const ModbusDataType& type, Language language) {
    const std::string plain(type.plainOrder[ColumnOf(language)]);
    if (language == Language::English) {
        // English uses ASCII brackets and comma; Chinese uses full-width ones.
        return std::string(type.text) + " (" + plain + ", " + ByteOrderLetters(type) + ")";
    }
    return std::string(type.text) + "（" + plain + "，" + ByteOrderLetters(type) + "）";
}

std::string ModbusSendCommandName(std::uint8_t function, std::uint8_t dataType) {
    switch (function) {
        case MODBUS_READ_COILS:
            return "TestModbus_1_ReadCoil";
        case MODBUS_READ_DISCRETE_INPUTS:
            return "TestModbus_2_ReadDisc";
        case MODBUS_READ_HOLDING_REGISTER:
            return "TestModbus_3_ReadHold";
        case MODBUS_WRITE_SINGLE_COIL:
            return "TestModbus_5_WriteCoil";
        case MODBUS_WRITE_REGISTER:
            // Data types 0..15 share the integer write, 16..19 the float write.
            return dataType < kFirstFloatDataType ? "TestModbus_16_WriteULong"
                                                  : "TestModbus_16_WriteFloat";
        default:
            return {};
    }
}

std::string ModbusResultCommandName(std::uint8_t function, std::uint8_t dataType) {
    switch (function) {
        case MODBUS_READ_COILS:
        case MODBUS_READ_DISCRETE_INPUTS:
            // Coils and inputs share one result command, and the two writes share another.
            return "ReadTestResult_31_ReadCoilDisc";
        case MODBUS_WRITE_SINGLE_COIL:
        case MODBUS_WRITE_REGISTER:
            return "ReadTestResult_32_WriteHold";
        case MODBUS_READ_HOLDING_REGISTER: {
            if (!IsDataType(dataType)) {
                return {};
            }
            // One result command per data type, its code in two digits: 7 gives
            // "ReadTestResult_07"; 24 chars hold the longest name.
            std::array<char, 24> name{};
            std::snprintf(name.data(), name.size(), "ReadTestResult_%02u",
                          static_cast<unsigned>(dataType));
            return name.data();
        }
        default:
            return {};
    }
}

CommStatus SendModbusTest(ParamContext& context, std::uint8_t function, std::int64_t address,
                          std::int64_t dataType, std::int64_t coilCount, std::int64_t intValue,
                          float floatValue) {
    ModbusTestMemory& memory = context.modbusTest;
    // Rejected before any engine variable is written; the record is marked invalid so no result is
    // read for it.
    if (!Fits(function, address, dataType, coilCount, intValue)) {
        memory.testFunction = ModbusTestMemory::kInvalidFunction;
        return kTestNotSent;
    }
    // Only the functions that use it carry a data type; it fits them.
    const auto type = static_cast<std::uint8_t>(IsDataType(dataType) ? dataType : 0);
    // Recorded before the exchange, so a failed send still leaves this record for the result read.
    memory.testFunction = function;
    memory.testDataType = type;
    HartEngine& engine = context.engine;
    SetNumber<2>(engine, "TEST_REG_ADDR", static_cast<std::uint64_t>(address));
    switch (function) {
        case MODBUS_READ_COILS:
        case MODBUS_READ_DISCRETE_INPUTS:
            SetNumber<1>(engine, "TEST_COIL_LEN", static_cast<std::uint64_t>(coilCount));
            break;
        case MODBUS_READ_HOLDING_REGISTER:
            SetNumber<1>(engine, "TEST_REG_TYPE", type);
            break;
        case MODBUS_WRITE_SINGLE_COIL:
            SetNumber<2>(engine, "TEST_WT_COIL_DATA", static_cast<std::uint64_t>(intValue));
            break;
        // Only MODBUS_WRITE_REGISTER gets here, since Fits rejected other codes.
        default:
            SetNumber<1>(engine, "TEST_REG_TYPE", type);
            if (type < kFirstFloatDataType) {
                SetNumber<4>(engine, "TEST_DATA_ULONG", static_cast<std::uint64_t>(intValue));
            } else {
                // The float's bit pattern, least significant byte first.
                SetNumber<4>(engine, "TEST_DATA_FLOAT", std::bit_cast<std::uint32_t>(floatValue));
            }
            break;
    }
    // The send is named for function and data type; its exchange status is returned as is.
    return RunExchangeStatus(context, kModbusTestCommand.For(context.deviceRevision()),
                             ModbusSendCommandName(function, type));
}

CommStatus ReadModbusTestResult(ParamContext& context, std::int64_t& value, float& floatValue,
                                std::uint8_t& testStatus) {
    const ModbusTestMemory& memory = context.modbusTest;
    const std::string name = ModbusResultCommandName(memory.testFunction, memory.testDataType);
    // An empty name, e.g. after a rejected send, answers kTestNotSent without an exchange.
    if (name.empty()) {
        return kTestNotSent;
    }
    HartEngine& engine = context.engine;
    const CommStatus status =
        RunExchangeStatus(context, kModbusResultCommand.For(context.deviceRevision()), name);
    // On failure testStatus, value and floatValue keep what the caller passed.
    if (status != STATUS_SUCCESS) {
        return status;
    }
    // The status is the first byte of STATUS_CMD_HART.
    testStatus = StoredBytes(engine, "STATUS_CMD_HART")[0];
    switch (memory.testFunction) {
        case MODBUS_READ_COILS:
        case MODBUS_READ_DISCRETE_INPUTS:
            value = CoilBits(engine);
            break;
        case MODBUS_READ_HOLDING_REGISTER:
            // The index is safe: function 3 got a name here only with a data type 0..19.
            TakeRegisterValue(engine, kDataTypes[memory.testDataType].kind, value, floatValue);
            break;
        // Writes return only the test status; value and floatValue are left as passed.
        default:
            break;
    }
    return STATUS_SUCCESS;
}

namespace {

const StatusRow& StatusRowOf(std::uint8_t testStatus) {
    for (const StatusRow& row : kStatusTexts) {
        if (row.status == testStatus) {
            return row;
        }
    }
    return kUnknownStatus;
}

}  // namespace

TestStatusMessage TestStatusMessageOf(std::uint8_t testStatus) {
    return StatusRowOf(testStatus).message;
}

std::string_view TestStatusWords(std::uint8_t testStatus, Language language) {
    const StatusRow& row = StatusRowOf(testStatus);
    // English text, or the dialog's text for any other language.
    return language == Language::English ? row.english : row.message.text;
}

void TestStatusText(UserPrompts& prompts, std::uint8_t testStatus) {
    const TestStatusMessage message = TestStatusMessageOf(testStatus);
    // The view's text is copied into a string for ShowMessage.
    prompts.ShowMessage(std::string(message.text), message.icon);
}

std::string ModbusTestValueText(std::uint8_t function, std::uint8_t dataType, std::int64_t value,
                                float floatValue) {
    // Zero-filled, so a write function, which matches no branch, yields an empty string.
    std::array<char, 128> text{};
    if (function == MODBUS_READ_COILS || function == MODBUS_READ_DISCRETE_INPUTS) {
        // Through uint32, so a negative value from CoilBits shows as e.g. 0x80000000.
        std::snprintf(text.data(), text.size(), "执行成功，读取的数据为：0x%X",
                      static_cast<unsigned>(static_cast<std::uint32_t>(value)));
    } else if (function == MODBUS_READ_HOLDING_REGISTER && dataType >= kFirstFloatDataType) {
        // %f gives six decimals.
        std::snprintf(text.data(), text.size(), "执行成功，读取的数据为：%f",
                      static_cast<double>(floatValue));
    } else if (function == MODBUS_READ_HOLDING_REGISTER) {
        std::snprintf(text.data(), text.size(), "执行成功，读取的数据为：%lld",
                      static_cast<long long>(value));
    }
    return text.data();
}

}  // namespace kvx
