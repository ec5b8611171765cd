/*
 * Checks the fixed parameter table and the code around it: the row count, the end row at index
 * 103, names, groups, commands, flags, enumeration tables, parameter indices, storage fields
 * against the file layout, the reverse lookup FindBindingByStorage, the per-row ParamTableState
 * and the labels. Most tests compare whole sets of row indices, built by RowsWhere and Range, so a
 * missing row and an extra row both fail. DvRow turns a device variable and a position in its
 * eight-row block into a row index. Only the ParamTableState test writes anything, and it writes
 * only to its own local instance.
 */
#include "model/param_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/enum_tables.h"

namespace kvx {
namespace {

// Scans ParamRows in order and collects the index of each row the predicate accepts. The result is
// a sorted set, so comparing it with an expected set checks exact membership. The parameter is a
// plain function pointer, so the tests pass only captureless lambdas, which convert to it.
std::set<std::size_t> RowsWhere(bool (*predicate)(const ParamBinding&)) {
    std::set<std::size_t> rows;
    for (std::size_t i = 0; i < ParamRows().size(); ++i) {
        if (predicate(ParamRows()[i])) {
            rows.insert(i);
        }
    }
    return rows;
}

// Both ends are included, so Range(0, 18) holds 19 indices. If first is greater than last, the set
// is empty.
std::set<std::size_t> Range(std::size_t first, std::size_t last) {
    std::set<std::size_t> rows;
    for (std::size_t i = first; i <= last; ++i) {
        rows.insert(i);
    }
    return rows;
}

// Rows 0 to 54, which are groups 0, 1, 2 and 9, come before the device-variable blocks, and each
// block has eight rows. For example, DvRow(3, 1) = 55 + 24 + 1 = 80, and DvRow(5, 7) = 102 is the
// last row.
std::size_t DvRow(std::size_t n, std::size_t rowInBlock) {
    return 55 + 8 * n + rowInBlock;
}

TEST(ParamTable, HasExactly103RowsAndTheEndRow) {
    EXPECT_EQ(ParamRows().size(), 103u);
    // Equal data pointers mean the span starts at the start of ParamTable and leaves out only the
    // sentinel. That is why ParamTable[103] lies just past the span.
    EXPECT_EQ(ParamRows().data(), ParamTable.data());

    const ParamBinding& end = ParamTable[103];
    EXPECT_EQ(end.type, kTypeEndRow);
    EXPECT_EQ(end.varName, "   ");
    EXPECT_EQ(end.ctrlId, 0u);
    EXPECT_EQ(end.group, 0);
    EXPECT_FALSE(end.storage.present());
    EXPECT_EQ(end.len, 1);
    EXPECT_EQ(end.readCmd, 0);
    EXPECT_EQ(end.writeCmd, 0);
    EXPECT_TRUE(end.readCmdName.empty());
    EXPECT_TRUE(end.writeCmdName.empty());
    EXPECT_EQ(end.paramIndex, -1);
    EXPECT_EQ(end.enumTable, 255u);
    EXPECT_EQ(end.unitClassSource, -1);
    EXPECT_FALSE(end.fastRefresh || end.keyParam || end.readOnly);
    // The end-row type may appear only in the sentinel, never inside the span.
    for (const ParamBinding& row : ParamRows()) {
        EXPECT_NE(row.type, kTypeEndRow);
    }
}

TEST(ParamTable, VariableNamesInTableOrder) {
    // These are the 55 fixed rows. D_PVUNIT appears four times on purpose, at rows 19, 24, 25 and
    // 36.
    std::vector<std::string> expected = {
        "D_POLL_ADDR",
        "D_MESSAGE",
        "D_DES_PKD",
        "D_LONG_TAG",
        "D_TAG_PKD",
        "D_YEAR",
        "D_MONTH",
        "D_DAY",
        "D_ASSEM_NUM",
        "D_PV_ALRM_SEL",
        "D_WRITE_PROTECT",
        "D_MAN_CODE",
        "D_DEV_CODE",
        "D_DEV_ID_S",
        "D_LONG_ADDR",
        "D_HART_REV",
        "D_DEV_REV",
        "D_HW_REV",
        "D_SW_REV",
        "D_PVUNIT",
        "D_PV_UPPER",
        "D_PV_LOWER",
        "D_PV_DAMPING",
        "D_PV_TRANS_FUNC",
        "D_PVUNIT",
        "D_PVUNIT",
        "D_PV_CODE",
        "D_SV_CODE",
        "D_TV_CODE",
        "D_QV_CODE",
        "D_PV_PERCENT",
        "D_ANALOG",
        "D_PV",
        "D_SV",
        "D_TV",
        "D_QV",
        "D_PVUNIT",
        "D_SVUNIT",
        "D_TVUNIT",
        "D_QVUNIT",
        "D_OP_MODE",
        "MODBUS_ADDR",
        "D_BAUDRATE",
        "D_PARITY",
        "D_STOP_BITS",
        "D_FLOAT_FORMAT",
        "D_PV_SOURCE",
        "D_PV_REMOTE_OP",
        "D_PV_R_REG_U",
        "D_PV_R_REG_L",
        "D_STATUS_REG",
        "D_STATUS_BITS",
        "D_STATUS_CMD",
        "D_VALID_DVNUM",
        "D_DV_CMD",
    };
    // Appends the blocks in device-variable order, eight names each. For n = 0, D_CLASS0 to
    // D_SCALING0 fill rows 55 to 62.
    for (int n = 0; n < kDeviceVariableCount; ++n) {
        for (const char* stem : {"D_CLASS", "D_UNIT", "D_SUR", "D_SUL", "D_MIN_SPAN",
                                 "D_DEFAULT_UNIT", "D_DV_ADDR", "D_SCALING"}) {
            expected.push_back(stem + std::to_string(n));
        }
    }
    // ASSERT stops the test before the loop indexes past either sequence. The sizes match only if
    // 55 + 8 × kDeviceVariableCount equals the 103 rows.
    ASSERT_EQ(expected.size(), ParamRows().size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ParamRows()[i].varName, expected[i]) << "row " << i;
        // Engine variable names are at most 19 characters.
        EXPECT_LE(ParamRows()[i].varName.size(), 19u) << "row " << i;
    }
}

// Rows 0 to 54 use only groups 0, 1, 2 and 9. Device variable n is group 10 + n. For example, n =
// 2 covers rows 71 to 78 in group 12.
TEST(ParamTable, Groups) {
    EXPECT_EQ(RowsWhere([](const ParamBinding& b) { return b.group == 0; }), Range(0, 18));
    EXPECT_EQ(RowsWhere([](const ParamBinding& b) { return b.group == 1; }), Range(19, 29));
    EXPECT_EQ(RowsWhere([](const ParamBinding& b) { return b.group == 2; }), Range(30, 39));
    EXPECT_EQ(RowsWhere([](const ParamBinding& b) { return b.group == 9; }), Range(40, 54));
    for (std::size_t n = 0; n < 6; ++n) {
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(ParamRows()[DvRow(n, k)].group, static_cast<std::int32_t>(10 + n));
        }
    }
}

