/*
 * Checks the enum tables in both directions, from code to text and from text to code. It also
 * checks each table's row count and unique codes, the hex text shown for unknown codes and for
 * codes outside a unit class, and unit lists filtered by class. The last checks are that the
 * unit-class table agrees with the unit table and the device variable class table. The expected
 * behaviour matches a linear walk of each table: a code gives the text of its first entry, and a
 * text gives the code of its last entry.
 */
#include "model/enum_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

namespace kvx {
namespace {

// One expected pairing, checked both ways. Its code must be the first entry with that code and its
// text the last entry with that text, or the round trip in the test below would fail.
struct Lookup {
    std::int32_t table;
    std::uint32_t code;
    const char* text;
};

// Written with escapes where the exact code point matters.
const Lookup kLookups[] = {
    {ENUM_POLL_ADDR, 0, "0"},
    {ENUM_POLL_ADDR, 15, "15"},
    {ENUM_ALARM_SEL, 1, "输出低电流"},
    {ENUM_WRITE_PROTECT, 1, "写保护"},
    {ENUM_WRITE_PROTECT, 253, "特殊"},
    {ENUM_MANUFACTURER, 0xE6, "Corvane Electronic"},
    {ENUM_DEVICE_TYPE, 0xE6A1, "KVX-2208"},
    {ENUM_DEVICE_TYPE, 0xE6A4, "KVL-8800 Series"},
    {ENUM_UNIT, 32, "\u2103"},
    {ENUM_UNIT, 33, "\u2109"},
    {ENUM_UNIT, 34, "\u00BAR"},
    {ENUM_UNIT, 145, "inH2O (60 \u00BAF)"},
    {ENUM_UNIT, 238, "inH2O (4 \u00BAC)"},
    {ENUM_UNIT, 37, "\u03A9"},
    {ENUM_UNIT, 163, "k\u03A9"},
    {ENUM_UNIT, 146, "\u00B5g/l"},
    {ENUM_UNIT, 155, "\u00B5l/l"},
    {ENUM_UNIT, 126, "ft\u00B7lbf"},
    {ENUM_UNIT, 102, "B\u00BA"},
    {ENUM_UNIT, 105, "%固体/重量"},
    {ENUM_UNIT, 39, "mA"},
    {ENUM_UNIT, 250, "Not Used"},
    {ENUM_UNIT, 251, ""},
    {ENUM_UNIT, 253, "Special"},
    {ENUM_TRANSFER_FUNC, 0, "线性"},
    {ENUM_TRANSFER_FUNC, 10, "等百分比1\uFF1A25"},
    {ENUM_TRANSFER_FUNC, 17, "快开1\uFF1A50"},
    {ENUM_TRANSFER_FUNC, 45, "双曲线\uFF1A形状因子=5.00"},
    {ENUM_TRANSFER_FUNC, 230, "离散（开关）"},
    {ENUM_TRANSFER_FUNC, 253, "特殊"},
    {ENUM_DEVICE_VAR, 5, "设备变量5"},
    {ENUM_OP_MODE, 1, "配置模式"},
    {ENUM_BAUDRATE, 5, "35700"},
    {ENUM_BAUDRATE, 8, "115200"},
    {ENUM_PARITY, 2, "偶校验"},
    {ENUM_STOP_BITS, 2, "2位"},
    {ENUM_FLOAT_FORMAT, 2, "Float 1 0 3 2"},
    {ENUM_PV_SOURCE, 1, "远程"},
    {ENUM_PV_REMOTE_OP, 1, "读写"},
    {ENUM_STATUS_BITS, 0, "禁用"},
    {ENUM_STATUS_BITS, 16, "16位"},
    {ENUM_STATUS_CMD, 2, "2:读离散输入"},
    {ENUM_VALID_DVNUM, 6, "6"},
    {ENUM_DV_CMD, 4, "4:读输入寄存器"},
    {ENUM_DV_CLASS, 84, "电流"},
    {ENUM_DV_CLASS, 111, "其他"},
};

TEST(EnumTables, CodeToTextAndBack) {
    for (const Lookup& c : kLookups) {
        // SCOPED_TRACE tags every failure inside the loop with the table and code being checked.
        SCOPED_TRACE(testing::Message() << "table " << c.table << " code " << c.code);
        EXPECT_EQ(EnumToText(c.code, c.table), c.text);
        // EnumFromText returns a signed code, with -1 when nothing matches, so the unsigned code
        // is cast before comparing.
        EXPECT_EQ(EnumFromText(c.text, c.table), static_cast<std::int32_t>(c.code));
    }
}

TEST(EnumTables, RowCountsAndUniqueCodes) {
    // Indexed by table id, so a row added to or removed from any table must be reflected here. An
    // array of kEnumTableCount elements with twenty initialisers compiles only if the count is at
    // least 20.
    const std::size_t counts[kEnumTableCount] = {16, 2, 6, 1, 4, 169, 40, 6, 2, 9,
                                                 3,  2, 4, 2, 2, 17,  2,  6, 2, 18};
    // Ids are dense from 0: each id below kEnumTableCount must find a table whose own id field
    // equals it.
    for (std::int32_t id = 0; id < kEnumTableCount; ++id) {
        const EnumTable* table = FindEnumTable(id);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->id, id);
        EXPECT_EQ(table->entries.size(), counts[id]) << "table " << id;
        std::set<std::uint32_t> codes;
        for (const EnumEntry& entry : table->entries) {
            // insert returns false in second for a code already seen, which flags a duplicate code
            // within one table.
            EXPECT_TRUE(codes.insert(entry.code).second)
                << "table " << id << " code " << entry.code;
        }
    }
    // The loop requires every id below kEnumTableCount to exist, and this requires 20 not to
    // exist, so together they pin the table count at exactly 20.
    EXPECT_EQ(FindEnumTable(20), nullptr);
    EXPECT_EQ(FindEnumTable(-1), nullptr);
}

// A code, a table and a unit class, where -1 means no class filter.
struct UnknownCase {
    std::uint32_t code;
    std::int32_t table;
    std::int32_t unitClass;
    const char* text;
};

// An unknown code shows as uppercase hex without leading zeros, so 999 becomes 0x3E7. The longer
// form with the class note appears when a known unit class rejects the code, whether or not the
// code is in the table, and whenever the table itself is unknown (20, -1, 255), even with no
// class.
TEST(EnumTables, UnknownCodesShowAsHexWithAndWithoutD) {
    const UnknownCase cases[] = {
        {0, ENUM_STOP_BITS, -1, "未知（0x0）"},
        {999, ENUM_TRANSFER_FUNC, -1, "未知（0x3E7）"},
        {200, ENUM_UNIT, 64, "未知（0xC8，不属于此类型）"},
        {32, ENUM_UNIT, 65, "未知（0x20，不属于此类型）"},
        {32, ENUM_UNIT, -1, "\u2103"},
        {32, ENUM_UNIT, 200, "\u2103"},  // an unknown class restricts nothing
        {300, ENUM_UNIT, -1, "未知（0x12C）"},
        {300, ENUM_UNIT, 64, "未知（0x12C，不属于此类型）"},
        {0xFFFFFFFF, ENUM_UNIT, 111, "未知（0xFFFFFFFF，不属于此类型）"},
        {102, ENUM_UNIT, 73, "未知（0x66，不属于此类型）"},
        {1, 20, -1, "未知（0x1，不属于此类型）"},
        {1, -1, -1, "未知（0x1，不属于此类型）"},
        {0xABCDEF, 255, -1, "未知（0xABCDEF，不属于此类型）"},
        {5, ENUM_BAUDRATE, 64, "35700"},  // the class matters for units only
    };
    for (const UnknownCase& c : cases) {
        // The streamed message identifies the case because this loop has no SCOPED_TRACE.
        EXPECT_EQ(EnumToText(c.code, c.table, c.unitClass), c.text)
            << "code " << c.code << " table " << c.table << " class " << c.unitClass;
    }
}

// Copies the span into a vector so gtest can compare and print whole lists.
std::vector<std::string_view> Texts(std::int32_t table, std::int32_t unitClass) {
    const std::span<const std::string_view> texts = EnumTextList(table, unitClass);
    return {texts.begin(), texts.end()};
}

TEST(EnumTables, UnitListFilteredByClass) {
    // Class 84 admits only "mA", while class 64 admits four units in table order.
    EXPECT_EQ(Texts(ENUM_UNIT, 84), std::vector<std::string_view>{"mA"});
    EXPECT_EQ(Texts(ENUM_UNIT, 64),
              (std::vector<std::string_view>{"\u2103", "\u2109", "\u00BAR", "K"}));

    const std::vector<std::string_view> other = Texts(ENUM_UNIT, 111);
    // Class 111 has 25 units. Its tail is 250, 251 (empty text), one unchecked unit, then 253.
    ASSERT_EQ(other.size(), 25u);
    EXPECT_EQ(other.front(), "Hz");
    EXPECT_EQ(other[other.size() - 4], "Not Used");
    EXPECT_EQ(other[other.size() - 3], "");  // unit 251
    EXPECT_EQ(other.back(), "Special");

    // Class -1 gives all 169 unit rows in table order, and an unknown class such as 200 filters
    // nothing and gives the same list.
    const std::vector<std::string_view> all = Texts(ENUM_UNIT, -1);
    ASSERT_EQ(all.size(), 169u);
    EXPECT_EQ(all.front(), "\u2103");
    EXPECT_EQ(all.back(), "Special");
    EXPECT_EQ(Texts(ENUM_UNIT, 200), all);
}

TEST(EnumTables, EveryClassListsItsUnitsInListOrder) {
    const std::span<const EnumEntry> units = FindEnumTable(ENUM_UNIT)->entries;
    // For every class row, the filtered list must equal a walk of the unit table keeping what
    // IsUnitOfClass accepts, in table order. Its length must match the row's own unit list.
    for (const UnitClassRow& row : UnitClassTable()) {
        std::vector<std::string_view> expected;
        for (const EnumEntry& unit : units) {
            if (IsUnitOfClass(static_cast<std::int32_t>(unit.code), row.classCode)) {
                expected.push_back(unit.text);
            }
        }
        EXPECT_EQ(Texts(ENUM_UNIT, row.classCode), expected) << "class " << int(row.classCode);
        EXPECT_EQ(expected.size(), row.units.size()) << "class " << int(row.classCode);
    }
}

TEST(EnumTables, ClassIgnoredOutsideTheUnitTableAndUnknownTablesListNothing) {
    // The class argument only filters the unit table: the baud rate table lists all 9 rows even
    // with class 84.
    EXPECT_EQ(EnumTextList(ENUM_BAUDRATE, 84).size(), 9u);
    EXPECT_EQ(Texts(ENUM_STOP_BITS, -1), (std::vector<std::string_view>{"1位", "2位"}));
    // Unknown tables list nothing and match no text, including the empty text.
    EXPECT_TRUE(EnumTextList(20, -1).empty());
    EXPECT_TRUE(EnumTextList(-1, -1).empty());
    EXPECT_EQ(EnumFromText("1", 20), -1);
    EXPECT_EQ(EnumFromText("", -1), -1);
}

TEST(EnumTables, DuplicateTextsGiveTheLastCode) {
    // When texts repeat, the last entry wins: the repeated texts resolve to 250 in two tables and
    // to 1 for "1位".
    EXPECT_EQ(EnumFromText("未使用", ENUM_TRANSFER_FUNC), 250);
    EXPECT_EQ(EnumFromText("未使用", ENUM_WRITE_PROTECT), 250);
    // The empty text matches unit 251 in the unit table, but the poll address table has no empty
    // entry, so there it gives -1.
    EXPECT_EQ(EnumFromText("", ENUM_UNIT), 251);
    EXPECT_EQ(EnumFromText("1位", ENUM_STATUS_BITS), 1);
    EXPECT_EQ(EnumFromText("1位", ENUM_STOP_BITS), 1);
    // Texts match exactly: no trimming, no case folding, no class filter.
    EXPECT_EQ(EnumFromText("ma", ENUM_UNIT), -1);
    EXPECT_EQ(EnumFromText("mA ", ENUM_UNIT), -1);
    EXPECT_EQ(EnumFromText("", ENUM_POLL_ADDR), -1);
    // Unit 104 has no class, yet it is found because EnumFromText takes no class filter.
    EXPECT_EQ(EnumFromText("Degrees API", ENUM_UNIT), 104);
}

// Every entry of every table, and codes and texts of none, looked up as a walk
// of the list would find them: a code's first entry, a text's last.
TEST(EnumTables, LookupsAgreeWithAWalkOfTheList) {
    // Rebuilds the expected lookups by hand: ranges::find gives the first entry with a code, and a
    // reverse find_if gives the last entry with a text.
    for (std::int32_t id = 0; id < kEnumTableCount; ++id) {
        const std::span<const EnumEntry> entries = FindEnumTable(id)->entries;
        for (const EnumEntry& entry : entries) {
            SCOPED_TRACE(testing::Message() << "table " << id << " code " << entry.code);
            const auto first = std::ranges::find(entries, entry.code, &EnumEntry::code);
            EXPECT_EQ(EnumToText(entry.code, id), first->text);
            const auto last =
                std::find_if(entries.rbegin(), entries.rend(),
                             [&entry](const EnumEntry& e) { return e.text == entry.text; });
            EXPECT_EQ(EnumFromText(entry.text, id), static_cast<std::int32_t>(last->code));
        }
        // Each probe code is checked only when the table lacks it. rfind at position 0 is a
        // starts-with check for the unknown prefix.
        for (const std::uint32_t code : {255u, 256u, 0x10000u}) {
            if (std::ranges::find(entries, code, &EnumEntry::code) == entries.end()) {
                EXPECT_EQ(EnumToText(code, id).rfind("未知", 0), 0u) << id << " " << code;
            }
        }
        // A text that matches no entry in any table must give -1.
        EXPECT_EQ(EnumFromText("\xff no such text", id), -1);
    }
}

TEST(EnumTables, IsUnitOfClass) {
    struct Case {
        std::int32_t unit;
        std::int32_t unitClass;
        bool expected;
    };
    // Class -1 or an unknown class (200) accepts any code, even 300 or -5 which no unit has. A
    // known class accepts only its own units, so 255 is never accepted while 251 and 253 belong to
    // class 111.
    const Case cases[] = {
        {39, 84, true},   {36, 84, false}, {32, 65, false},  {32, 64, true},   {32, 200, true},
        {300, 64, false}, {300, -1, true}, {102, 73, false}, {253, 111, true}, {255, 111, false},
        {-5, 64, false},  {-5, -1, true},  {251, 111, true}, {0, 64, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUnitOfClass(c.unit, c.unitClass), c.expected)
            << "unit " << c.unit << " class " << c.unitClass;
    }
}

TEST(EnumTables, UnitClassTableAgreesWithTheUnitAndClassTables) {
    const std::span<const UnitClassRow> rows = UnitClassTable();
    // 18 rows, running from class 64 to class 111; the last row holds the 25 units listed above.
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows.front().classCode, 64);
    EXPECT_EQ(rows.back().classCode, 111);
    EXPECT_EQ(rows.back().units.size(), 25u);

