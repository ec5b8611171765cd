/*
 * Builds the named variables and the commands the HART engine needs for this gateway at a given
 * device revision, and defines them in the engine. DeviceVariableSet lists every variable with its
 * type, length and start value. DeviceCommandSet lists each command's request and response items,
 * taken from fixed tables and from generated groups whose item names carry a number. Command
 * numbers come from CommandNumbers for the revision, and a command with no number there is left
 * out. DefineDeviceCommands defines all the variables first, then all the commands, and stops at
 * the first one the engine refuses.
 */
#include "model/device_commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <span>
#include <string_view>

namespace kvx {
namespace {

constexpr std::int32_t kUnsigned = 2;
constexpr std::int32_t kFloat = 3;
constexpr std::int32_t kCode = 4;
// The six device variables, numbered 0..5, each get six index variables, one group read, one unit
// write and one device code.
constexpr int kDeviceVariables = 6;
// Test data types 0..19 each get their own typed result command.
constexpr int kTestDataTypes = 20;

struct FixedVariable {
    std::string_view name;
    std::int32_t type;
    std::int32_t length;
    // initial fills at most the first four bytes of the variable, low byte first, as done in
    // InitialBytes.
    std::uint32_t initial;
};

// clang-format off
// The scratch variables of the single-parameter commands and the factory function.
constexpr FixedVariable kScratchVariables[] = {
    {"INDEX_COMBINE",    kUnsigned, 1, 0},
    {"D_ENUM_TMP",       kCode,     1, 0},
    {"D_INT1_TMP",       kUnsigned, 1, 0},
    {"D_INT2_TMP",       kUnsigned, 2, 0},
    {"D_FLOAT_TMP",      kFloat,    4, 0},
    {"FINE_CAL_CURRENT", kFloat,    4, 0},
    {"D_GUARD1",         kUnsigned, 1, D_GUARD1},
    {"D_GUARD2",         kUnsigned, 1, D_GUARD2},
    {"D_GUARD3",         kUnsigned, 1, D_GUARD3},
    {"D_GUARD4",         kUnsigned, 1, D_GUARD4},
    {"D_COMMAND",        kUnsigned, 1, 0},
};

// The variables of the Modbus pass-through tests.
constexpr FixedVariable kTestVariables[] = {
    {"TEST_REG_ADDR",     kUnsigned, 2, 0},
    {"TEST_REG_TYPE",     kUnsigned, 1, 0},
    {"TEST_COIL_LEN",     kUnsigned, 1, 0},
    {"TEST_WT_COIL_DATA", kUnsigned, 2, 0},
    {"TEST_DATA_ULONG",   kUnsigned, 4, 0},
    {"TEST_DATA_FLOAT",   kFloat,    4, 0},
    {"STATUS_CMD_HART",   kUnsigned, 1, 0},
    {"TEST_DATA_CHAR",    kUnsigned, 1, 0},
    {"TEST_DATA_SHORT",   kUnsigned, 2, 0},
};

// Defined from device revision 2 on only.
constexpr FixedVariable kActuatorVariable = {"ACTUATOR_DIGI_CTRL", kUnsigned, 1, 33};

// The fifteen gateway settings of "ReadParamGroup9": the value of each and
// its parameter index, the start value of "INDEX_COMBINE"k.
struct GroupSetting {
    CommandItem value;
    std::uint8_t index;
};
// Row order sets k: D_OP_MODE is read through INDEX_COMBINE0, which starts at 3, and MODBUS_ADDR
// through INDEX_COMBINE1, which starts at 80.
constexpr std::array<GroupSetting, 15> kGatewaySettings = {{
    {{"D_OP_MODE",      kCode,     1},  3},
    {{"MODBUS_ADDR",    kUnsigned, 1}, 80},
    {{"D_BAUDRATE",     kCode,     1},  0},
    {{"D_PARITY",       kCode,     1},  1},
    {{"D_STOP_BITS",    kCode,     1},  2},
    {{"D_FLOAT_FORMAT", kCode,     1},  5},
    {{"D_PV_SOURCE",    kCode,     1},  4},
    {{"D_PV_REMOTE_OP", kCode,     1},  6},
    {{"D_PV_R_REG_U",   kUnsigned, 2}, 41},
    {{"D_PV_R_REG_L",   kUnsigned, 2}, 40},
    {{"D_STATUS_REG",   kUnsigned, 2}, 42},
    {{"D_STATUS_BITS",  kCode,     1}, 21},
    {{"D_STATUS_CMD",   kCode,     1},  8},
    {{"D_VALID_DVNUM",  kCode,     1}, 81},
    {{"D_DV_CMD",       kCode,     1},  7},
}};

// The six values of "ReadParamGroup1"n for device variable n: the value named
// by its prefix and n, the index variable "INDEX_COMBINE"(20 + j)"_"n holding
// first + stride * n.
struct VariableSetting {
    std::string_view prefix;
    std::int32_t type;
    std::int32_t length;
    std::uint8_t first;
    std::uint8_t stride;
};
// Example: D_SUR of variable 2 is selected by INDEX_COMBINE20_2, which starts at 100 + 3 * 2 =
// 106. D_DEFAULT_UNIT of variable 2 uses INDEX_COMBINE23_2, which starts at 17.
constexpr std::array<VariableSetting, 6> kVariableSettings = {{
    {"D_SUR",          kFloat,    4, 100, 3},
    {"D_SUL",          kFloat,    4, 101, 3},
    {"D_MIN_SPAN",     kFloat,    4, 102, 3},
    {"D_DEFAULT_UNIT", kCode,     1,  15, 1},
    {"D_DV_ADDR",      kUnsigned, 2,  58, 1},
    {"D_SCALING",      kFloat,    4, 118, 1},
}};

// A command of fixed items; an echo command answers with its request items.
struct FixedCommand {
    CommandNumbers numbers;
    std::string_view name;
    // Unused slots keep an empty name, and Items stops at the first one, so a row lists from one
    // up to five items.
    std::array<CommandItem, 5> request;
    std::array<CommandItem, 3> response;
    // When echo is set, the response is a copy of the request items and the response array is
    // ignored.
    bool echo;
};

// These items are shared by several rows: the one-byte parameter index and the Modbus test fields.
constexpr CommandItem kIndex = {"INDEX_COMBINE", kUnsigned, 1};
constexpr CommandItem kRegisterAddress = {"TEST_REG_ADDR", kUnsigned, 2};
constexpr CommandItem kCoilCount = {"TEST_COIL_LEN", kUnsigned, 1};
constexpr CommandItem kDataType = {"TEST_REG_TYPE", kUnsigned, 1};
constexpr CommandItem kTestStatus = {"STATUS_CMD_HART", kUnsigned, 1};
constexpr CommandItem kTestUlong = {"TEST_DATA_ULONG", kUnsigned, 4};

constexpr bool kEcho = true;
constexpr bool kReply = false;

// Rows 1 to 11: parameters by index, fine calibration, PV zero, factory function.
constexpr FixedCommand kParameterCommands[] = {
    /*  1 */ {kReadParamCommand,       "ReadParamEnum1",  {kIndex}, {kIndex, {"D_ENUM_TMP", kCode, 1}},      kReply},
    /*  2 */ {kReadParamCommand,       "ReadParamUint1",  {kIndex}, {kIndex, {"D_INT1_TMP", kUnsigned, 1}},  kReply},
    /*  3 */ {kReadParamCommand,       "ReadParamUint2",  {kIndex}, {kIndex, {"D_INT2_TMP", kUnsigned, 2}},  kReply},
    /*  4 */ {kReadParamCommand,       "ReadParamFloat",  {kIndex}, {kIndex, {"D_FLOAT_TMP", kFloat, 4}},    kReply},
    /*  5 */ {kWriteParamCommand,      "WriteParamEnum1", {kIndex, {"D_ENUM_TMP", kCode, 1}},      {}, kEcho},
    /*  6 */ {kWriteParamCommand,      "WriteParamUint1", {kIndex, {"D_INT1_TMP", kUnsigned, 1}},  {}, kEcho},
    /*  7 */ {kWriteParamCommand,      "WriteParamUint2", {kIndex, {"D_INT2_TMP", kUnsigned, 2}},  {}, kEcho},
    /*  8 */ {kWriteParamCommand,      "WriteParamFloat", {kIndex, {"D_FLOAT_TMP", kFloat, 4}},    {}, kEcho},
    /*  9 */ {kFineCalibrationCommand, "DoFineICal",      {kIndex, {"FINE_CAL_CURRENT", kFloat, 4}}, {}, kEcho},
    /* 10 */ {kSetPvZeroCommand,       "",                {},      {}, kEcho},
    /* 11 */ {kFactoryFunctionCommand, "",
     {{{"D_GUARD1", kUnsigned, 1}, {"D_GUARD2", kUnsigned, 1}, {"D_GUARD3", kUnsigned, 1},
       {"D_GUARD4", kUnsigned, 1}, {"D_COMMAND", kUnsigned, 1}}},
     {}, kEcho},
};

// Rows 26 to 35: device variable write, actuator control, Modbus tests.
constexpr FixedCommand kOperationCommands[] = {
    /* 26 */ {kWriteDeviceVariableCommand, "",
     {{{"DEVICE_VAR_CODE", kUnsigned, 1}, {"DV_CMD_CODE", kCode, 1}, {"DV_UNIT_CODE", kCode, 1},
       {"D_DV_SET", kFloat, 4}, {"DV_STATUS", kFloat, 1}}},
     {}, kEcho},
    /* 27 */ {kActuatorCommand,     "",                               {{{"ACTUATOR_DIGI_CTRL", kUnsigned, 1}}},                         {}, kEcho},
    /* 28 */ {kModbusTestCommand,   "TestModbus_1_ReadCoil",          {{{"D_CONST01", kUnsigned, 1}, kRegisterAddress, kCoilCount}},     {}, kEcho},
    /* 29 */ {kModbusTestCommand,   "TestModbus_2_ReadDisc",          {{{"D_CONST02", kUnsigned, 1}, kRegisterAddress, kCoilCount}},     {}, kEcho},
    /* 30 */ {kModbusTestCommand,   "TestModbus_3_ReadHold",          {{{"D_CONST03", kUnsigned, 1}, kRegisterAddress, kDataType}},      {}, kEcho},
    /* 31 */ {kModbusTestCommand,   "TestModbus_5_WriteCoil",
     {{{"D_CONST05", kUnsigned, 1}, kRegisterAddress, {"TEST_WT_COIL_DATA", kUnsigned, 2}}},                                  {}, kEcho},
    /* 32 */ {kModbusTestCommand,   "TestModbus_16_WriteULong",       {{{"D_CONST16", kUnsigned, 1}, kRegisterAddress, kDataType, kTestUlong}}, {}, kEcho},
    /* 33 */ {kModbusTestCommand,   "TestModbus_16_WriteFloat",
     {{{"D_CONST16", kUnsigned, 1}, kRegisterAddress, kDataType, {"TEST_DATA_FLOAT", kFloat, 4}}},                            {}, kEcho},
    /* 34 */ {kModbusResultCommand, "ReadTestResult_31_ReadCoilDisc", {{{"D_CONST31", kUnsigned, 1}}},
     {{{"D_CONST31", kUnsigned, 1}, kTestStatus, kTestUlong}},                                                                 kReply},
    /* 35 */ {kModbusResultCommand, "ReadTestResult_32_WriteHold",    {{{"D_CONST32", kUnsigned, 1}}},
     {{{"D_CONST32", kUnsigned, 1}, kTestStatus}},                                                                             kReply},
};
// clang-format on

// The value item of "ReadTestResult_"tt for the data types 0..19.
CommandItem TestValueItem(int dataType) {
    // Types 0..3 map to a 1-byte unsigned value, 4..7 to 2 bytes, 8..15 to a 4-byte unsigned value
    // and 16..19 to a float. For example, type 10 reads TEST_DATA_ULONG.
    if (dataType < 4) {
        return {"TEST_DATA_CHAR", kUnsigned, 1};
    }
    if (dataType < 8) {
        return {"TEST_DATA_SHORT", kUnsigned, 2};
    }
    if (dataType < 16) {
        return kTestUlong;
    }
    return {"TEST_DATA_FLOAT", kFloat, 4};
}

std::string Numbered(std::string_view prefix, int number) {
    return std::string(prefix) + std::to_string(number);
}

// Two decimal digits, as in "D_CONST05" and "ReadTestResult_17".
std::string TwoDigits(std::string_view prefix, int number) {
    std::array<char, 4> digits{};
    // %02d pads with a zero, so 5 gives "05". The numbers used here run up to 32, which fits the
    // two digits and the terminator.
    std::snprintf(digits.data(), digits.size(), "%02d", number);
    return std::string(prefix) + digits.data();
}

std::string VariableIndexName(std::size_t setting, int n) {
    // Setting j of variable n is named INDEX_COMBINE(20+j)_n; for example, j = 1 and n = 3 give
    // INDEX_COMBINE21_3.
    return Numbered("INDEX_COMBINE", static_cast<int>(20 + setting)) + "_" + std::to_string(n);
}

HartItem Item(const CommandItem& item) {
    return HartItem{std::string(item.name), item.type, item.length};
}

HartItem Item(std::string name, std::int32_t type, std::int32_t length) {
    return HartItem{std::move(name), type, length};
}

std::vector<HartItem> Items(std::span<const CommandItem> items) {
    std::vector<HartItem> taken;
    for (const CommandItem& item : items) {
        // An empty name ends the list, because the unused slots of a fixed-size array are left
        // with empty names.
        if (item.name.empty()) {
            break;
        }
        taken.push_back(Item(item));
    }
    return taken;
}

void AppendFixed(std::vector<DeviceCommandDef>& set, std::span<const FixedCommand> commands,
                 std::uint8_t revision) {
    for (const FixedCommand& command : commands) {
        const std::int32_t number = command.numbers.For(revision);
        // A command with no number for this revision is dropped from the set.
        if (number == CommandNumbers::kNotDefined) {
            continue;
        }
        DeviceCommandDef def{number, std::string(command.name), Items(command.request), {}};
        // An echo command answers with the same items it sent.
        def.response = command.echo ? def.request : Items(command.response);
        set.push_back(std::move(def));
    }
}

// Revisions 0 and 1 answer all index echoes first, then all values; from
// revision 2 on each value follows its index.
std::vector<HartItem> GroupReply(const std::vector<HartItem>& indices,
                                 const std::vector<HartItem>& values, std::uint8_t revision) {
    std::vector<HartItem> reply;
    // For three settings, revisions 0 and 1 give i0 i1 i2 v0 v1 v2, and revision 2 on gives i0 v0
    // i1 v1 i2 v2.
    if (revision < 2) {
        reply = indices;
        reply.insert(reply.end(), values.begin(), values.end());
        return reply;
    }
    // Pairing stops at the shorter list; both callers pass lists of equal length.
    for (std::size_t i = 0; i < indices.size() && i < values.size(); ++i) {
        reply.push_back(indices[i]);
        reply.push_back(values[i]);
    }
    return reply;
}

// Row 12.
DeviceCommandDef ReadGatewayGroup(std::uint8_t revision) {
    std::vector<HartItem> indices;
    std::vector<HartItem> values;
    for (std::size_t k = 0; k < kGatewaySettings.size(); ++k) {
        // The start value of each index variable is its row's index, set in DeviceVariableSet, so
        // the request sends the fixed indices.
        indices.push_back(Item(Numbered("INDEX_COMBINE", static_cast<int>(k)), kUnsigned, 1));
        values.push_back(Item(kGatewaySettings[k].value));
    }
    return {kReadParamCommand.For(revision), "ReadParamGroup9", indices,
            GroupReply(indices, values, revision)};
}

// Rows 13 to 18.
DeviceCommandDef ReadVariableGroup(int n, std::uint8_t revision) {
    std::vector<HartItem> indices;
    std::vector<HartItem> values;
    for (std::size_t j = 0; j < kVariableSettings.size(); ++j) {
        const VariableSetting& setting = kVariableSettings[j];
        indices.push_back(Item(VariableIndexName(j, n), kUnsigned, 1));
        values.push_back(Item(Numbered(setting.prefix, n), setting.type, setting.length));
    }
    // The name joins the prefix and n, e.g. ReadParamGroup13 for variable 3.
    return {kReadParamCommand.For(revision), Numbered("ReadParamGroup1", n), indices,
            GroupReply(indices, values, revision)};
}

// Row 19: class, unit, value and status of the six device variables.
DeviceCommandDef ReadDeviceVariables() {
    // The revision-2 number is used whatever the revision. The response begins with one status
    // byte and ends with a four-byte time stamp.
    DeviceCommandDef def{kReadDeviceVariablesCommand.revision2, {}, {}, {}};
    def.response.push_back(Item("EXT_DEVICE_STATUS", kUnsigned, 1));
    for (int n = 0; n < kDeviceVariables; ++n) {
        // The request sends six codes that start at 0..5, and the response echoes each before its
        // class, unit, value and status: 1 + 6 * 8 + 4 = 53 bytes.
        def.request.push_back(Item(Numbered("DEVICE_CODE_", n), kUnsigned, 1));
        def.response.push_back(Item(Numbered("DEVICE_CODE_", n), kUnsigned, 1));
        def.response.push_back(Item(Numbered("D_CLASS", n), kCode, 1));
        def.response.push_back(Item(Numbered("D_UNIT", n), kCode, 1));
        def.response.push_back(Item(Numbered("D_DV", n), kFloat, 4));
        def.response.push_back(Item(Numbered("D_DV_STATUS", n), kUnsigned, 1));
    }
    def.response.push_back(Item("DATA_TIME_STAMP", kUnsigned, 4));
    return def;
}

// Rows 20 to 25.
DeviceCommandDef WriteVariableUnit(int n) {
    DeviceCommandDef def{kWriteVariableUnitCommand.revision2, Numbered("Cmd53_", n), {}, {}};
    // D_CONSTnn holds n, so the request selects variable n and carries the unit from D_UNITn, the
    // same variable the device variable read fills.
    def.request = {Item(TwoDigits("D_CONST", n), kUnsigned, 1),
                   Item(Numbered("D_UNIT", n), kCode, 1)};
    def.response = def.request;
    return def;
}

// Rows 36 to 55.
DeviceCommandDef ReadTypedTestResult(int dataType, std::uint8_t revision) {
    // The selector D_CONSTtt starts at tt. The reply echoes it, then gives the test status, then
    // the value sized for that data type.
    const HartItem selector = Item(TwoDigits("D_CONST", dataType), kUnsigned, 1);
    return {kModbusResultCommand.For(revision),
            TwoDigits("ReadTestResult_", dataType),
            {selector},
            {selector, Item(kTestStatus), Item(TestValueItem(dataType))}};
}

void AppendFixedVariables(std::vector<DeviceVariableDef>& set,
                          std::span<const FixedVariable> variables) {
    for (const FixedVariable& v : variables) {
        set.push_back({std::string(v.name), v.type, v.length, v.initial});
    }
}

std::vector<std::uint8_t> InitialBytes(const DeviceVariableDef& variable) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(variable.length), 0);
    // Only the low bytes of initial that fit are used, and bytes beyond the fourth stay zero. For
    // example, initial 80 with length 1 gives {80}.
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(variable.initial >> (8 * i));
    }
    return bytes;
}