// The six blocks of eight rows follow one template, n being the device variable.
TEST(ParamTable, DeviceVariableBlocksFollowTheTemplate) {
    // One entry describes position k in every block. The storage offset is offset0 + stride × n.
    // The paramIndex is index0 + indexStride × n, or -1 when index0 is negative. classFromN means
    // unitClassSource equals n.
    struct Template {
        const char* stem;
        std::uint32_t ctrlId;
        CtrlKind kind;
        std::uint32_t type;
        std::int32_t len;
        BlockId block;
        std::size_t offset0;
        std::size_t stride;
        std::int32_t readCmd;
        std::int32_t writeCmd;
        const char* readName;   // "@" stands for "ReadParamGroup1" followed by n
        const char* writeName;  // "@" stands for "Cmd53_" followed by n
        std::int32_t index0;    // -1: none
        std::int32_t indexStride;
        std::uint32_t enumTable;
        bool classFromN;
        bool keyParam;
    };
    // Worked example: D_SUR for n = 5 expects offset 12 + 12 × 5 = 72 and index 100 + 3 × 5 = 115.
    // D_SUL, D_MIN_SPAN and D_SUR share stride 12 and interleave at offsets 12, 16 and 20.
    const Template rows[8] = {
        {"D_CLASS", 1040, CtrlKind::List, 4, 1, BlockId::Gateway, 85, 4, 9, 130, "",
         "WriteParamEnum1", 9, 1, 19, false, true},
        {"D_UNIT", 1041, CtrlKind::List, 4, 1, BlockId::Hart, 169, 1, 9, 53, "", "@", -1, 0, 5,
         true, false},
        {"D_SUR", 1044, CtrlKind::Edit, 3, 4, BlockId::Gateway, 12, 12, 129, 130, "@",
         "WriteParamFloat", 100, 3, 255, false, false},
        {"D_SUL", 1045, CtrlKind::Edit, 3, 4, BlockId::Gateway, 16, 12, -2, 130, "ReadParamFloat",
         "WriteParamFloat", 101, 3, 255, false, false},
        {"D_MIN_SPAN", 1046, CtrlKind::Edit, 3, 4, BlockId::Gateway, 20, 12, -2, 130,
         "ReadParamFloat", "WriteParamFloat", 102, 3, 255, false, false},
        {"D_DEFAULT_UNIT", 1047, CtrlKind::List, 4, 1, BlockId::Gateway, 108, 1, -2, 130,
         "ReadParamEnum1", "WriteParamEnum1", 15, 1, 5, true, false},
        {"D_DV_ADDR", 1051, CtrlKind::Edit, 2, 2, BlockId::Gateway, 120, 2, -2, 130,
         "ReadParamUint2", "WriteParamUint2", 58, 1, 255, false, false},
        {"D_SCALING", 1052, CtrlKind::Edit, 3, 4, BlockId::Gateway, 134, 4, -2, 130,
         "ReadParamFloat", "WriteParamFloat", 118, 1, 255, false, false},
    };
    for (std::size_t n = 0; n < 6; ++n) {
        for (std::size_t k = 0; k < 8; ++k) {
            const Template& t = rows[k];
            const ParamBinding& b = ParamRows()[DvRow(n, k)];
            // Every failure inside the loop reports which device variable and which block position
            // failed.
            SCOPED_TRACE(testing::Message() << "device variable " << n << " row " << k);
            const std::string digit = std::to_string(n);
            EXPECT_EQ(b.varName, t.stem + digit);
            EXPECT_EQ(b.ctrlId, t.ctrlId);
            EXPECT_EQ(b.ctrlKind, t.kind);
            EXPECT_EQ(b.type, t.type);
            EXPECT_EQ(b.len, t.len);
            EXPECT_EQ(b.storage.block, t.block);
            EXPECT_EQ(b.storage.offset, t.offset0 + t.stride * n);
            EXPECT_EQ(b.readCmd, t.readCmd);
            EXPECT_EQ(b.writeCmd, t.writeCmd);
            // The "@" expansion appends the digit, so for n = 3 the read name is
            // "ReadParamGroup13", which matches the block's group 13. Row 57, D_SUR0, gives
            // "ReadParamGroup10" in the spot checks below.
            EXPECT_EQ(b.readCmdName, std::string(t.readName) == "@" ? "ReadParamGroup1" + digit
                                                                    : std::string(t.readName));
            // For D_UNIT the write name follows n. Row 96 = DvRow(5, 1) therefore expects
            // "Cmd53_5", as the spot checks also require.
            EXPECT_EQ(b.writeCmdName, std::string(t.writeName) == "@" ? "Cmd53_" + digit
                                                                      : std::string(t.writeName));
            EXPECT_EQ(b.paramIndex,
                      t.index0 < 0 ? -1 : t.index0 + t.indexStride * static_cast<int>(n));
            EXPECT_EQ(b.enumTable, t.enumTable);
            EXPECT_EQ(b.unitClassSource, t.classFromN ? static_cast<int>(n) : -1);
            EXPECT_EQ(b.keyParam, t.keyParam);
            EXPECT_FALSE(b.fastRefresh);
            EXPECT_FALSE(b.readOnly);
        }
    }
}

