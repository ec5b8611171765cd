#include "engine/builtin_commands.h"

namespace kvx {
namespace {

// Field names follow the HART command specifications; device parameters use
// the names the rest of the tool binds to (2 unsigned, 3 float, 4 code,
// 5 date, 6 bytes, 7 packed ASCII; then the length in bytes).
constexpr std::array<BuiltinCommand, 30> kMainTable = {{
    {0,
     {},
     {{It("D_EXPANSION", 2, 1), It("D_DEV_CODE", 2, 2), It("D_REQ_PREAMBLES", 2, 1),
       It("D_HART_REV", 2, 1), It("D_DEV_REV", 2, 1), It("D_SW_REV", 2, 1), It("D_HW_REV", 2, 1),
       It("D_DEV_FLAGS", 2, 1), It("D_DEV_ID", 2, 3), It("D_RSP_PREAMBLES", 2, 1),
       It("D_MAX_DEV_VARS", 2, 1), It("D_CFG_CHANGE_CNT", 2, 2), It("D_EXT_DEV_STATUS", 2, 1),
       It("D_MAN_CODE", 2, 2), It("D_DISTRIBUTOR", 2, 2), It("D_DEV_PROFILE", 2, 1)}}},
    {1, {}, {{It("D_PVUNIT", 4, 1), It("D_PV", 3, 4)}}},
    {2, {}, {{It("D_ANALOG", 3, 4), It("D_PV_PERCENT", 3, 4)}}},
    {3,
     {},
     {{It("D_ANALOG", 3, 4), It("D_PVUNIT", 4, 1), It("D_PV", 3, 4), It("D_SVUNIT", 4, 1),
       It("D_SV", 3, 4), It("D_TVUNIT", 4, 1), It("D_TV", 3, 4), It("D_QVUNIT", 4, 1),
       It("D_QV", 3, 4)}}},
    {6,
     {{It("D_POLL_ADDR", 2, 1), It("D_LOOP_CUR_MODE", 2, 1)}},
     {{It("D_POLL_ADDR", 2, 1), It("D_LOOP_CUR_MODE", 2, 1)}}},
    {7, {}, {{It("D_POLL_ADDR", 2, 1), It("D_LOOP_CUR_MODE", 4, 1)}}},
    {12, {}, {{It("D_MESSAGE", 6, 24)}}},
    {13, {}, {{It("D_TAG_PKD", 7, 6), It("D_DES_PKD", 7, 12), It("D_DAT", 5, 3)}}},
    {14,
     {},
     {{It("D_SENSOR_SN", 2, 3), It("D_SENSOR_UNIT", 4, 1), It("D_SENSOR_UPPER", 3, 4),
       It("D_SENSOR_LOWER", 3, 4), It("D_SENSOR_MIN_SPAN", 3, 4)}}},
    {15,
     {},
     {{It("D_PV_ALRM_SEL", 4, 1), It("D_PV_TRANS_FUNC", 4, 1), It("D_PVUNIT", 4, 1),
       It("D_PV_UPPER", 3, 4), It("D_PV_LOWER", 3, 4), It("D_PV_DAMPING", 3, 4),
       It("D_WRITE_PROTECT", 4, 1), It("D_PV_DISTRIBUTOR", 2, 1), It("D_AO_FLAGS", 2, 1)}}},
    {16, {}, {{It("D_ASSEM_NUM", 2, 3)}}},
    {17, {{It("D_MESSAGE", 6, 24)}}, {{It("D_MESSAGE", 6, 24)}}},
    {18,
     {{It("D_TAG_PKD", 7, 6), It("D_DES_PKD", 7, 12), It("D_DAT", 5, 3)}},
     {{It("D_TAG_PKD", 7, 6), It("D_DES_PKD", 7, 12), It("D_DAT", 5, 3)}}},
    {19, {{It("D_ASSEM_NUM", 2, 3)}}, {{It("D_ASSEM_NUM", 2, 3)}}},
    {20, {}, {{It("D_LONG_TAG", 6, 32)}}},
    {22, {{It("D_LONG_TAG", 6, 32)}}, {{It("D_LONG_TAG", 6, 32)}}},
    {34, {{It("D_PV_DAMPING", 3, 4)}}, {{It("D_PV_DAMPING", 3, 4)}}},
    {35,
     {{It("D_PVUNIT", 4, 1), It("D_PV_UPPER", 3, 4), It("D_PV_LOWER", 3, 4)}},
     {{It("D_PVUNIT", 4, 1), It("D_PV_UPPER", 3, 4), It("D_PV_LOWER", 3, 4)}}},
    {42, {}, {}},
    {44, {{It("D_PVUNIT", 4, 1)}}, {{It("D_PVUNIT", 4, 1)}}},
    {40, {{It("D_AO_LOOP", 3, 4)}}, {{It("D_AO_LOOP", 3, 4)}}},
    {45, {{It("D_AO_LOOP", 3, 4)}}, {{It("D_AO_LOOP", 3, 4)}}},
    {46, {{It("D_AO_LOOP", 3, 4)}}, {{It("D_AO_LOOP", 3, 4)}}},
    {47, {{It("D_PV_TRANS_FUNC", 4, 1)}}, {{It("D_PV_TRANS_FUNC", 4, 1)}}},
    {50,
     {},
     {{It("D_PV_CODE", 4, 1), It("D_SV_CODE", 4, 1), It("D_TV_CODE", 4, 1),
       It("D_QV_CODE", 4, 1)}}},
    {51,
     {{It("D_PV_CODE", 4, 1), It("D_SV_CODE", 4, 1), It("D_TV_CODE", 4, 1), It("D_QV_CODE", 4, 1)}},
     {{It("D_PV_CODE", 4, 1), It("D_SV_CODE", 4, 1), It("D_TV_CODE", 4, 1),
       It("D_QV_CODE", 4, 1)}}},
    {109,
     {{It("D_BURST_CTRL", 2, 1), It("D_BURST_MSG", 2, 1)}},
     {{It("D_BURST_CTRL", 2, 1), It("D_BURST_MSG", 2, 1)}}},
    {100, {{It("D_PV_ALRM_SEL", 4, 1)}}, {{It("D_PV_ALRM_SEL", 4, 1)}}},
    {254, {{It("D_VENDOR_DATA", 6, 24)}}, {{It("D_VENDOR_DATA", 6, 24)}}},
    {kBuiltinTableEnd, {}, {}},
}};

// Each item names the variable of the same meaning in the main table, since
// only the main table's items get variables at first use.
constexpr std::array<BuiltinCommand, kRevisionVariantCount> kVariants = {{
    {0,
     {},
     {{It("D_EXPANSION", 2, 1), It("D_MAN_CODE", 2, 1), It("D_DEV_CODE", 2, 1),
       It("D_REQ_PREAMBLES", 2, 1), It("D_HART_REV", 2, 1), It("D_DEV_REV", 2, 1),
       It("D_SW_REV", 2, 1), It("D_HW_REV", 2, 1), It("D_DEV_FLAGS", 2, 1), It("D_DEV_ID", 2, 3),
       It("D_RSP_PREAMBLES", 2, 1), It("D_MAX_DEV_VARS", 2, 1), It("D_CFG_CHANGE_CNT", 2, 2),
       It("D_EXT_DEV_STATUS", 2, 1)}}},
    {0,
     {},
     {{It("D_EXPANSION", 2, 1), It("D_MAN_CODE", 2, 1), It("D_DEV_CODE", 2, 1),
       It("D_REQ_PREAMBLES", 2, 1), It("D_HART_REV", 2, 1), It("D_DEV_REV", 2, 1),
       It("D_SW_REV", 2, 1), It("D_HW_REV", 2, 1), It("D_DEV_FLAGS", 2, 1), It("D_DEV_ID", 2, 3)}}},
    {6, {{It("D_POLL_ADDR", 2, 1)}}, {{It("D_POLL_ADDR", 2, 1)}}},
}};

}  // namespace

std::span<const BuiltinCommand> MainBuiltinTable() {
    return kMainTable;
}

const BuiltinCommand& VariantCommand(RevisionVariant variant) {
    return kVariants[static_cast<std::size_t>(variant)];
}

}  // namespace kvx
