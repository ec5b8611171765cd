// The parameters' stable keys and the decoded list that files and reads print.
#include <gtest/gtest.h>

#include <set>
#include <string>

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

}  // namespace
}  // namespace kvx::test
