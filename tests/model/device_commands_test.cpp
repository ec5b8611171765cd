// The gateway's command set in both numberings, its group-read layouts, and
// the group reads against the simulated gateway.
#include "model/device_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/param_read_write.h"
#include "sim/gateway_params.h"
#include "tests/model/model_fixture.h"

namespace kvx::test {
namespace {

// Searches linearly and returns the first command with that name, or nullptr so that callers can
// assert before dereferencing. The pointer points into the vector, so each caller keeps its set as
// a local for as long as it uses the result.
const DeviceCommandDef* FindNamed(const std::vector<DeviceCommandDef>& set, std::string_view name) {
    const auto it = std::find_if(set.begin(), set.end(),
                                 [name](const DeviceCommandDef& def) { return def.name == name; });
    return it == set.end() ? nullptr : &*it;
}

// Keeps the items' order, so an index such as names9[14] checks a position in the request or reply
// layout, not just membership.
std::vector<std::string> ItemNames(const std::vector<HartItem>& items) {
    std::vector<std::string> names;
    for (const HartItem& item : items) {
        names.push_back(item.name);
    }
    return names;
}

// Sums the item lengths to get the byte size of a request or reply. For example, items of 1, 1 and
// 4 bytes give 6.
std::size_t ByteCount(const std::vector<HartItem>& items) {
    std::size_t count = 0;
    for (const HartItem& item : items) {
        count += static_cast<std::size_t>(item.length);
    }
    return count;
}

// Each listed name must exist in both numberings, with the revision-1 number in one and the
// revision-2 number in the other. Command 53 keeps its number in both.
TEST(DeviceCommandSet, NamedCommandsCarryTheNumbersOfTheirRevision) {
    struct Case {
        std::string_view name;
        std::int32_t revision1;
        std::int32_t revision2;
    };
    const Case cases[] = {
        {"ReadParamEnum1", 129, 190},
        {"ReadParamUint1", 129, 190},
        {"ReadParamUint2", 129, 190},
        {"ReadParamFloat", 129, 190},
        {"WriteParamEnum1", 130, 191},
        {"WriteParamUint1", 130, 191},
        {"WriteParamUint2", 130, 191},
        {"WriteParamFloat", 130, 191},
        {"DoFineICal", 134, 195},
        {"ReadParamGroup9", 129, 190},
        {"ReadParamGroup10", 129, 190},
        {"ReadParamGroup15", 129, 190},
        {"Cmd53_0", 53, 53},
        {"Cmd53_5", 53, 53},
        {"TestModbus_1_ReadCoil", 132, 193},
        {"TestModbus_2_ReadDisc", 132, 193},
        {"TestModbus_3_ReadHold", 132, 193},
        {"TestModbus_5_WriteCoil", 132, 193},
        {"TestModbus_16_WriteULong", 132, 193},
        {"TestModbus_16_WriteFloat", 132, 193},
        {"ReadTestResult_31_ReadCoilDisc", 133, 194},
        {"ReadTestResult_32_WriteHold", 133, 194},
        {"ReadTestResult_00", 133, 194},
        {"ReadTestResult_19", 133, 194},
    };
    const std::vector<DeviceCommandDef> set1 = DeviceCommandSet(1);
    const std::vector<DeviceCommandDef> set2 = DeviceCommandSet(2);
    for (const Case& c : cases) {
        const DeviceCommandDef* def1 = FindNamed(set1, c.name);
        const DeviceCommandDef* def2 = FindNamed(set2, c.name);
        // ASSERT rather than EXPECT ends the test on a missing name, so the dereferences below
        // never reach nullptr.
        ASSERT_NE(def1, nullptr) << c.name;
        ASSERT_NE(def2, nullptr) << c.name;
        EXPECT_EQ(def1->number, c.revision1) << c.name;
        EXPECT_EQ(def2->number, c.revision2) << c.name;
    }
    // Revision 0 is checked through its first command only: it must carry 129, the revision-1
    // number of ReadParamEnum1.
    EXPECT_EQ(DeviceCommandSet(0).front().number, 129) << "revision 0 numbers like 1";
}

// Revision 2 adds one command to the 54. Collecting the unnamed ones in set order shows that it is
// 132, placed last among them, and that 131 becomes 192.
TEST(DeviceCommandSet, HasFiftyFourCommandsBelowRevisionTwoAndTheActuatorFromIt) {
    const std::vector<DeviceCommandDef> set1 = DeviceCommandSet(1);
    const std::vector<DeviceCommandDef> set2 = DeviceCommandSet(2);
    EXPECT_EQ(set1.size(), 54u);
    EXPECT_EQ(set2.size(), 55u);
    std::vector<std::int32_t> unnamed1;
    std::vector<std::int32_t> unnamed2;
    for (const DeviceCommandDef& def : set1) {
        if (def.name.empty()) {
            unnamed1.push_back(def.number);
        }
    }
    for (const DeviceCommandDef& def : set2) {
        if (def.name.empty()) {
            unnamed2.push_back(def.number);
        }
    }
    // Vector equality compares element by element, so the order of the unnamed commands in the set
    // is part of what is checked.
    EXPECT_EQ(unnamed1, (std::vector<std::int32_t>{43, 131, 9, 79}));
    EXPECT_EQ(unnamed2, (std::vector<std::int32_t>{43, 192, 9, 79, 132}));
    EXPECT_EQ(set2.front().name, "ReadParamEnum1");
    // Index 11 pins ReadParamGroup9 to a fixed place in the sequence, not only its presence.
    EXPECT_EQ(set2[11].name, "ReadParamGroup9");
    EXPECT_EQ(set2.back().name, "ReadTestResult_19");
}

// Both revisions send 15 request items for group 9 and answer in 33 and 25 bytes. Only the order
// of the reply items differs between the revisions.
TEST(DeviceCommandSet, GroupReadsAnswerIndicesFirstBelowRevisionTwoAndInterleavedFromIt) {
    for (const std::uint8_t revision : {1, 2}) {
        const std::vector<DeviceCommandDef> set = DeviceCommandSet(revision);
        const DeviceCommandDef* group9 = FindNamed(set, "ReadParamGroup9");
        const DeviceCommandDef* group13 = FindNamed(set, "ReadParamGroup13");
        ASSERT_NE(group9, nullptr);
        ASSERT_NE(group13, nullptr);
        EXPECT_EQ(group9->request.size(), 15u);
        EXPECT_EQ(ByteCount(group9->response), 33u);
        EXPECT_EQ(ByteCount(group13->response), 25u);
        const std::vector<std::string> names9 = ItemNames(group9->response);
        const std::vector<std::string> names13 = ItemNames(group13->response);
        // With 15 indices first, names9[14] is the last index, [15] the first value and [29] the
        // fifteenth value. Group 13 has six indices at 0–5, and its values start at 6.
        if (revision < 2) {
            EXPECT_EQ(names9[14], "INDEX_COMBINE14");
            EXPECT_EQ(names9[15], "D_OP_MODE");
            EXPECT_EQ(names9[29], "D_DV_CMD");
            EXPECT_EQ(names13[0], "INDEX_COMBINE20_3");
            EXPECT_EQ(names13[5], "INDEX_COMBINE25_3");
            EXPECT_EQ(names13[6], "D_SUR3");
            EXPECT_EQ(names13[11], "D_SCALING3");
        } else {
            EXPECT_EQ(names9[0], "INDEX_COMBINE0");
            EXPECT_EQ(names9[1], "D_OP_MODE");
            EXPECT_EQ(names9[2], "INDEX_COMBINE1");
            EXPECT_EQ(names9[3], "MODBUS_ADDR");
            EXPECT_EQ(names13[0], "INDEX_COMBINE20_3");
            EXPECT_EQ(names13[1], "D_SUR3");
            EXPECT_EQ(names13[8], "INDEX_COMBINE24_3");
            EXPECT_EQ(names13[9], "D_DV_ADDR3");
        }
    }
}

TEST(DeviceCommandSet, ItemLayoutsOfTheOtherCommands) {
    const std::vector<DeviceCommandDef> set = DeviceCommandSet(2);
    // Only unnamed commands match here, because named ones share numbers with them. For example,
    // 190 is also ReadParamGroup9 in this set, and FindNamed cannot reach the unnamed ones.
    const auto find = [&set](std::int32_t number) {
        return std::find_if(set.begin(), set.end(), [number](const DeviceCommandDef& def) {
            return def.number == number && def.name.empty();
        });
    };
    const auto nine = find(9);
    ASSERT_NE(nine, set.end());
    EXPECT_EQ(ByteCount(nine->request), 6u);
    EXPECT_EQ(ByteCount(nine->response), 53u);
    EXPECT_EQ(ItemNames(nine->response)[3], "D_UNIT0");
    const auto factory = find(192);
    ASSERT_NE(factory, set.end());
    EXPECT_EQ(
        ItemNames(factory->request),
        (std::vector<std::string>{"D_GUARD1", "D_GUARD2", "D_GUARD3", "D_GUARD4", "D_COMMAND"}));
    // The factory command's reply repeats the request's layout: the four guard items, then the
    // command byte.
    EXPECT_EQ(ItemNames(factory->response), ItemNames(factory->request));

    const DeviceCommandDef* unit2 = FindNamed(set, "Cmd53_2");
    ASSERT_NE(unit2, nullptr);
    EXPECT_EQ(ItemNames(unit2->request), (std::vector<std::string>{"D_CONST02", "D_UNIT2"}));
    struct ResultCase {
        std::string_view name;
        std::string_view valueItem;
        std::int32_t length;
    };
    // name.substr(15) drops the 15 characters of "ReadTestResult_". "ReadTestResult_03" must
    // therefore answer D_CONST03 first and a 1-byte TEST_DATA_CHAR third.
    for (const ResultCase& c : {ResultCase{"ReadTestResult_03", "TEST_DATA_CHAR", 1},
                                ResultCase{"ReadTestResult_04", "TEST_DATA_SHORT", 2},
                                ResultCase{"ReadTestResult_15", "TEST_DATA_ULONG", 4},
                                ResultCase{"ReadTestResult_16", "TEST_DATA_FLOAT", 4}}) {
        const DeviceCommandDef* result = FindNamed(set, c.name);
        ASSERT_NE(result, nullptr) << c.name;
        // ASSERT on three items keeps the indexing of response[2] within range.
        ASSERT_EQ(result->response.size(), 3u);
        EXPECT_EQ(result->response[0].name, "D_CONST" + std::string(c.name.substr(15)));
        EXPECT_EQ(result->response[2].name, c.valueItem);
        EXPECT_EQ(result->response[2].length, c.length);
    }
}

// In revision 2, INDEX_COMBINE0 to INDEX_COMBINE14 start with the indices in the array, in order.
// For example, INDEX_COMBINE7 starts with 6, as the stored value checked after Define also shows.
TEST(DeviceCommandSet, VariablesStartWithTheirIndicesAndConstants) {
    const auto find = [](const std::vector<DeviceVariableDef>& set, std::string_view name) {
        const auto it = std::find_if(set.begin(), set.end(),
                                     [name](const DeviceVariableDef& v) { return v.name == name; });
        return it == set.end() ? nullptr : &*it;
    };
    const std::vector<DeviceVariableDef> set1 = DeviceVariableSet(1);
    const std::vector<DeviceVariableDef> set2 = DeviceVariableSet(2);
    const std::uint32_t indices[] = {3, 80, 0, 1, 2, 5, 4, 6, 41, 40, 42, 21, 8, 81, 7};
    for (std::size_t k = 0; k < 15; ++k) {
        const DeviceVariableDef* v = find(set2, "INDEX_COMBINE" + std::to_string(k));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->initial, indices[k]) << k;
    }
    struct Case {
        std::string_view name;
        std::uint32_t initial;
    };
    // These initial values are checked in the revision-1 set. The guard variables hold the same
    // four bytes that the factory command sends first.
    for (const Case& c :
         {Case{"INDEX_COMBINE20_5", 115}, Case{"INDEX_COMBINE22_1", 105},
          Case{"INDEX_COMBINE23_2", 17}, Case{"INDEX_COMBINE24_4", 62},
          Case{"INDEX_COMBINE25_0", 118}, Case{"DEVICE_CODE_4", 4}, Case{"D_CONST07", 7},
          Case{"D_CONST19", 19}, Case{"D_CONST31", 31}, Case{"D_CONST32", 32},
          Case{"D_GUARD1", 0x5A}, Case{"D_GUARD2", 0xA5}, Case{"D_GUARD3", 0x3C},
          Case{"D_GUARD4", 0xC3}, Case{"TEST_DATA_ULONG", 0}}) {
        const DeviceVariableDef* v = find(set1, c.name);
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->initial, c.initial) << c.name;
    }
    // ACTUATOR_DIGI_CTRL is absent below revision 2. The ASSERT on the next line guards the ->
    // that follows it.
    EXPECT_EQ(find(set1, "ACTUATOR_DIGI_CTRL"), nullptr);
    ASSERT_NE(find(set2, "ACTUATOR_DIGI_CTRL"), nullptr);
    EXPECT_EQ(find(set2, "ACTUATOR_DIGI_CTRL")->initial, 33u);
}