// These rows take their value from storage filled by an earlier read, not from a command of their
// own. Rows 21, 41, 42, 48 and 53 also appear below with readCmd -2. In each device block,
// positions 3 to 7 are D_SUL to D_SCALING; D_SUR at position 2 sends 129 itself.
TEST(ParamTable, RowsWithoutAReadCommandOfTheirOwn) {
    std::set<std::size_t> expected = {21, 27, 28, 29, 31, 33, 34, 35, 36, 37, 38, 39};
    for (std::size_t row = 41; row <= 54; ++row) {
        expected.insert(row);
    }
    for (std::size_t n = 0; n < 6; ++n) {
        for (std::size_t k = 3; k < 8; ++k) {
            expected.insert(DvRow(n, k));
        }
    }
    EXPECT_EQ(RowsWhere([](const ParamBinding& b) { return b.readCmd == kReadFromStore; }),
              expected);
    // Each of them follows, in its group, a row that does send a command.
    for (std::size_t row : expected) {
        // Only rows before this one in the same group count, and only when their readCmd is
        // positive. A readCmd of 0, as on row 0, does not count. For example, row 21 is covered by
        // row 19 (readCmd 1), and row 41 by row 40 (readCmd 129).
        bool fetchedEarlier = false;
        for (std::size_t i = 0; i < row; ++i) {
            const ParamBinding& earlier = ParamRows()[i];
            fetchedEarlier |= earlier.group == ParamRows()[row].group && earlier.readCmd > 0;
        }
        EXPECT_TRUE(fetchedEarlier) << "row " << row;
    }
}