// The variables that pick what a request is about: a parameter's index, a
// device variable's code, a test's data type or a command's constant. A reply
// echoes them, and a reply echoing others answers another request (a late
// reply to an earlier read of the same command).
constexpr std::string_view kSelectorPrefixes[] = {"INDEX_COMBINE", "DEVICE_CODE_", "D_CONST"};

bool IsSelector(std::string_view name) {
    return std::any_of(std::begin(kSelectorPrefixes), std::end(kSelectorPrefixes),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}

bool Define(HartEngine& engine, const DeviceCommandDef& command) {
    std::vector<CommandItem> request;
    std::vector<CommandItem> response;
    for (const HartItem& item : command.request) {
        request.push_back({item.name, item.type, item.length});
    }
    for (const HartItem& item : command.response) {
        // A response item is marked as an echo only when it is a selector that the request also
        // sends. Other selectors and all plain values are ordinary reply data.
        const bool echo =
            IsSelector(item.name) &&
            std::any_of(command.request.begin(), command.request.end(),
                        [&item](const HartItem& sent) { return sent.name == item.name; });
        response.push_back({item.name, item.type, item.length, echo});
    }
    return engine.DefineCommand(command.number, request, response, command.name);
}

}  // namespace

std::vector<DeviceVariableDef> DeviceVariableSet(std::uint8_t deviceRevision) {
    std::vector<DeviceVariableDef> set;
    AppendFixedVariables(set, kScratchVariables);
    for (std::size_t k = 0; k < kGatewaySettings.size(); ++k) {
        set.push_back({Numbered("INDEX_COMBINE", static_cast<int>(k)), kUnsigned, 1,
                       kGatewaySettings[k].index});
    }
    for (int n = 0; n < kDeviceVariables; ++n) {
        for (std::size_t j = 0; j < kVariableSettings.size(); ++j) {
            const VariableSetting& setting = kVariableSettings[j];
            set.push_back({VariableIndexName(j, n), kUnsigned, 1,
                           static_cast<std::uint32_t>(setting.first + setting.stride * n)});
        }
    }
    for (int n = 0; n < kDeviceVariables; ++n) {
        set.push_back({Numbered("DEVICE_CODE_", n), kUnsigned, 1, static_cast<std::uint32_t>(n)});
    }
    // Each D_CONSTnn starts at its own number. These serve as the selectors of the unit writes,
    // the Modbus test commands and the typed and fixed result commands.
    for (int tt : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 31, 32}) {
        set.push_back({TwoDigits("D_CONST", tt), kUnsigned, 1, static_cast<std::uint32_t>(tt)});
    }
    AppendFixedVariables(set, kTestVariables);
    if (deviceRevision >= 2) {
        AppendFixedVariables(set, std::span(&kActuatorVariable, 1));
    }
    return set;
}