// Parameterised by revision (1 or 2), so each test runs against both numberings.
class DeviceCommands : public ModelFixture, public ::testing::WithParamInterface<std::uint8_t> {
  protected:
    // Distinct values for every gateway parameter, so that a value read from
    // the wrong place of a reply shows.
    void FillDistinctSettings() {
        sim::GatewaySettings& settings = gateway().state().config.settings;
        // Every byte value is tried as an index. Indices without a row in the simulated gateway
        // are skipped.
        for (int index = 0; index < 256; ++index) {
            const sim::GatewayParam* row = sim::findGatewayParam(static_cast<std::uint8_t>(index));
            if (row == nullptr) {
                continue;
            }
            const auto i = static_cast<std::uint8_t>(index);
            // Each kind gets a value that comes from its index. Float index 3 gets 3.5, Uint2
            // index 3 gets 1003, and other kinds get index + 1 kept to one byte, so 3 gets 4.
            switch (row->kind) {
                case sim::ParamKind::Float:
                    settings.setReal(i, 0.5f + static_cast<float>(index));
                    break;
                case sim::ParamKind::Uint2:
                    settings.setRaw(i, 1000u + static_cast<std::uint32_t>(index));
                    break;
                default:
                    settings.setRaw(i, (static_cast<std::uint32_t>(index) + 1) & 0xFF);
                    break;
            }
        }
    }
};