// Spot checks. Rows with numbered commands carry empty command names. Rows 40 and later use
// commands 129 and 130 and name the group read or typed write, along with a parameter index.
TEST(ParamTable, CommandsOfTellingRows) {
    struct Case {
        std::size_t row;
        std::int32_t readCmd;
        std::int32_t writeCmd;
        const char* readName;
        const char* writeName;
        std::int32_t paramIndex;
    };
    const Case cases[] = {
        {0, 0, 6, "", "", -1},
        {1, 12, 17, "", "", -1},
        {2, 13, 18, "", "", -1},
        {3, 20, 22, "", "", -1},
        {8, 16, 19, "", "", -1},
        {9, 15, 100, "", "", -1},
        {19, 1, 44, "", "", -1},
        {20, 15, 35, "", "", -1},
        {21, -2, 35, "", "", -1},
        {22, 15, 34, "", "", -1},
        {23, 15, 47, "", "", -1},
        {24, 1, 255, "", "", -1},
        {26, 50, 51, "", "", -1},
        {30, 2, 0, "", "", -1},
        {32, 3, 0, "", "", -1},
        {40, 129, 130, "ReadParamGroup9", "WriteParamEnum1", 3},
        {41, -2, 130, "ReadParamUint1", "WriteParamUint1", 80},
        {42, -2, 130, "ReadParamEnum1", "WriteParamEnum1", 0},
        {48, -2, 130, "ReadParamUint2", "WriteParamUint2", 41},
        {53, -2, 130, "ReadParamEnum1", "WriteParamEnum1", 81},
        {57, 129, 130, "ReadParamGroup10", "WriteParamFloat", 100},
        {96, 9, 53, "", "Cmd53_5", -1},
    };
    for (const Case& c : cases) {
        const ParamBinding& b = ParamRows()[c.row];
        SCOPED_TRACE(testing::Message() << "row " << c.row << " " << b.varName);
        EXPECT_EQ(b.readCmd, c.readCmd);
        EXPECT_EQ(b.writeCmd, c.writeCmd);
        EXPECT_EQ(b.readCmdName, c.readName);
        EXPECT_EQ(b.writeCmdName, c.writeName);
        EXPECT_EQ(b.paramIndex, c.paramIndex);
    }
}

// Rows 30 to 39 are both read-only and fast-refreshed. Key parameters are row 26 and each
// D_CLASSn, that is rows 55, 63, 71, 79, 87 and 95.
TEST(ParamTable, Flags) {
    std::set<std::size_t> readOnly = Range(10, 18);
    // merge moves the elements out of the temporary sets. Elements already present would simply
    // stay behind in the source.
    readOnly.merge(std::set<std::size_t>{23, 24, 25});
    readOnly.merge(Range(30, 39));
    EXPECT_EQ(RowsWhere([](const ParamBinding& b) { return b.readOnly; }), readOnly);
    EXPECT_EQ(RowsWhere([](const ParamBinding& b) { return b.fastRefresh; }), Range(30, 39));
    std::set<std::size_t> key = {26};
    for (std::size_t n = 0; n < 6; ++n) {
        key.insert(DvRow(n, 0));
    }
    EXPECT_EQ(RowsWhere([](const ParamBinding& b) { return b.keyParam; }), key);
}