std::vector<DeviceCommandDef> DeviceCommandSet(std::uint8_t deviceRevision) {
    std::vector<DeviceCommandDef> set;
    // The order follows the row numbers in the table comments: 1..11, 12, 13..18, 19, 20..25,
    // 26..35, then 36..55. Rows with no number for the revision are skipped.
    AppendFixed(set, kParameterCommands, deviceRevision);
    set.push_back(ReadGatewayGroup(deviceRevision));
    for (int n = 0; n < kDeviceVariables; ++n) {
        set.push_back(ReadVariableGroup(n, deviceRevision));
    }
    set.push_back(ReadDeviceVariables());
    for (int n = 0; n < kDeviceVariables; ++n) {
        set.push_back(WriteVariableUnit(n));
    }
    AppendFixed(set, kOperationCommands, deviceRevision);
    for (int t = 0; t < kTestDataTypes; ++t) {
        set.push_back(ReadTypedTestResult(t, deviceRevision));
    }
    return set;
}

bool DefineDeviceCommands(HartEngine& engine, std::uint8_t deviceRevision) {
    // Variables are defined before the commands that name them. The first refusal returns false,
    // and nothing defined before it is undone here.
    for (const DeviceVariableDef& variable : DeviceVariableSet(deviceRevision)) {
        if (!engine.DefineVar(variable.name, variable.type, variable.length,
                              InitialBytes(variable))) {
            return false;
        }
    }
    for (const DeviceCommandDef& command : DeviceCommandSet(deviceRevision)) {
        if (!Define(engine, command)) {
            return false;
        }
    }
    return true;
}

}  // namespace kvx