// After Connect, the runtime dictionary holds every command of the revision, and the stored
// variables carry their initial values. ACTUATOR_DIGI_CTRL is valid only where the revision
// defines it.
TEST_P(DeviceCommands, DefineStoresValidVariablesAndEveryCommand) {
    Connect(7, GetParam());
    EXPECT_EQ(engine.dictionary().runtimeCommands().size(), GetParam() >= 2 ? 55u : 54u);
    EXPECT_EQ(StoredNumber("INDEX_COMBINE7"), 6u);
    EXPECT_EQ(StoredNumber("D_GUARD3"), 0x3Cu);
    EXPECT_EQ(StoredNumber("D_CONST16"), 16u);
    EXPECT_TRUE(StoredValid("FINE_CAL_CURRENT"));
    EXPECT_EQ(StoredValid("ACTUATOR_DIGI_CTRL"), GetParam() >= 2);
}

TEST_P(DeviceCommands, GroupReadsFillEveryIndexedRowFromOneReply) {
    Connect(7, GetParam());
    FillDistinctSettings();
    const sim::DeviceState& state = gateway().state();
    // Reads every row from 40 on. The sent-numbers check below shows that these reads cost only
    // eight exchanges in all, not one per row.
    for (std::size_t row = 40; row < ParamRows().size(); ++row) {
        ASSERT_TRUE(ReadParameter(context, row, true, false)) << row;
    }
    const std::uint8_t groupRead = GetParam() >= 2 ? 190 : 129;
    // Command 9 brings the class and unit of all six device variables at once.
    std::vector<std::uint8_t> expected{groupRead, 9};
    expected.insert(expected.end(), kDeviceVariableCount, groupRead);
    EXPECT_EQ(SentNumbers(), expected);
    for (std::size_t row = 40; row < ParamRows().size(); ++row) {
        const ParamBinding& binding = ParamTable[row];
        // A row with a parameter index is compared with the simulated setting's raw value. A row
        // without one (paramIndex < 0) holds a unit taken from units[group - 10], so group 10
        // reads units[0]. Both the row's current value and its storage block must match.
        const std::uint64_t expectedValue =
            binding.paramIndex >= 0
                ? state.config.settings.raw(static_cast<std::uint8_t>(binding.paramIndex))
                : state.config.units[static_cast<std::size_t>(binding.group - 10)];
        EXPECT_EQ(values[row].current.value, expectedValue) << binding.varName;
        EXPECT_EQ(blocks.readUnsigned(binding.storage), expectedValue) << binding.varName;
    }
}

INSTANTIATE_TEST_SUITE_P(BothNumberings, DeviceCommands, ::testing::Values(1, 2));

}  // namespace
}  // namespace kvx::test