// A variable name and a control id may each be shared by several rows. Control 1048 is shared by
// three rows in three different groups.
TEST(ParamTable, SharedVariablesAndControls) {
    EXPECT_EQ(RowsWhere([](const ParamBinding& b) { return b.varName == "D_PVUNIT"; }),
              (std::set<std::size_t>{19, 24, 25, 36}));
    EXPECT_EQ(RowsWhere([](const ParamBinding& b) { return b.ctrlId == 1048; }),
              (std::set<std::size_t>{9, 19, 54}));
    EXPECT_EQ(ParamRows()[9].group, 0);
    EXPECT_EQ(ParamRows()[19].group, 1);
    EXPECT_EQ(ParamRows()[54].group, 9);
    // Display-only labels have no storage of their own.
    for (std::size_t row : {24u, 25u, 36u, 37u, 38u, 39u}) {
        EXPECT_EQ(ParamRows()[row].ctrlKind, CtrlKind::Label);
        EXPECT_FALSE(ParamRows()[row].storage.present());
    }
}

// An enumeration row must name a table that FindEnumTable resolves, and every other row must carry
// kNoEnumTable. Any row that takes its unit class from elsewhere must use the unit table. With the
// template above, this means the 5 given for D_UNIT and D_DEFAULT_UNIT must equal ENUM_UNIT.
TEST(ParamTable, EnumerationsOnlyOnEnumerationRows) {
    for (std::size_t i = 0; i < ParamRows().size(); ++i) {
        const ParamBinding& b = ParamRows()[i];
        if (b.type == kTypeEnum) {
            EXPECT_NE(FindEnumTable(static_cast<std::int32_t>(b.enumTable)), nullptr) << i;
        } else {
            EXPECT_EQ(b.enumTable, kNoEnumTable) << i;
        }
        if (b.unitClassSource != kNoClassSource) {
            EXPECT_EQ(b.enumTable, static_cast<std::uint32_t>(ENUM_UNIT)) << i;
        }
    }
    EXPECT_EQ(ParamRows()[19].unitClassSource, kClassSourcePv);
}

// Indexed rows travel through the temporary variables "D_INT1_TMP",
// "D_INT2_TMP", "D_FLOAT_TMP" and "D_ENUM_TMP" (1 byte).
TEST(ParamTable, IndexedRowsFitTheTemporaryVariables) {
    // Only rows with a paramIndex are checked. The index must fit one byte, at most 255. The value
    // must fit a temporary variable: unsigned values of 1 or 2 bytes, floats of 4 bytes, and
    // anything else only as a 1-byte enumeration.
    for (std::size_t i = 0; i < ParamRows().size(); ++i) {
        const ParamBinding& b = ParamRows()[i];
        if (b.paramIndex < 0) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "row " << i);
        EXPECT_LE(b.paramIndex, 255);
        if (b.type == kTypeUnsigned) {
            EXPECT_TRUE(b.len == 1 || b.len == 2);
        } else if (b.type == kTypeFloat) {
            EXPECT_EQ(b.len, 4);
        } else {
            EXPECT_EQ(b.type, kTypeEnum);
            EXPECT_EQ(b.len, 1);
        }
    }
}

// "ReadParamGroup9" asks for the indices 3, 80, 0, 1, ... and its reply fills
// these fifteen variables, in this order; the rows carry the same indices.
TEST(ParamTable, GatewaySettingsIndicesMatchTheGroupRead) {
    // Entry i matches row 40 + i, since the names test fixes that row order. Each entry gives the
    // index, type and length expected for that variable.
    struct Setting {
        const char* varName;
        std::int32_t index;
        std::uint32_t type;
        std::int32_t len;
    };
    const Setting settings[15] = {
        {"D_OP_MODE", 3, 4, 1},     {"MODBUS_ADDR", 80, 2, 1},   {"D_BAUDRATE", 0, 4, 1},
        {"D_PARITY", 1, 4, 1},      {"D_STOP_BITS", 2, 4, 1},    {"D_FLOAT_FORMAT", 5, 4, 1},
        {"D_PV_SOURCE", 4, 4, 1},   {"D_PV_REMOTE_OP", 6, 4, 1}, {"D_PV_R_REG_U", 41, 2, 2},
        {"D_PV_R_REG_L", 40, 2, 2}, {"D_STATUS_REG", 42, 2, 2},  {"D_STATUS_BITS", 21, 4, 1},
        {"D_STATUS_CMD", 8, 4, 1},  {"D_VALID_DVNUM", 81, 4, 1}, {"D_DV_CMD", 7, 4, 1},
    };
    for (const Setting& s : settings) {
        std::size_t found = 0;
        for (const ParamBinding& b : ParamRows()) {
            if (b.varName != s.varName) {
                continue;
            }
            ++found;
            EXPECT_EQ(b.group, kGroupGatewaySettings) << s.varName;
            EXPECT_EQ(b.paramIndex, s.index) << s.varName;
            EXPECT_EQ(b.type, s.type) << s.varName;
            EXPECT_EQ(b.len, s.len) << s.varName;
        }
        // A count of exactly one rejects both a missing name and a duplicate name.
        EXPECT_EQ(found, 1u) << s.varName;
    }
}