    std::set<std::uint32_t> classified;
    for (const UnitClassRow& row : rows) {
        // Every class code must have a real name in the device variable class table, so its text
        // must not start with the unknown prefix.
        EXPECT_NE(EnumToText(row.classCode, ENUM_DV_CLASS).rfind("未知（", 0), 0u)
            << "class " << int{row.classCode};
        for (std::uint8_t unit : row.units) {
            EXPECT_NE(unit, 255);
            // A unit may belong to only one class, and every listed unit must exist in the unit
            // table.
            EXPECT_TRUE(classified.insert(unit).second) << "unit " << int{unit} << " twice";
            EXPECT_NE(EnumToText(unit, ENUM_UNIT).rfind("未知（", 0), 0u) << int{unit};
        }
    }
    // Every unit has a class except 102, 103 and 104.
    std::set<std::uint32_t> unclassified;
    // Collects the unit codes that no row claims, which must be exactly the three unclassified
    // units.
    for (const EnumEntry& entry : FindEnumTable(ENUM_UNIT)->entries) {
        if (classified.count(entry.code) == 0) {
            unclassified.insert(entry.code);
        }
    }
    EXPECT_EQ(unclassified, (std::set<std::uint32_t>{102, 103, 104}));
}

}  // namespace
}  // namespace kvx
