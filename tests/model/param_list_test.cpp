// The parameters' stable keys and the decoded list that files and reads print.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/ansi_codec.h"
#include "model/param_keys.h"
#include "model/param_list.h"
#include "model/param_table.h"
#include "model/storage_blocks.h"

namespace kvx::test {
namespace {

TEST(ParamKeysTest, EveryKeyIsUniqueAndLeadsBackToItsRow) {
    std::set<std::string> keys;
    for (std::size_t row = 0; row < kParamRowCount; ++row) {
        const std::string key = ParamKey(row);
        if (key.empty()) {
            continue;
        }
        EXPECT_TRUE(keys.insert(key).second) << key;
        EXPECT_EQ(RowOfKey(key), row) << key;
    }
    EXPECT_EQ(keys.size(), kParamRowCount - 3);  // three rows only show a unit
    EXPECT_EQ(ParamKey(kParamRowCount), "");
    EXPECT_EQ(RowOfKey(""), std::nullopt);
    EXPECT_EQ(RowOfKey("dv6.upper"), std::nullopt);
}

// A list of parameters (the comparison, the report, the log) names each by
// what it is: no two share a label, but for the six device variables, whose
// parameters repeat under "设备变量N".
TEST(ParamListTest, NoTwoListedParametersShareALabel) {
    const std::vector<ParamInfo> infos = DescribeParameters();
    std::set<std::string_view> fixed;
    for (const ParamInfo& info : infos) {
        if (info.group < kGroupDeviceVariable0) {
            EXPECT_TRUE(fixed.insert(info.label).second) << info.key << " " << info.label;
        }
    }
    std::set<std::pair<std::int32_t, std::string_view>> perVariable;
    for (const ParamInfo& info : infos) {
        if (info.group >= kGroupDeviceVariable0) {
            EXPECT_FALSE(fixed.contains(info.label)) << info.key << " " << info.label;
            EXPECT_TRUE(perVariable.insert({info.group, info.label}).second) << info.key;
        }
    }
    EXPECT_EQ(ParamLabel(ParamTable[RowOfKey("modbus.address").value()]), "Modbus地址");
}

// The keys name the rows they stand for: checked against the table's own
// variable names, so that a row moved in the table cannot take another's key.
TEST(ParamKeysTest, KeysMatchTheirRowsVariables) {
    const struct {
        const char* key;
        std::string_view variable;
    } cases[] = {
        {"tag", "D_TAG_PKD"},       {"date.day", "D_DAY"},         {"pv.unit", "D_PVUNIT"},
        {"pv.upper", "D_PV_UPPER"}, {"modbus.baud", "D_BAUDRATE"}, {"dv.count", "D_VALID_DVNUM"},
        {"dv0.class", "D_CLASS0"},  {"dv3.upper", "D_SUR3"},       {"dv5.scaling", "D_SCALING5"},
    };
    for (const auto& c : cases) {
        const std::optional<std::size_t> row = RowOfKey(c.key);
        ASSERT_TRUE(row.has_value()) << c.key;
        EXPECT_EQ(ParamTable[*row].varName, c.variable) << c.key;
    }
}

// Ranges and sensor limits carry the unit of their own row, numbers stay
// numbers and codes come with their text; process values are no part of it.
TEST(ParamListTest, ValuesCarryTheirUnitsAndKinds) {
    StorageBlocks blocks;
    AnsiCodec codec;
    blocks.hart.writeFloat(hart_offset::kPvUpper, 250.0f);
    blocks.gateway.writeUnsigned(gateway_offset::kPvUnit, 1, 12);  // kPa
    blocks.hart.writeUnsigned(hart_offset::Unit(3), 1, 32);        // ℃
    blocks.gateway.writeFloat(gateway_offset::Sur(3), 150.0f);

    const std::vector<ParamEntry> entries = ListParameters(blocks, codec);

    const auto find = [&](const std::string& key) -> const ParamEntry* {
        for (const ParamEntry& entry : entries) {
            if (entry.key == key) {
                return &entry;
            }
        }
        return nullptr;
    };
    const ParamEntry* upper = find("pv.upper");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->number, 250.0);
    EXPECT_EQ(upper->text, "250.000000");
    EXPECT_EQ(upper->unit, "kPa");
    const ParamEntry* sensorUpper = find("dv3.upper");
    ASSERT_NE(sensorUpper, nullptr);
    EXPECT_EQ(sensorUpper->unit, "℃");
    const ParamEntry* unit = find("pv.unit");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->code, 12u);
    EXPECT_EQ(unit->text, "kPa");
    EXPECT_EQ(find("pv.value"), nullptr);
    EXPECT_EQ(find("loop_current"), nullptr);
}

// The description lists what the value list lists, and each range is the
// one the value checks enforce.
TEST(ParamListTest, DescriptionsFollowTheListAndGiveRanges) {
    StorageBlocks blocks;
    AnsiCodec codec;
    const std::vector<ParamEntry> entries = ListParameters(blocks, codec);
    const std::vector<ParamInfo> infos = DescribeParameters();
    ASSERT_EQ(infos.size(), entries.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        EXPECT_EQ(infos[i].key, entries[i].key);
        EXPECT_EQ(infos[i].writable, entries[i].writable) << infos[i].key;
    }

    const struct {
        const char* key;
        std::string_view type;
        std::string unit;
        std::optional<std::uint64_t> min;
        std::optional<std::uint64_t> max;
        std::size_t maxLength;
        bool upperCase;
    } cases[] = {
        {"tag", "text", "", {}, {}, 8, true},
        {"long_tag", "text", "", {}, {}, 32, false},
        {"date.year", "integer", "", 1900, 2155, 0, false},
        {"date.day", "integer", "", 1, 31, 0, false},
        {"modbus.address", "integer", "", 0, 255, 0, false},
        {"pv.upper", "number", "in pv.unit", {}, {}, 0, false},
        {"dv4.min_span", "number", "in dv4.unit", {}, {}, 0, false},
        {"pv.damping", "number", "s", {}, {}, 0, false},
        {"modbus.parity", "list", "", {}, {}, 0, false},
    };
    for (const auto& c : cases) {
        const auto info = std::find_if(infos.begin(), infos.end(),
                                       [&](const ParamInfo& each) { return each.key == c.key; });
        ASSERT_NE(info, infos.end()) << c.key;
        EXPECT_EQ(info->type, c.type) << c.key;
        EXPECT_EQ(info->unit, c.unit) << c.key;
        EXPECT_EQ(info->min, c.min) << c.key;
        EXPECT_EQ(info->max, c.max) << c.key;
        EXPECT_EQ(info->maxLength, c.maxLength) << c.key;
        EXPECT_EQ(info->upperCase, c.upperCase) << c.key;
        EXPECT_EQ(info->items.empty(), c.type != "list") << c.key;
    }
}

}  // namespace
}  // namespace kvx::test