// Expected location of one variable's bytes: the block, the starting offset and the byte count.
struct FieldCase {
    const char* varName;
    BlockId block;
    std::size_t offset;
    std::size_t size;
};

// Where the configuration file expects each value.
const FieldCase kFields[] = {
    {"D_TAG_PKD", BlockId::Hart, hart_offset::kTag, 9},
    {"D_LONG_TAG", BlockId::Hart, hart_offset::kLongTag, 33},
    {"D_DES_PKD", BlockId::Hart, hart_offset::kDescriptor, 17},
    {"D_DAY", BlockId::Hart, hart_offset::kDay, 1},
    {"D_MONTH", BlockId::Hart, hart_offset::kMonth, 1},
    {"D_YEAR", BlockId::Hart, hart_offset::kYear, 2},
    {"D_MESSAGE", BlockId::Hart, hart_offset::kMessage, 33},
    {"D_ASSEM_NUM", BlockId::Hart, hart_offset::kAssemblyNumber, 3},
    {"D_PV_TRANS_FUNC", BlockId::Hart, hart_offset::kPvTransferFunction, 1},
    {"D_PV_ALRM_SEL", BlockId::Hart, hart_offset::kPvAlarmSelect, 1},
    {"D_UNIT0", BlockId::Hart, hart_offset::Unit(0), 1},
    {"D_UNIT5", BlockId::Hart, hart_offset::Unit(5), 1},
    {"D_PV_DAMPING", BlockId::Hart, hart_offset::kPvDamping, 4},
    {"D_PV_LOWER", BlockId::Hart, hart_offset::kPvLower, 4},
    {"D_PV_UPPER", BlockId::Hart, hart_offset::kPvUpper, 4},
    {"D_PV_CODE", BlockId::Hart, hart_offset::kPvCode, 1},
    {"D_SV_CODE", BlockId::Hart, hart_offset::kSvCode, 1},
    {"D_TV_CODE", BlockId::Hart, hart_offset::kTvCode, 1},
    {"D_QV_CODE", BlockId::Hart, hart_offset::kQvCode, 1},
    {"D_WRITE_PROTECT", BlockId::Hart, hart_offset::kWriteProtect, 1},
    {"D_MAN_CODE", BlockId::Hart, hart_offset::kManufacturer, 2},
    {"D_DEV_CODE", BlockId::Hart, hart_offset::kDeviceType, 2},
    {"D_HART_REV", BlockId::Hart, hart_offset::kHartRevision, 1},
    {"D_DEV_REV", BlockId::Hart, hart_offset::kDeviceRevision, 1},
    {"D_SW_REV", BlockId::Hart, hart_offset::kSoftwareRevision, 1},
    {"D_HW_REV", BlockId::Hart, hart_offset::kHardwareRevision, 1},
    {"D_LONG_ADDR", BlockId::Hart, hart_offset::kLongAddress, 21},
    {"D_DEV_ID_S", BlockId::Hart, hart_offset::kDeviceId, 21},
    {"D_BAUDRATE", BlockId::Gateway, gateway_offset::kBaudrate, 1},
    {"D_PARITY", BlockId::Gateway, gateway_offset::kParity, 1},
    {"D_STOP_BITS", BlockId::Gateway, gateway_offset::kStopBits, 1},
    {"MODBUS_ADDR", BlockId::Gateway, gateway_offset::kModbusAddress, 1},
    {"D_OP_MODE", BlockId::Gateway, gateway_offset::kOpMode, 1},
    {"D_PV_SOURCE", BlockId::Gateway, gateway_offset::kPvSource, 1},
    {"D_FLOAT_FORMAT", BlockId::Gateway, gateway_offset::kFloatFormat, 1},
    {"D_PV_REMOTE_OP", BlockId::Gateway, gateway_offset::kPvRemoteOp, 1},
    {"D_DV_CMD", BlockId::Gateway, gateway_offset::kDvCmd, 1},
    {"D_STATUS_CMD", BlockId::Gateway, gateway_offset::kStatusCmd, 1},
    {"D_STATUS_BITS", BlockId::Gateway, gateway_offset::kStatusBits, 1},
    {"D_VALID_DVNUM", BlockId::Gateway, gateway_offset::kValidDvNum, 1},
    {"D_SUR5", BlockId::Gateway, gateway_offset::Sur(5), 4},
    {"D_SUL5", BlockId::Gateway, gateway_offset::Sul(5), 4},
    {"D_MIN_SPAN5", BlockId::Gateway, gateway_offset::MinSpan(5), 4},
    {"D_CLASS5", BlockId::Gateway, gateway_offset::Class(5), 1},
    {"D_DEFAULT_UNIT5", BlockId::Gateway, gateway_offset::DefaultUnit(5), 1},
    {"D_PV_R_REG_L", BlockId::Gateway, gateway_offset::kPvRegisterLower, 2},
    {"D_PV_R_REG_U", BlockId::Gateway, gateway_offset::kPvRegisterUpper, 2},
    {"D_DV_ADDR5", BlockId::Gateway, gateway_offset::DvAddress(5), 2},
    {"D_STATUS_REG", BlockId::Gateway, gateway_offset::kStatusRegister, 2},
    {"D_SCALING5", BlockId::Gateway, gateway_offset::Scaling(5), 4},
    {"D_PVUNIT", BlockId::Gateway, gateway_offset::kPvUnit, 1},
    {"D_PV_PERCENT", BlockId::Process, process_offset::kPercentOfRange, 4},
    {"D_ANALOG", BlockId::Process, process_offset::kLoopCurrent, 4},
};

