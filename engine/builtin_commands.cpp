/*
 * Holds the built-in HART command layouts as constant tables with scrambled item names: the main
 * table of universal and common-practice commands, ended by a row numbered 255, and three
 * alternative layouts for older revisions. Each command keeps fixed arrays of 20 request and 50
 * response items, and slots past the listed items keep the default item. The main table is not in
 * number order (44 comes before 40, 109 before 100), so a reader has to scan it. A write command
 * and its matching read use the same variable names, so both move the same stored value.
 */
#include "engine/builtin_commands.h"

namespace kvx {
namespace {

// Fields in the order the HART commands define them; device parameters use
// the names the rest of the tool binds to (2 unsigned, 3 float, 4 code,
// 5 date, 6 bytes, 7 packed ASCII; then the length in bytes).
constexpr std::array<BuiltinCommand, 30> kMainTable = {{
    {0,
     {},
     {{Item("D_EXPANSION", 2, 1), Item("D_DEV_CODE", 2, 2), Item("D_REQ_PREAMBLES", 2, 1),
       Item("D_HART_REV", 2, 1), Item("D_DEV_REV", 2, 1), Item("D_SW_REV", 2, 1),
       Item("D_HW_REV", 2, 1), Item("D_DEV_FLAGS", 2, 1), Item("D_DEV_ID", 2, 3),
       Item("D_RSP_PREAMBLES", 2, 1), Item("D_MAX_DEV_VARS", 2, 1), Item("D_CFG_CHANGE_CNT", 2, 2),
       Item("D_EXT_DEV_STATUS", 2, 1), Item("D_MAN_CODE", 2, 2), Item("D_DISTRIBUTOR", 2, 2),
       Item("D_DEV_PROFILE", 2, 1)}}},
    {1, {}, {{Item("D_PVUNIT", 4, 1), Item("D_PV", 3, 4)}}},
    {2, {}, {{Item("D_ANALOG", 3, 4), Item("D_PV_PERCENT", 3, 4)}}},
    {3,
     {},
     {{Item("D_ANALOG", 3, 4), Item("D_PVUNIT", 4, 1), Item("D_PV", 3, 4), Item("D_SVUNIT", 4, 1),
       Item("D_SV", 3, 4), Item("D_TVUNIT", 4, 1), Item("D_TV", 3, 4), Item("D_QVUNIT", 4, 1),
       Item("D_QV", 3, 4)}}},
    {6,
     {{Item("D_POLL_ADDR", 2, 1), Item("D_LOOP_CUR_MODE", 2, 1)}},
     {{Item("D_POLL_ADDR", 2, 1), Item("D_LOOP_CUR_MODE", 2, 1)}}},
    {7, {}, {{Item("D_POLL_ADDR", 2, 1), Item("D_LOOP_CUR_MODE", 4, 1)}}},
    {12, {}, {{Item("D_MESSAGE", 6, 24)}}},
    {13, {}, {{Item("D_TAG_PKD", 7, 6), Item("D_DES_PKD", 7, 12), Item("D_DAT", 5, 3)}}},
    {14,
     {},
     {{Item("D_SENSOR_SN", 2, 3), Item("D_SENSOR_UNIT", 4, 1), Item("D_SENSOR_UPPER", 3, 4),
       Item("D_SENSOR_LOWER", 3, 4), Item("D_SENSOR_MIN_SPAN", 3, 4)}}},
    {15,
     {},
     {{Item("D_PV_ALRM_SEL", 4, 1), Item("D_PV_TRANS_FUNC", 4, 1), Item("D_PVUNIT", 4, 1),
       Item("D_PV_UPPER", 3, 4), Item("D_PV_LOWER", 3, 4), Item("D_PV_DAMPING", 3, 4),
       Item("D_WRITE_PROTECT", 4, 1), Item("D_PV_DISTRIBUTOR", 2, 1), Item("D_AO_FLAGS", 2, 1)}}},
    {16, {}, {{Item("D_ASSEM_NUM", 2, 3)}}},
    {17, {{Item("D_MESSAGE", 6, 24)}}, {{Item("D_MESSAGE", 6, 24)}}},
    {18,
     {{Item("D_TAG_PKD", 7, 6), Item("D_DES_PKD", 7, 12), Item("D_DAT", 5, 3)}},
     {{Item("D_TAG_PKD", 7, 6), Item("D_DES_PKD", 7, 12), Item("D_DAT", 5, 3)}}},
    {19, {{Item("D_ASSEM_NUM", 2, 3)}}, {{Item("D_ASSEM_NUM", 2, 3)}}},
    {20, {}, {{Item("D_LONG_TAG", 6, 32)}}},
    {22, {{Item("D_LONG_TAG", 6, 32)}}, {{Item("D_LONG_TAG", 6, 32)}}},
    {34, {{Item("D_PV_DAMPING", 3, 4)}}, {{Item("D_PV_DAMPING", 3, 4)}}},
    {35,
     {{Item("D_PVUNIT", 4, 1), Item("D_PV_UPPER", 3, 4), Item("D_PV_LOWER", 3, 4)}},
     {{Item("D_PVUNIT", 4, 1), Item("D_PV_UPPER", 3, 4), Item("D_PV_LOWER", 3, 4)}}},
    {42, {}, {}},
    {44, {{Item("D_PVUNIT", 4, 1)}}, {{Item("D_PVUNIT", 4, 1)}}},
    {40, {{Item("D_AO_LOOP", 3, 4)}}, {{Item("D_AO_LOOP", 3, 4)}}},
    {45, {{Item("D_AO_LOOP", 3, 4)}}, {{Item("D_AO_LOOP", 3, 4)}}},
    {46, {{Item("D_AO_LOOP", 3, 4)}}, {{Item("D_AO_LOOP", 3, 4)}}},
    {47, {{Item("D_PV_TRANS_FUNC", 4, 1)}}, {{Item("D_PV_TRANS_FUNC", 4, 1)}}},
    {50,
     {},
     {{Item("D_PV_CODE", 4, 1), Item("D_SV_CODE", 4, 1), Item("D_TV_CODE", 4, 1),
       Item("D_QV_CODE", 4, 1)}}},
    {51,
     {{Item("D_PV_CODE", 4, 1), Item("D_SV_CODE", 4, 1), Item("D_TV_CODE", 4, 1),
       Item("D_QV_CODE", 4, 1)}},
     {{Item("D_PV_CODE", 4, 1), Item("D_SV_CODE", 4, 1), Item("D_TV_CODE", 4, 1),
       Item("D_QV_CODE", 4, 1)}}},
    {109,
     {{Item("D_BURST_CTRL", 2, 1), Item("D_BURST_MSG", 2, 1)}},
     {{Item("D_BURST_CTRL", 2, 1), Item("D_BURST_MSG", 2, 1)}}},
    {100, {{Item("D_PV_ALRM_SEL", 4, 1)}}, {{Item("D_PV_ALRM_SEL", 4, 1)}}},
    {254, {{Item("D_VENDOR_DATA", 6, 24)}}, {{Item("D_VENDOR_DATA", 6, 24)}}},
    {kBuiltinTableEnd, {}, {}},
}};

// Each item names the variable of the same meaning in the main table, since
// only the main table's items get variables at first use.
constexpr std::array<BuiltinCommand, kRevisionVariantCount> kVariants = {{
    {0,
     {},
     {{Item("D_EXPANSION", 2, 1), Item("D_MAN_CODE", 2, 1), Item("D_DEV_CODE", 2, 1),
       Item("D_REQ_PREAMBLES", 2, 1), Item("D_HART_REV", 2, 1), Item("D_DEV_REV", 2, 1),
       Item("D_SW_REV", 2, 1), Item("D_HW_REV", 2, 1), Item("D_DEV_FLAGS", 2, 1),
       Item("D_DEV_ID", 2, 3), Item("D_RSP_PREAMBLES", 2, 1), Item("D_MAX_DEV_VARS", 2, 1),
       Item("D_CFG_CHANGE_CNT", 2, 2), Item("D_EXT_DEV_STATUS", 2, 1)}}},
    {0,
     {},
     {{Item("D_EXPANSION", 2, 1), Item("D_MAN_CODE", 2, 1), Item("D_DEV_CODE", 2, 1),
       Item("D_REQ_PREAMBLES", 2, 1), Item("D_HART_REV", 2, 1), Item("D_DEV_REV", 2, 1),
       Item("D_SW_REV", 2, 1), Item("D_HW_REV", 2, 1), Item("D_DEV_FLAGS", 2, 1),
       Item("D_DEV_ID", 2, 3)}}},
    {6, {{Item("D_POLL_ADDR", 2, 1)}}, {{Item("D_POLL_ADDR", 2, 1)}}},
}};

}  // namespace

// The span includes the 255 row, 30 rows in all, so a reader stops at that number. Worked lengths:
// the main command 0 reply adds up to 22 bytes, while the two identity variants add up to 17 and
// 12, matching the enum's notes.
std::span<const BuiltinCommand> MainBuiltinTable() {
    return kMainTable;
}

// Indexes the array by the enumerator's value, so the enum's order must match the row order:
// IdentityRev6 is row 0, IdentityRev5 row 1 and PollAddressRev5 row 2. Both identity variants
// carry D_MAN_CODE as one byte in second place, where the main table has it as two bytes further
// on.
const BuiltinCommand& VariantCommand(RevisionVariant variant) {
    return kVariants[static_cast<std::size_t>(variant)];
}

}  // namespace kvx
