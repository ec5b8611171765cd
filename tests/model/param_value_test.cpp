// Conversions of one parameter's value, and its storage field, without the
// device.
#include "model/param_value.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "model/enum_tables.h"
#include "model/param_storage.h"
#include "sim/packed_ascii.h"

namespace kvx {
namespace {

// Rows of ParamTable the tests use.
const ParamBinding& kMessage = ParamTable[1];
// Each of these is a fixed position in ParamTable. If the table is reordered, these names point at
// other rows and the tests check the wrong fields.
const ParamBinding& kLongTag = ParamTable[3];
const ParamBinding& kTag = ParamTable[4];
const ParamBinding& kYear = ParamTable[5];
const ParamBinding& kAssembly = ParamTable[8];
const ParamBinding& kAlarm = ParamTable[9];
const ParamBinding& kManufacturer = ParamTable[11];
const ParamBinding& kDeviceType = ParamTable[12];
const ParamBinding& kPvUnit = ParamTable[19];
const ParamBinding& kUpper = ParamTable[20];
const ParamBinding& kPvUnitLabel = ParamTable[24];
const ParamBinding& kSv = ParamTable[33];
const ParamBinding& kModbusAddress = ParamTable[41];
const ParamBinding& kRegisterLower = ParamTable[49];

// Sets only the raw integer; the other ParamValue members keep their defaults. Enum, date and
// integer rows read this field.
ParamValue Number(std::uint64_t value) {
    ParamValue v;
    v.value = value;
    return v;
}

// Goes through setFloat so the float's bits land in the same storage that asFloat reads. The
// staging test shows 100.0f kept as the bytes 00 00 C8 42.
ParamValue Float(float value) {
    ParamValue v;
    v.setFloat(value);
    return v;
}

ParamValue Text(std::string text) {
    ParamValue v;
    v.text = std::move(text);
    return v;
}

// Every test shares one GBK codec. It turns text fields' bytes into UTF-8 and back, so CE C2 B6 C8
// reads as 温度.
class ParamValueTest : public ::testing::Test {
  protected:
    AnsiCodec codec{"GBK"};
};

// FormatValue picks its form from the row's type. Floats get six fixed decimals, integers the
// signed low 32 bits, and enum rows their table text. Unknown codes show in hex (999 = 0x3E7), and
// the end row gives an empty string.
TEST_F(ParamValueTest, FormatValueByType) {
    EXPECT_EQ(FormatValue(kUpper, Float(4.5f)), "4.500000");
    EXPECT_EQ(FormatValue(kUpper, Float(-0.000001f)), "-0.000001");
    EXPECT_EQ(FormatValue(kYear, Number(2024)), "2024");
    EXPECT_EQ(FormatValue(kAssembly, Number(0xFFFFFFFF)), "-1") << "the low 32 bits, signed";
    EXPECT_EQ(FormatValue(kMessage, Text("HELLO")), "HELLO");
    EXPECT_EQ(FormatValue(kAlarm, Number(1)), EnumToText(1, ENUM_ALARM_SEL));
    EXPECT_EQ(FormatValue(kAlarm, Number(999)), "未知（0x3E7）");
    EXPECT_EQ(FormatValue(kPvUnit, Number(32)), "℃") << "no unit class applies";
    // Indexing at kParamRowCount reaches the table's end row. Functions given it must answer
    // without touching storage.
    EXPECT_EQ(FormatValue(ParamTable[kParamRowCount], Number(1)), "") << "the end row";
    // Even FLT_MAX is written in fixed notation, never with an exponent, so the text still ends in
    // six zero decimals.
    const std::string huge = FormatValue(kUpper, Float(std::numeric_limits<float>::max()));
    EXPECT_EQ(huge.substr(huge.size() - 7), ".000000");
}

// Numbers are taken least significant byte first, and only the row's len bytes count. Year E8 07
// gives 0x07E8 = 2024, and the trailing AA BB are ignored. The assembly number's three bytes give
// 0x030201.
TEST_F(ParamValueTest, DecodeStoredReadsNumbersLeastSignificantFirst) {
    ParamValue value;
    const std::array<std::uint8_t, 4> year = {0xE8, 0x07, 0xAA, 0xBB};
    ASSERT_TRUE(DecodeStored(kYear, year, codec, value));
    EXPECT_EQ(value.value, 2024u) << "only len bytes";
    const std::array<std::uint8_t, 3> assembly = {0x01, 0x02, 0x03};
    ASSERT_TRUE(DecodeStored(kAssembly, assembly, codec, value));
    EXPECT_EQ(value.value, 0x030201u);
    // The identity reply leaves the codes least significant byte first too.
    const std::array<std::uint8_t, 2> deviceType = {0xA1, 0xE6};
    ASSERT_TRUE(DecodeStored(kDeviceType, deviceType, codec, value));
    EXPECT_EQ(value.value, 0xE6A1u);
    // Float rows read four bytes as an IEEE float in the same order: 00 00 C8 42 is 100.0f.
    const std::array<std::uint8_t, 4> upper = {0x00, 0x00, 0xC8, 0x42};
    ASSERT_TRUE(DecodeStored(kUpper, upper, codec, value));
    EXPECT_EQ(value.asFloat(), 100.0f);
}

// The long tag is decoded through the GBK codec. The tag is six bytes of packed ASCII, which is
// why eight characters at most fit. The end row is refused with false.
TEST_F(ParamValueTest, DecodeStoredReadsTexts) {
    ParamValue value;
    std::array<std::uint8_t, 32> longTag{};
    const std::string gbk = "\xCE\xC2\xB6\xC8 T1";  // 温度 T1
    std::copy(gbk.begin(), gbk.end(), longTag.begin());
    ASSERT_TRUE(DecodeStored(kLongTag, longTag, codec, value));
    EXPECT_EQ(value.text, "温度 T1");

    std::array<std::uint8_t, 6> tag{};
    sim::packAscii("PT-101", tag.data(), tag.size());
    ASSERT_TRUE(DecodeStored(kTag, tag, codec, value));
    EXPECT_EQ(value.text, "PT-101");
    // Packing "AB" into six bytes pads it with blanks, which decoding strips again.
    sim::packAscii("AB", tag.data(), tag.size());
    ASSERT_TRUE(DecodeStored(kTag, tag, codec, value));
    EXPECT_EQ(value.text, "AB") << "trailing spaces cleared";

    EXPECT_FALSE(DecodeStored(ParamTable[kParamRowCount], tag, codec, value));
}

// The arguments are code, revision and manufacturer. At revisions 5 and 6 a one-byte code takes
// the manufacturer's low byte as its high byte: 0xA1 with 0xE6 gives 0xE6A1. At revision 7, or
// when the code is already above 0xFF, it is returned unchanged.
TEST_F(ParamValueTest, LegacyDeviceTypeIsExpandedWithTheManufacturer) {
    EXPECT_EQ(ExpandDeviceTypeCode(0xA1, 5, 0xE6), 0xE6A1u);
    EXPECT_EQ(ExpandDeviceTypeCode(0xA1, 6, 0x00E6), 0xE6A1u);
    EXPECT_EQ(ExpandDeviceTypeCode(0xE6A1, 7, 0xE6), 0xE6A1u);
    EXPECT_EQ(ExpandDeviceTypeCode(0x00A1, 7, 0xE6), 0x00A1u) << "revision 7 reports it expanded";
    EXPECT_EQ(ExpandDeviceTypeCode(0x1234, 5, 0xE6), 0x1234u) << "already expanded";
    EXPECT_EQ(EnumToText(ExpandDeviceTypeCode(0xA1, 5, MANUFACTURER_ID_MAKER), ENUM_DEVICE_TYPE),
              "KVX-2208");
}

// A Candidate carries the parsed value and fits(). Blanks and a leading sign are allowed, and "-0"
// gives 0 in an unsigned row. Float rows keep the float's bits, so 150.0f is compared through
// bit_cast. The unit row maps "℃" to 32 and the empty text to 251.
TEST_F(ParamValueTest, ControlTextsThatFitTheirField) {
    struct Case {
        const ParamBinding& binding;
        std::string text;
        std::uint64_t value;
    };
    // 3.4e38 still fits because it is just below FLT_MAX, while 3.5e38 in the next test does not.
    const Case cases[] = {
        {kYear, "2024", 2024},
        {kRegisterLower, "  +65535", 65535},
        {kRegisterLower, "-0", 0},
        {kAssembly, "16777215", 0xFFFFFF},
        {kModbusAddress, "255", 255},
        {kUpper, " 1.5e2 ", std::bit_cast<std::uint32_t>(150.0f)},
        {kUpper, "-.25", std::bit_cast<std::uint32_t>(-0.25f)},
        {kUpper, "+3", std::bit_cast<std::uint32_t>(3.0f)},
        {kUpper, "3.4e38", std::bit_cast<std::uint32_t>(static_cast<float>(3.4e38))},
        {kPvUnit, "℃", 32},
        {kPvUnit, "", 251},
        {kAlarm, EnumToText(1, ENUM_ALARM_SEL), 1},
    };
    for (const Case& c : cases) {
        const Candidate candidate = ParseControlText(c.binding, c.text, codec);
        EXPECT_TRUE(candidate.fits()) << c.text;
        EXPECT_EQ(candidate.value.value, c.value) << c.text;
    }
}

// Each case names the problem ParseControlText must report. A number beyond 64 bits is OutOfRange,
// not NotANumber. An empty number is NotANumber, but an empty enum text is NotInList. nan and inf
// are not numbers, while 1e400 is out of range. Tag characters outside packed ASCII and long-tag
// characters GBK cannot hold are BadCharacters.
TEST_F(ParamValueTest, ControlTextsThatDoNotFitTheirField) {
    struct Case {
        const ParamBinding& binding;
        std::string text;
        ValueProblem problem;
    };
    const Case cases[] = {
        {ParamTable[7], "256", ValueProblem::OutOfRange},
        {ParamTable[7], "-1", ValueProblem::OutOfRange},
        {kYear, "65536", ValueProblem::OutOfRange},
        {kAssembly, "16777216", ValueProblem::OutOfRange},
        {kAssembly, "18446744073709551616", ValueProblem::OutOfRange},
        {kYear, "", ValueProblem::NotANumber},
        {kYear, "abc", ValueProblem::NotANumber},
        {kYear, "+-1", ValueProblem::NotANumber},
        {kYear, "--1", ValueProblem::NotANumber},
        {kUpper, "x1", ValueProblem::NotANumber},
        {kUpper, "+-1", ValueProblem::NotANumber},
        {kUpper, "nan", ValueProblem::NotANumber},
        {kUpper, "inf", ValueProblem::NotANumber},
        {kUpper, "3.5e38", ValueProblem::OutOfRange},
        {kUpper, "1e400", ValueProblem::OutOfRange},
        {kAlarm, "maybe", ValueProblem::NotInList},
        {kAlarm, "", ValueProblem::NotInList},
        {kTag, "NINECHARS", ValueProblem::TooLong},
        {kTag, "a`b", ValueProblem::BadCharacters},
        {kTag, "é", ValueProblem::BadCharacters},
        {kMessage, std::string(33, 'M'), ValueProblem::TooLong},
        {kLongTag, std::string(16, 'L').append("温度温度温度温度x"), ValueProblem::TooLong},
        {kLongTag, "🙂", ValueProblem::BadCharacters},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseControlText(c.binding, c.text, codec).problem, c.problem) << c.text;
    }
    // Length is counted in GBK bytes, not characters. Sixteen L plus eight two-byte characters
    // make exactly 32, and the extra x in the refused case makes 33.
    EXPECT_TRUE(
        ParseControlText(kLongTag, std::string(16, 'L').append("温度温度温度温度"), codec).fits())
        << "32 bytes in GBK";
    EXPECT_TRUE(ParseControlText(kMessage, std::string(32, 'M'), codec).fits());
}

// One reading for every number field: a whole number, blanks around it
// allowed; a number followed by anything else is no number.
TEST_F(ParamValueTest, NumberFieldsTakeAWholeNumberAndNothingElse) {
    // One text is parsed against two rows, so the integer and decimal readings can be compared
    // side by side.
    struct Case {
        std::string text;
        ValueProblem integer;  // in the 3-byte final assembly number
        std::uint64_t integerValue;
        ValueProblem decimal;  // in the upper range value
        float decimalValue;
    };
    constexpr ValueProblem kFits = ValueProblem::None;
    constexpr ValueProblem kNaN = ValueProblem::NotANumber;
    constexpr ValueProblem kRange = ValueProblem::OutOfRange;
    // Only the decimal row takes exponents and fractions ("1e3", "12.5"). "-5" is a number but
    // below the unsigned range, and 16777216 is one past the three-byte maximum. "1e39" is no
    // integer and exceeds the float range. Hex, commas and full-width digits are refused.
    const Case cases[] = {
        {"12", kFits, 12, kFits, 12.0f},
        {" 12 ", kFits, 12, kFits, 12.0f},
        {"\t12\r\n", kFits, 12, kFits, 12.0f},
        {"+5", kFits, 5, kFits, 5.0f},
        {"-0", kFits, 0, kFits, -0.0f},
        {"12ab", kNaN, 0, kNaN, 0},
        {"12 ab", kNaN, 0, kNaN, 0},
        {"1 2", kNaN, 0, kNaN, 0},
        {"abc", kNaN, 0, kNaN, 0},
        {"", kNaN, 0, kNaN, 0},
        {"   ", kNaN, 0, kNaN, 0},
        {"+", kNaN, 0, kNaN, 0},
        {"- 5", kNaN, 0, kNaN, 0},
        {"0x10", kNaN, 0, kNaN, 0},
        {"１２", kNaN, 0, kNaN, 0},  // full-width digits
        {"1e3", kNaN, 0, kFits, 1000.0f},
        {"12.5", kNaN, 0, kFits, 12.5f},
        {"5e", kNaN, 0, kNaN, 0},
        {"12,5", kNaN, 0, kNaN, 0},
        {"-5", kRange, 0, kFits, -5.0f},
        {"16777216", kRange, 0, kFits, 16777216.0f},
        {"99999999999", kRange, 0, kFits, 99999999999.0f},
        {"99999999999999999999999", kRange, 0, kFits, 1e23f},
        {"1e39", kNaN, 0, kRange, 0},
    };
    // The value is compared only when the text fits, because a refused Candidate's value is not
    // meaningful.
    for (const Case& c : cases) {
        const Candidate integer = ParseControlText(kAssembly, c.text, codec);
        EXPECT_EQ(integer.problem, c.integer) << "integer \"" << c.text << '"';
        if (integer.fits()) {
            EXPECT_EQ(integer.value.value, c.integerValue) << c.text;
        }
        const Candidate decimal = ParseControlText(kUpper, c.text, codec);
        EXPECT_EQ(decimal.problem, c.decimal) << "decimal \"" << c.text << '"';
        if (decimal.fits()) {
            EXPECT_EQ(decimal.value.asFloat(), c.decimalValue) << c.text;
        }
    }
}

// A date part beyond what the wire's date carries is out of range, whether
// it was typed or comes from a file.
TEST_F(ParamValueTest, DatePartsHoldWhatTheWireCarries) {
    // The wire keeps years 1900 to 2155, that is 1900 plus one byte, with months 1 to 12 and days
    // 1 to 31. Limits are checked both on a value, through CheckFits, and on its decimal text,
    // through ParseControlText.
    const ParamBinding& kMonth = ParamTable[6];
    const ParamBinding& kDay = ParamTable[7];
    struct Case {
        const ParamBinding& binding;
        std::uint64_t value;
        bool fits;
    };
    const Case cases[] = {
        {kYear, 1899, false}, {kYear, 1900, true}, {kYear, 2155, true}, {kYear, 2156, false},
        {kYear, 2200, false}, {kYear, 0, false},   {kMonth, 0, false},  {kMonth, 1, true},
        {kMonth, 12, true},   {kMonth, 13, false}, {kDay, 0, false},    {kDay, 1, true},
        {kDay, 31, true},     {kDay, 32, false},
    };
    for (const Case& c : cases) {
        // Both paths must give the same answer, so a date part refused when typed is refused when
        // loaded too.
        const ValueProblem expected = c.fits ? ValueProblem::None : ValueProblem::OutOfRange;
        EXPECT_EQ(CheckFits(c.binding, Number(c.value), codec), expected)
            << c.binding.varName << " " << c.value;
        EXPECT_EQ(ParseControlText(c.binding, std::to_string(c.value), codec).problem, expected)
            << c.binding.varName << " " << c.value;
    }
    // Rows that are not date parts only have their byte width as a limit, so 0 fits the assembly
    // number.
    EXPECT_EQ(CheckFits(kAssembly, Number(0), codec), ValueProblem::None) << "no date part";
}

// CheckFits is applied to values already decoded, not typed. A NaN float is NotANumber and
// infinity is OutOfRange. 0x10000 needs three bytes, more than the year's two. A text with a
// character packed ASCII lacks is BadCharacters.
TEST_F(ParamValueTest, ValuesFromABlockAreCheckedToo) {
    EXPECT_EQ(CheckFits(kUpper, Float(std::numeric_limits<float>::quiet_NaN()), codec),
              ValueProblem::NotANumber);
    EXPECT_EQ(CheckFits(kUpper, Float(std::numeric_limits<float>::infinity()), codec),
              ValueProblem::OutOfRange);
    EXPECT_EQ(CheckFits(kUpper, Float(1.0f), codec), ValueProblem::None);
    EXPECT_EQ(CheckFits(kYear, Number(0x10000), codec), ValueProblem::OutOfRange);
    EXPECT_EQ(CheckFits(kTag, Text("OK"), codec), ValueProblem::None);
    EXPECT_EQ(CheckFits(kTag, Text("\xEF\xBF\xBD"), codec), ValueProblem::BadCharacters);
}

// Floats are compared with a small tolerance: 1.0 against 1.0000005 is unchanged, 1.01 is changed.
// A NaN on one side counts as a change. Texts are compared exactly, so "abc" and "ABC" differ even
// though packing would store both alike.
TEST_F(ParamValueTest, ChangeDetection) {
    EXPECT_FALSE(ValueChanged(kUpper, Float(1.0f), Float(1.0f)));
    EXPECT_FALSE(ValueChanged(kUpper, Float(1.0f), Float(1.0000005f)));
    EXPECT_TRUE(ValueChanged(kUpper, Float(1.0f), Float(1.01f)));
    EXPECT_TRUE(ValueChanged(kUpper, Float(5.0f), Float(std::numeric_limits<float>::quiet_NaN())))
        << "a device reporting NaN is overwritten";
    EXPECT_TRUE(ValueChanged(kYear, Number(2024), Number(2025)));
    EXPECT_FALSE(ValueChanged(kTag, Text("ABC"), Text("ABC")));
    EXPECT_TRUE(ValueChanged(kTag, Text("abc"), Text("ABC")));
}

// StagingBytes gives the row's stored bytes. Numbers come least significant byte first in len
// bytes, floats as their IEEE bytes. Tag text is packed, so "abc" yields the same bytes as "ABC".
TEST_F(ParamValueTest, StagingBytesAsTheStoreHoldsThem) {
    const auto staged = [&](const ParamBinding& binding, const ParamValue& value) {
        const StoreBytes bytes = StagingBytes(binding, value, codec);
        return std::vector<std::uint8_t>(bytes.span().begin(), bytes.span().end());
    };
    EXPECT_EQ(staged(kYear, Number(2024)), (std::vector<std::uint8_t>{0xE8, 0x07}));
    EXPECT_EQ(staged(kAssembly, Number(0x030201)), (std::vector<std::uint8_t>{0x01, 0x02, 0x03}));
    EXPECT_EQ(staged(kUpper, Float(100.0f)), (std::vector<std::uint8_t>{0x00, 0x00, 0xC8, 0x42}));
    std::vector<std::uint8_t> tag(6);
    sim::packAscii("ABC", tag.data(), tag.size());
    EXPECT_EQ(staged(kTag, Text("abc")), tag);

    // A text is padded with zero bytes and never ends in half a character.
    const std::vector<std::uint8_t> longTag = staged(kLongTag, Text(std::string(31, 'L') + "温"));
    ASSERT_EQ(longTag.size(), 32u);
    EXPECT_EQ(longTag[30], 'L');
    EXPECT_EQ(longTag[31], 0);
    // The second GBK byte of 温 is C2, which shows the staged text is GBK, not UTF-8.
    EXPECT_EQ(StagingBytes(kLongTag, Text("温"), codec)[1], 0xC2);
    EXPECT_TRUE(StagingBytes(ParamTable[kParamRowCount], Number(1), codec).empty());
}

// The message joins the row's caption, the typed text in quotes and a phrase for each problem. A
// row without a caption falls back to its varName, as D_PVUNIT shows.
TEST_F(ParamValueTest, RefusedValueNamesTheField) {
    EXPECT_EQ(RefusedValueText(ParamTable[7], "300", ValueProblem::OutOfRange),
              "日：输入的值“300”超出范围，未写入");
    EXPECT_EQ(RefusedValueText(kYear, "2023", ValueProblem::NoSuchDate),
              "年：输入的值“2023”使日期不存在，未写入");
    EXPECT_EQ(RefusedValueText(kPvUnitLabel, "x", ValueProblem::NotInList),
              "D_PVUNIT：输入的值“x”不在列表中，未写入")
        << "a row without a caption is named by its variable";
}

// StoreToBlock writes into the row's field of the hart block. The assembly number keeps only its
// three low bytes, so 0x12345678 is stored as 0x345678.
TEST_F(ParamValueTest, StorageFieldsHoldValuesAndTexts) {
    StorageBlocks blocks;
    StoreToBlock(kAssembly, Number(0x12345678), blocks, codec);
    EXPECT_EQ(blocks.hart.readUnsigned(hart_offset::kAssemblyNumber, 4), 0x345678u)
        << "len bytes only";
    StoreToBlock(kUpper, Float(12.5f), blocks, codec);
    EXPECT_EQ(blocks.hart.readFloat(hart_offset::kPvUpper), 12.5f);

    // The tag area is first filled with 0xFF. Reading back "TAG-LONG" then proves the store cut
    // the text at eight characters and wrote the zero after it.
    blocks.hart.writeUnsigned(hart_offset::kTag, 8, 0xFFFFFFFFFFFFFFFF);
    blocks.hart.writeUnsigned(hart_offset::kTag + 8, 1, 0xFF);
    StoreToBlock(kTag, Text("TAG-LONGER-THAN-8"), blocks, codec);
    EXPECT_EQ(blocks.hart.readText(hart_offset::kTag, 16), "TAG-LONG") << "cut and zero-ended";
    StoreToBlock(kLongTag, Text(std::string(31, 'L') + "温"), blocks, codec);
    EXPECT_EQ(blocks.hart.readText(hart_offset::kLongTag, 40), std::string(31, 'L'));

    // kSv has no storage field: storing does nothing, and reading returns an empty optional.
    StoreToBlock(kSv, Float(1.0f), blocks, codec);  // no field: nothing happens
    EXPECT_FALSE(ValueFromBlock(kSv, blocks, codec).has_value());

    // TakeFromBlock is called twice on purpose. Reading leaves the block as it was, so the second
    // call gives the same text.
    ASSERT_TRUE(TakeFromBlock(kLongTag, blocks, codec).has_value());
    EXPECT_EQ(TakeFromBlock(kLongTag, blocks, codec)->text, std::string(31, 'L'));
    EXPECT_EQ(TakeFromBlock(kUpper, blocks, codec)->asFloat(), 12.5f);

    // A field without its zero byte (a damaged file) ends at the field's size.
    blocks.hart.writeUnsigned(hart_offset::kTag, 8, 0x4141414141414141);
    blocks.hart.writeUnsigned(hart_offset::kTag + 8, 8, 0x4242424242424242);
    EXPECT_EQ(ValueFromBlock(kTag, blocks, codec)->text, "AAAAAAAA");
}

// Revision, manufacturer and code all come from the same block. At revision 6 the stored 0xA1 is
// expanded with the manufacturer and shown as DEVICE_TYPE_GATEWAY, while the manufacturer itself
// reads back unchanged.
TEST_F(ParamValueTest, StoredDeviceTypeIsShownExpanded) {
    StorageBlocks blocks;
    blocks.hart.writeUnsigned(hart_offset::kHartRevision, 1, 6);
    blocks.hart.writeUnsigned(hart_offset::kManufacturer, 2, MANUFACTURER_ID_MAKER);
    blocks.hart.writeUnsigned(hart_offset::kDeviceType, 2, 0xA1);
    EXPECT_EQ(ValueFromBlock(kDeviceType, blocks, codec)->value, DEVICE_TYPE_GATEWAY);
    EXPECT_EQ(ValueFromBlock(kManufacturer, blocks, codec)->value, MANUFACTURER_ID_MAKER);
}

// StorageAddress turns a row's field into a pointer inside this StorageBlocks, and
// FindBindingByAddress maps it back to the row's index. A null pointer, an address in another
// instance, or a field past the block (offset 400) gives null or -1.
TEST_F(ParamValueTest, FollowUpAddressesLeadBackToTheirRow) {
    StorageBlocks blocks;
    for (std::size_t row :
         {std::size_t{19}, std::size_t{20}, std::size_t{21}, std::size_t{56}, std::size_t{96}}) {
        const void* address = StorageAddress(blocks, ParamTable[row].storage);
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(FindBindingByAddress(blocks, address), static_cast<std::int32_t>(row));
    }
    EXPECT_EQ(StorageAddress(blocks, kSv.storage), nullptr);
    EXPECT_EQ(FindBindingByAddress(blocks, nullptr), -1);
    StorageBlocks other;
    EXPECT_EQ(FindBindingByAddress(blocks, StorageAddress(other, kUpper.storage)), -1);
    const StorageField outside{BlockId::Hart, 400, 1};
    EXPECT_EQ(StorageAddress(blocks, outside), nullptr);
}

}  // namespace
}  // namespace kvx