// Takes the first row with that name that has storage, so storage-less label rows such as the
// extra D_PVUNIT rows are skipped.
TEST(ParamTable, StorageFieldsMatchTheFileLayout) {
    for (const FieldCase& c : kFields) {
        const ParamBinding* found = nullptr;
        for (const ParamBinding& b : ParamRows()) {
            if (b.varName == c.varName && b.storage.present()) {
                found = &b;
                break;
            }
        }
        ASSERT_NE(found, nullptr) << c.varName;
        EXPECT_EQ(found->storage.block, c.block) << c.varName;
        EXPECT_EQ(found->storage.offset, c.offset) << c.varName;
        EXPECT_EQ(found->storage.size, c.size) << c.varName;
    }
}

// Returns 0 for BlockId::None. A field claiming that block therefore cannot pass the bounds check
// unless it is empty.
std::size_t BlockSize(BlockId block) {
    switch (block) {
        case BlockId::Hart:
            return HartBlock::kSize;
        case BlockId::Gateway:
            return GatewayBlock::kSize;
        case BlockId::Process:
            return ProcessBlock::kSize;
        case BlockId::None:
            break;
    }
    return 0;
}

// For each present field, the test checks three things: the size follows from the type and length,
// the field ends within its block, and bytesOf yields exactly that many bytes. It then compares
// the field against every later row in the same block.
TEST(ParamTable, StorageFieldsLieInsideTheirBlocksAndNeverOverlap) {
    const std::span<const ParamBinding> rows = ParamRows();
    StorageBlocks blocks;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const StorageField& f = rows[i].storage;
        if (!f.present()) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].varName);
        EXPECT_EQ(f.size, StorageSizeOf(rows[i].type, rows[i].len));
        EXPECT_LE(f.offset + f.size, BlockSize(f.block));
        EXPECT_EQ(blocks.bytesOf(f).size(), f.size);
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const StorageField& g = rows[j].storage;
            if (g.block != f.block) {
                continue;
            }
            // Fields are half-open ranges [offset, offset + size). Fields at 12 and 16, each 4
            // bytes, touch but do not overlap, because 12 + 4 <= 16.
            const bool apart = f.offset + f.size <= g.offset || g.offset + g.size <= f.offset;
            EXPECT_TRUE(apart) << "overlaps row " << j << " " << rows[j].varName;
        }
    }
    // The completion bytes and the actuator byte belong to no row.
    for (const ParamBinding& b : rows) {
        const StorageField& f = b.storage;
        // True when the row's half-open range in that block contains the given byte.
        const auto covers = [&](BlockId block, std::size_t offset) {
            return f.block == block && f.offset <= offset && offset < f.offset + f.size;
        };
        EXPECT_FALSE(covers(BlockId::Hart, hart_offset::kBlockComplete));
        EXPECT_FALSE(covers(BlockId::Gateway, gateway_offset::kBlockComplete));
        EXPECT_FALSE(covers(BlockId::Gateway, gateway_offset::kActuatorSupport));
    }
}

// The lookup matches on block and starting offset and returns the row index, or -1 when nothing
// matches. Unit(3) resolves to DvRow(3, 1) = 80.
TEST(ParamTable, FindBindingByStorage) {
    EXPECT_EQ(FindBindingByStorage({BlockId::Gateway, gateway_offset::kPvUnit, 1}), 19);
    EXPECT_EQ(FindBindingByStorage({BlockId::Hart, hart_offset::kPvUpper, 4}), 20);
    EXPECT_EQ(FindBindingByStorage({BlockId::Hart, hart_offset::kPvLower, 4}), 21);
    EXPECT_EQ(
        FindBindingByStorage({BlockId::Hart, static_cast<std::uint16_t>(hart_offset::Unit(3)), 1}),
        static_cast<std::int32_t>(DvRow(3, 1)));
    EXPECT_EQ(FindBindingByStorage({BlockId::Process, process_offset::kLoopCurrent, 4}), 31);
    // Only the first byte counts, not the size; a byte inside a field is no match.
    EXPECT_EQ(FindBindingByStorage({BlockId::Hart, hart_offset::kPvUpper, 0}), 20);
    EXPECT_EQ(FindBindingByStorage({BlockId::Hart, hart_offset::kPvUpper + 1, 4}), -1);
    // A default-constructed field and the None block find nothing.
    EXPECT_EQ(FindBindingByStorage({}), -1);
    EXPECT_EQ(FindBindingByStorage({BlockId::None, 0, 1}), -1);
}

// A fresh state is zeroed. Writes to one row leave other rows untouched, and reset clears
// everything again.
TEST(ParamTable, StateStartsEmptyAndKeepsValuesPerRow) {
    ParamTableState state;
    EXPECT_EQ(state[19].current.value, 0u);
    EXPECT_TRUE(state[1].current.text.empty());
    EXPECT_EQ(state[32].lastReadTick, 0u);

    // setFloat stores the bit pattern, not a converted integer. 4.5 is 1.125 × 2², so the sign bit
    // is 0, the exponent is 2 + 127 = 129 and the fraction is .125, which gives 0x40900000.
    state[20].current.setFloat(4.5f);
    state[1].current.text = "消息";
    state[32].lastReadTick = 1234;
    EXPECT_FLOAT_EQ(state[20].current.asFloat(), 4.5f);
    EXPECT_EQ(state[20].current.value, 0x40900000u);  // the float's bits, nothing above them
    EXPECT_EQ(state[1].current.text, "消息");
    EXPECT_EQ(state[2].current.text, "");

    // Past the table: the end row's entry, never memory outside.
    state[1000].current.value = 7;
    // Index 1000 is clamped to kParamRowCount, so the value written through state[1000] is read
    // back there.
    EXPECT_EQ(state[kParamRowCount].current.value, 7u);

    state.reset();
    EXPECT_EQ(state[20].current.value, 0u);
    EXPECT_TRUE(state[1].current.text.empty());
    EXPECT_EQ(state[32].lastReadTick, 0u);
}

// Read-only rows may have an empty label, but every writable row needs one. The spot checks look
// at row 1 (D_MESSAGE), row 42 (D_BAUDRATE) and row 78, which is DvRow(2, 7), D_SCALING2.
TEST(ParamTable, LabelsForEveryWritableRow) {
    for (std::size_t i = 0; i < ParamRows().size(); ++i) {
        const ParamBinding& b = ParamRows()[i];
        if (!b.readOnly) {
            EXPECT_FALSE(b.label.empty()) << "row " << i << " " << b.varName;
        }
    }
    EXPECT_EQ(ParamRows()[1].label, "消息");
    EXPECT_EQ(ParamRows()[42].label, "波特率");
    EXPECT_EQ(ParamRows()[DvRow(2, 7)].label, "缩放因子");
}

}  // namespace
}  // namespace kvx
