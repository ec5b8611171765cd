/*
 * Tests that typed texts for the per-device rows are stored all or nothing, and the warning given
 * before a tag from another device's file is written. FileBlocks builds a file's blocks through
 * StoreTypedValues, then writes the long address directly with StoreToBlock. Shown reads a row
 * back through ValueFromBlock and FormatValue, so a case compares against the text as typed. Each
 * parameterized test copies the file blocks before storing, so a refused set can be compared byte
 * for byte with the untouched copy.
 */
#include "model/per_device_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/param_keys.h"
#include "model/param_storage.h"
#include "model/param_table.h"
#include "model/param_value.h"

namespace kvx {
namespace {

// value() throws on an unknown key, so a mistyped key fails the test rather than using a wrong
// row.
std::size_t Row(std::string_view key) {
    return RowOfKey(key).value();
}

// A file as a complete read of a gateway leaves it: a tag, a date and the
// device's long address.
StorageBlocks FileBlocks(const AnsiCodec& codec, std::string_view longAddress) {
    StorageBlocks blocks;
    const std::vector<TypedValue> values = {
        {Row("tag"), "SRC-A"},   {Row("date.year"), "2024"}, {Row("date.month"), "5"},
        {Row("date.day"), "17"}, {Row("poll_address"), "0"},
    };
    // An empty optional means every value was taken. The helper checks this itself, so every test
    // starts from a fully stored file.
    EXPECT_FALSE(StoreTypedValues(values, blocks, codec));
    const ParamBinding& longAddressRow = ParamTable[Row("long_address")];
    // The long address is stored as text in a ParamValue whose number is 0; an empty string gives
    // a file that names no device.
    StoreToBlock(longAddressRow, ParamValue{0, std::string(longAddress)}, blocks, codec);
    return blocks;
}

std::string Shown(std::string_view key, const StorageBlocks& blocks, const AnsiCodec& codec) {
    const ParamBinding& binding = ParamTable[Row(key)];
    return FormatValue(binding, ValueFromBlock(binding, blocks, codec).value());
}

// PerDeviceRows must give exactly these nine rows in this order.
TEST(PerDeviceValues, AreTheIdentityAndPollAddressInFillingOrder) {
    std::vector<std::string> keys;
    for (const std::size_t row : PerDeviceRows()) {
        keys.push_back(ParamKey(row));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"tag", "long_tag", "descriptor", "message",
                                              "date.year", "date.month", "date.day",
                                              "assembly_number", "poll_address"}));
}

struct StoreCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> typed;  // key, text
    // When a refusal is expected, refusalPart must appear somewhere in its message.
    const char* refusedKey;                                  // nullptr: all taken
    const char* refusalPart;
};

class StoreTypedValuesTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreTypedValuesTest, TakesAllOrNothing) {
    const AnsiCodec codec("GBK");
    const StorageBlocks file = FileBlocks(codec, "26 0B 01 02 03 ");
    StorageBlocks blocks = file;
    std::vector<TypedValue> values;
    for (const auto& [key, text] : GetParam().typed) {
        values.push_back({Row(key), text});
    }
    const std::optional<ValueRefusal> refusal = StoreTypedValues(values, blocks, codec);
    if (GetParam().refusedKey == nullptr) {
        // gtest only evaluates the streamed message when the assertion fails, so refusal is set
        // whenever refusal->text is read.
        ASSERT_FALSE(refusal) << refusal->text;
        for (const auto& [key, text] : GetParam().typed) {
            EXPECT_EQ(Shown(key, blocks, codec), text) << key;
        }
        return;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(ParamKey(refusal->row), GetParam().refusedKey);
    EXPECT_NE(refusal->text.find(GetParam().refusalPart), std::string::npos) << refusal->text;
    // Nothing of a refused set is kept, not even the values before the refusal.
    EXPECT_TRUE(std::equal(blocks.hart.bytes().begin(), blocks.hart.bytes().end(),
                           file.hart.bytes().begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreTypedValuesTest,
    ::testing::Values(
        StoreCase{"own_identity",
                  {{"tag", "PT-101"},
                   {"long_tag", "Pump 101 discharge"},
                   {"descriptor", "BENCH 3"},
                   {"message", "COMMISSIONED"},
                   {"assembly_number", "4711"},
                   {"poll_address", "3"}},
                  nullptr,
                  ""},
        StoreCase{"leap_day",
                  {{"date.year", "2024"}, {"date.month", "2"}, {"date.day", "29"}},
                  nullptr,
                  ""},
        StoreCase{"tag_too_long", {{"long_tag", "ok"}, {"tag", "MUCH-TOO-LONG"}}, "tag", "太长"},
        StoreCase{"no_such_day",
                  {{"date.year", "2023"}, {"date.month", "2"}, {"date.day", "29"}},
                  "date.day",
                  "2023-2-29 不存在"},
        // The file's day 17 does not exist in a February either.
        StoreCase{"month_alone_makes_no_date",
                  {{"date.month", "2"}, {"date.day", "30"}},
                  "date.day",
                  "不存在"},
        StoreCase{"address_not_a_number", {{"poll_address", "x"}}, "poll_address", "x"},
        StoreCase{"value_read_only_from_the_device", {{"pv.value", "1.0"}}, "pv.value", "不保存"}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

// Both values are for the same row. The later one wins and the set is not refused as a duplicate.
TEST(PerDeviceValues, ALaterValueForARowReplacesTheEarlier) {
    const AnsiCodec codec("GBK");
    StorageBlocks blocks = FileBlocks(codec, "");
    const std::vector<TypedValue> values = {{Row("tag"), "FIRST"}, {Row("tag"), "SECOND"}};
    ASSERT_FALSE(StoreTypedValues(values, blocks, codec));
    EXPECT_EQ(Shown("tag", blocks, codec), "SECOND");
}

struct WarningCase {
    const char* name;
    const char* fileDevice;  // long address the file names
    const char* device;      // long address of the connected device
    const char* tag;         // about to be written
    bool warned;
};

class CopiedTagWarningTest : public ::testing::TestWithParam<WarningCase> {};

// CopiedTagWarning compares the long address in the file with the connected device's. The warning
// names the file's tag, here SRC-A. A file with no long address warns as well.
TEST_P(CopiedTagWarningTest, WarnsOfATagTakenFromAnotherDevicesFile) {
    const AnsiCodec codec("GBK");
    const StorageBlocks file = FileBlocks(codec, GetParam().fileDevice);
    const StorageBlocks device = FileBlocks(codec, GetParam().device);
    const std::string warning = CopiedTagWarning(file, device, GetParam().tag, codec);
    EXPECT_EQ(!warning.empty(), GetParam().warned) << warning;
    if (GetParam().warned) {
        EXPECT_NE(warning.find("SRC-A"), std::string::npos) << warning;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopiedTagWarningTest,
    ::testing::Values(
        WarningCase{"another_devices_file", "26 0B 01 02 03 ", "26 0B 09 09 09 ", "SRC-A", true},
        // Packed ASCII has no lower case and pads with blanks.
        WarningCase{"same_tag_as_the_device_holds_it", "26 0B 01 02 03 ", "26 0B 09 09 09 ",
                    "src-a  ", true},
        WarningCase{"a_file_naming_no_device", "", "26 0B 09 09 09 ", "SRC-A", true},
        WarningCase{"its_own_file", "26 0B 01 02 03 ", "26 0B 01 02 03 ", "SRC-A", false},
        WarningCase{"its_own_tag", "26 0B 01 02 03 ", "26 0B 09 09 09 ", "PT-101", false}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvx
