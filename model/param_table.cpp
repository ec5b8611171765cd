/*
 * Holds the constant table of device parameters, built at compile time from one Row call per row,
 * and the lookups over it. Row turns a compact column list and a block-and-offset pair into a
 * ParamBinding, sizing the storage field from the type and length. Every walk takes its rows
 * through ParamRows, which stops before the end row. FindBindingByStorage matches a field to a row
 * by its first byte, and ParamLabel picks the name shown for a row. The table holds no changing
 * state: current values live in ParamTableState, one entry per row in the same order.
 */
#include "model/param_table.h"

#include <algorithm>
#include <utility>

namespace kvx {
namespace {

// A block and a byte offset with no size: Row derives the size from the row's type and length, so
// changing a row's len changes how many bytes after the offset it claims, and nothing here checks
// neighbouring rows for overlap.
struct At {
    BlockId block;
    // Offsets in the table run up to 278 (D_DEV_ID_S in the hart block), well inside 16 bits.
    std::uint16_t offset;
};

// Hart block: the basic settings of group 0, the group 1 rows apart from D_PVUNIT, and each device
// variable's unit, with D_UNITn at offset 169 + n.
constexpr At H(std::uint16_t offset) {
    return {BlockId::Hart, offset};
}
// Gateway block: group 9, the device-variable rows apart from their units, and the PV unit row at
// 182. Per device variable n: D_CLASSn at 85+4n; D_SURn, D_SULn and D_MIN_SPANn at 12+12n, 16+12n
// and 20+12n; D_DEFAULT_UNITn at 108+n; D_DV_ADDRn at 120+2n; D_SCALINGn at 134+4n. For n = 3 that
// gives 97, 48, 52, 56, 111, 126 and 146.
constexpr At G(std::uint16_t offset) {
    return {BlockId::Gateway, offset};
}
// Process block: only D_ANALOG at offset 0 and D_PV_PERCENT at offset 4, each a 4-byte float, so
// the two fields meet end to start.
constexpr At P(std::uint16_t offset) {
    return {BlockId::Process, offset};
}
// No field: Row gives the binding a default StorageField in place of one built from the offset.
// Used for the PV to QV values, the unit labels of groups 1 and 2, and the end row.
constexpr At None{BlockId::None, 0};

constexpr CtrlKind kEdit = CtrlKind::Edit;
constexpr CtrlKind kList = CtrlKind::List;
// Every kLabel row in the table is read-only and has no storage field.
constexpr CtrlKind kLabel = CtrlKind::Label;

// Flags: F fastRefresh, K keyParam, R readOnly.
enum Flags : unsigned { k_ = 0, kF = 1, kK = 2, kR = 4, kFR = kF | kR };

// The arguments follow the table's columns, not ParamBinding's members: varName comes first here
// but after len in the binding, so a new column has to be placed in both this signature and the
// initializer below. flags is a mask of Flags bits, and kFR sets fastRefresh and readOnly
// together. ParamTable is constexpr, so each call is evaluated when the table is compiled.
constexpr ParamBinding Row(std::string_view varName, std::uint32_t ctrlId, std::int32_t group,
                           CtrlKind kind, std::uint32_t type, std::int32_t len, At at,
                           std::int32_t readCmd, std::int32_t writeCmd,
                           std::string_view readCmdName, std::string_view writeCmdName,
                           std::int32_t paramIndex, std::uint32_t enumTable,
                           std::int32_t unitClassSource, unsigned flags, std::string_view label) {
    // The field size comes from StorageSizeOf: a float row of len 4 takes 4 bytes, a type-6 text
    // of len 32 takes 33 with its zero byte, and a type-7 packed text of len 24 takes 24*4/3+1 =
    // 33, of len 6 takes 9.
    const StorageField storage = at.block == BlockId::None
                                     ? StorageField{}
                                     : StorageField{at.block, at.offset, StorageSizeOf(type, len)};
    // Members follow ParamBinding's order. Each flag bit becomes its own bool, so kK on D_PV_CODE
    // and the D_CLASSn rows sets keyParam alone. ctrlId is copied as given and repeats across
    // groups: 1048 is a control in groups 0, 1 and 9, and each of groups 10 to 15 reuses 1040 to
    // 1052. Within one group every ctrlId is distinct, so only group and ctrlId together pick a
    // row.
    return ParamBinding{ctrlId,
                        group,
                        storage,
                        kind,
                        type,
                        len,
                        varName,
                        readCmd,
                        writeCmd,
                        readCmdName,
                        writeCmdName,
                        paramIndex,
                        enumTable,
                        unitClassSource,
                        (flags & kF) != 0,
                        (flags & kK) != 0,
                        (flags & kR) != 0,
                        label};
}

}  // namespace

// clang-format off
constexpr std::array<ParamBinding, kParamTableSize> ParamTable = {
    //        variable            ctrl  grp kind  type len storage  read write read cmd name       write cmd name      index enum class flags label
    /*   0 */ Row("D_POLL_ADDR",     1041,  0, kList,  4,  1, H(95),    0,   6, "",                 "",                 -1,   0,  -1, k_,  "地址"),
    /*   1 */ Row("D_MESSAGE",       1040,  0, kEdit,  7, 24, H(96),   12,  17, "",                 "",                 -1, 255,  -1, k_,  "消息"),
    /*   2 */ Row("D_DES_PKD",       1042,  0, kEdit,  7, 12, H(68),   13,  18, "",                 "",                 -1, 255,  -1, k_,  "描述"),
    /*   3 */ Row("D_LONG_TAG",      1043,  0, kEdit,  6, 32, H(16),   20,  22, "",                 "",                 -1, 255,  -1, k_,  "长位号"),
    /*   4 */ Row("D_TAG_PKD",       1044,  0, kEdit,  7,  6, H(0),    13,  18, "",                 "",                 -1, 255,  -1, k_,  "位号"),
    /*   5 */ Row("D_YEAR",          1045,  0, kEdit,  2,  2, H(92),   13,  18, "",                 "",                 -1, 255,  -1, k_,  "年"),
    /*   6 */ Row("D_MONTH",         1046,  0, kEdit,  2,  1, H(91),   13,  18, "",                 "",                 -1, 255,  -1, k_,  "月"),
    /*   7 */ Row("D_DAY",           1047,  0, kEdit,  2,  1, H(90),   13,  18, "",                 "",                 -1, 255,  -1, k_,  "日"),
    /*   8 */ Row("D_ASSEM_NUM",     1015,  0, kEdit,  2,  3, H(140),  16,  19, "",                 "",                 -1, 255,  -1, k_,  "装配号"),
    /*   9 */ Row("D_PV_ALRM_SEL",   1048,  0, kList,  4,  1, H(168),  15, 100, "",                 "",                 -1,   1,  -1, k_,  "模拟电流报警类型"),
    /*  10 */ Row("D_WRITE_PROTECT", 1049,  0, kList,  4,  1, H(229),  15,   0, "",                 "",                 -1,   2,  -1, kR,  "写保护"),
    /*  11 */ Row("D_MAN_CODE",      1050,  0, kList,  4,  2, H(234),   0,   0, "",                 "",                 -1,   3,  -1, kR,  "制造商"),
    /*  12 */ Row("D_DEV_CODE",      1051,  0, kList,  4,  2, H(236),   0,   0, "",                 "",                 -1,   4,  -1, kR,  "设备型号"),
    /*  13 */ Row("D_DEV_ID_S",      1018,  0, kEdit,  6, 20, H(278),   0,   0, "",                 "",                 -1, 255,  -1, kR,  "设备ID"),
    /*  14 */ Row("D_LONG_ADDR",     1019,  0, kEdit,  6, 20, H(248),   0,   0, "",                 "",                 -1, 255,  -1, kR,  "长地址"),
    /*  15 */ Row("D_HART_REV",      1020,  0, kEdit,  2,  1, H(244),   0,   0, "",                 "",                 -1, 255,  -1, kR,  "HART版本"),
    /*  16 */ Row("D_DEV_REV",       1021,  0, kEdit,  2,  1, H(245),   0,   0, "",                 "",                 -1, 255,  -1, kR,  "设备版本"),
    /*  17 */ Row("D_HW_REV",        1022,  0, kEdit,  2,  1, H(247),   0,   0, "",                 "",                 -1, 255,  -1, kR,  "硬件版本"),
    /*  18 */ Row("D_SW_REV",        1023,  0, kEdit,  2,  1, H(246),   0,   0, "",                 "",                 -1, 255,  -1, kR,  "软件版本"),
    /*  19 */ Row("D_PVUNIT",        1048,  1, kList,  4,  1, G(182),   1,  44, "",                 "",                 -1,   5, 100, k_,  "PV单位"),
    /*  20 */ Row("D_PV_UPPER",      1049,  1, kEdit,  3,  4, H(204),  15,  35, "",                 "",                 -1, 255,  -1, k_,  "量程上限"),
    /*  21 */ Row("D_PV_LOWER",      1050,  1, kEdit,  3,  4, H(200),  -2,  35, "",                 "",                 -1, 255,  -1, k_,  "量程下限"),
    /*  22 */ Row("D_PV_DAMPING",    1051,  1, kEdit,  3,  4, H(196),  15,  34, "",                 "",                 -1, 255,  -1, k_,  "阻尼"),
    /*  23 */ Row("D_PV_TRANS_FUNC", 1012,  1, kList,  4,  1, H(161),  15,  47, "",                 "",                 -1,   6,  -1, kR,  "传输函数"),
    /*  24 */ Row("D_PVUNIT",        1056,  1, kLabel, 4,  1, None,     1, 255, "",                 "",                 -1,   5,  -1, kR,  ""),
    /*  25 */ Row("D_PVUNIT",        1057,  1, kLabel, 4,  1, None,     1, 255, "",                 "",                 -1,   5,  -1, kR,  ""),
    /*  26 */ Row("D_PV_CODE",       1020,  1, kList,  4,  1, H(224),  50,  51, "",                 "",                 -1,   7,  -1, kK,  "主变量"),
    /*  27 */ Row("D_SV_CODE",       1021,  1, kList,  4,  1, H(225),  -2,  51, "",                 "",                 -1,   7,  -1, k_,  "第二变量"),
    /*  28 */ Row("D_TV_CODE",       1022,  1, kList,  4,  1, H(226),  -2,  51, "",                 "",                 -1,   7,  -1, k_,  "第三变量"),
    /*  29 */ Row("D_QV_CODE",       1023,  1, kList,  4,  1, H(227),  -2,  51, "",                 "",                 -1,   7,  -1, k_,  "第四变量"),
    /*  30 */ Row("D_PV_PERCENT",    1011,  2, kEdit,  3,  4, P(4),     2,   0, "",                 "",                 -1, 255,  -1, kFR, "百分比"),
    /*  31 */ Row("D_ANALOG",        1010,  2, kEdit,  3,  4, P(0),    -2,   0, "",                 "",                 -1, 255,  -1, kFR, "环路电流"),
    /*  32 */ Row("D_PV",            1009,  2, kEdit,  3,  4, None,     3,   0, "",                 "",                 -1, 255,  -1, kFR, "第一变量"),
    /*  33 */ Row("D_SV",            1012,  2, kEdit,  3,  4, None,    -2,   0, "",                 "",                 -1, 255,  -1, kFR, "第二变量"),
    /*  34 */ Row("D_TV",            1013,  2, kEdit,  3,  4, None,    -2,   0, "",                 "",                 -1, 255,  -1, kFR, "第三变量"),
    /*  35 */ Row("D_QV",            1014,  2, kEdit,  3,  4, None,    -2,   0, "",                 "",                 -1, 255,  -1, kFR, "第四变量"),
    /*  36 */ Row("D_PVUNIT",        1059,  2, kLabel, 4,  1, None,    -2,   0, "",                 "",                 -1,   5,  -1, kFR, ""),
    /*  37 */ Row("D_SVUNIT",        1063,  2, kLabel, 4,  1, None,    -2,   0, "",                 "",                 -1,   5,  -1, kFR, ""),
    /*  38 */ Row("D_TVUNIT",        1064,  2, kLabel, 4,  1, None,    -2,   0, "",                 "",                 -1,   5,  -1, kFR, ""),
    /*  39 */ Row("D_QVUNIT",        1066,  2, kLabel, 4,  1, None,    -2,   0, "",                 "",                 -1,   5,  -1, kFR, ""),
    /*  40 */ Row("D_OP_MODE",       1008,  9, kList,  4,  1, G(4),   129, 130, "ReadParamGroup9",  "WriteParamEnum1",   3,   8,  -1, k_,  "操作模式"),
    /*  41 */ Row("MODBUS_ADDR",     1028,  9, kEdit,  2,  1, G(3),    -2, 130, "ReadParamUint1",   "WriteParamUint1",  80, 255,  -1, k_,  "地址"),
    /*  42 */ Row("D_BAUDRATE",      1024,  9, kList,  4,  1, G(0),    -2, 130, "ReadParamEnum1",   "WriteParamEnum1",   0,   9,  -1, k_,  "波特率"),
    /*  43 */ Row("D_PARITY",        1025,  9, kList,  4,  1, G(1),    -2, 130, "ReadParamEnum1",   "WriteParamEnum1",   1,  10,  -1, k_,  "校验位"),
    /*  44 */ Row("D_STOP_BITS",     1026,  9, kList,  4,  1, G(2),    -2, 130, "ReadParamEnum1",   "WriteParamEnum1",   2,  11,  -1, k_,  "停止位"),
    /*  45 */ Row("D_FLOAT_FORMAT",  1027,  9, kList,  4,  1, G(6),    -2, 130, "ReadParamEnum1",   "WriteParamEnum1",   5,  12,  -1, k_,  "浮点数格式"),
    /*  46 */ Row("D_PV_SOURCE",     1034,  9, kList,  4,  1, G(5),    -2, 130, "ReadParamEnum1",   "WriteParamEnum1",   4,  13,  -1, k_,  "PV量程来源"),
    /*  47 */ Row("D_PV_REMOTE_OP",  1035,  9, kList,  4,  1, G(7),    -2, 130, "ReadParamEnum1",   "WriteParamEnum1",   6,  14,  -1, k_,  "远程PV量程操作方式"),
    /*  48 */ Row("D_PV_R_REG_U",    1037,  9, kEdit,  2,  2, G(118),  -2, 130, "ReadParamUint2",   "WriteParamUint2",  41, 255,  -1, k_,  "量程上限寄存器地址"),
    /*  49 */ Row("D_PV_R_REG_L",    1038,  9, kEdit,  2,  2, G(116),  -2, 130, "ReadParamUint2",   "WriteParamUint2",  40, 255,  -1, k_,  "量程下限寄存器地址"),
    /*  50 */ Row("D_STATUS_REG",    1030,  9, kEdit,  2,  2, G(132),  -2, 130, "ReadParamUint2",   "WriteParamUint2",  42, 255,  -1, k_,  "寄存器地址"),
    /*  51 */ Row("D_STATUS_BITS",   1029,  9, kList,  4,  1, G(10),   -2, 130, "ReadParamEnum1",   "WriteParamEnum1",  21,  15,  -1, k_,  "Bit模式"),
    /*  52 */ Row("D_STATUS_CMD",    1032,  9, kList,  4,  1, G(9),    -2, 130, "ReadParamEnum1",   "WriteParamEnum1",   8,  16,  -1, k_,  "读取功能代码"),
    /*  53 */ Row("D_VALID_DVNUM",   1042,  9, kList,  4,  1, G(11),   -2, 130, "ReadParamEnum1",   "WriteParamEnum1",  81,  17,  -1, k_,  "有效设备变量数量"),
    /*  54 */ Row("D_DV_CMD",        1048,  9, kList,  4,  1, G(8),    -2, 130, "ReadParamEnum1",   "WriteParamEnum1",   7,  18,  -1, k_,  "读取功能代码"),

    // One block of eight rows per device variable n, group 10 + n.
    /*  55 */ Row("D_CLASS0",        1040, 10, kList,  4,  1, G(85),    9, 130, "",                 "WriteParamEnum1",   9,  19,  -1, kK,  "类型"),
    /*  56 */ Row("D_UNIT0",         1041, 10, kList,  4,  1, H(169),   9,  53, "",                 "Cmd53_0",          -1,   5,   0, k_,  "单位"),
    /*  57 */ Row("D_SUR0",          1044, 10, kEdit,  3,  4, G(12),  129, 130, "ReadParamGroup10", "WriteParamFloat", 100, 255,  -1, k_,  "传感器量程上限"),
    /*  58 */ Row("D_SUL0",          1045, 10, kEdit,  3,  4, G(16),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 101, 255,  -1, k_,  "传感器量程下限"),
    /*  59 */ Row("D_MIN_SPAN0",     1046, 10, kEdit,  3,  4, G(20),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 102, 255,  -1, k_,  "最小跨度"),
    /*  60 */ Row("D_DEFAULT_UNIT0", 1047, 10, kList,  4,  1, G(108),  -2, 130, "ReadParamEnum1",   "WriteParamEnum1",  15,   5,   0, k_,  "默认单位"),
    /*  61 */ Row("D_DV_ADDR0",      1051, 10, kEdit,  2,  2, G(120),  -2, 130, "ReadParamUint2",   "WriteParamUint2",  58, 255,  -1, k_,  "寄存器地址"),
    /*  62 */ Row("D_SCALING0",      1052, 10, kEdit,  3,  4, G(134),  -2, 130, "ReadParamFloat",   "WriteParamFloat", 118, 255,  -1, k_,  "缩放因子"),

    /*  63 */ Row("D_CLASS1",        1040, 11, kList,  4,  1, G(89),    9, 130, "",                 "WriteParamEnum1",  10,  19,  -1, kK,  "类型"),
    /*  64 */ Row("D_UNIT1",         1041, 11, kList,  4,  1, H(170),   9,  53, "",                 "Cmd53_1",          -1,   5,   1, k_,  "单位"),
    /*  65 */ Row("D_SUR1",          1044, 11, kEdit,  3,  4, G(24),  129, 130, "ReadParamGroup11", "WriteParamFloat", 103, 255,  -1, k_,  "传感器量程上限"),
    /*  66 */ Row("D_SUL1",          1045, 11, kEdit,  3,  4, G(28),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 104, 255,  -1, k_,  "传感器量程下限"),
    /*  67 */ Row("D_MIN_SPAN1",     1046, 11, kEdit,  3,  4, G(32),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 105, 255,  -1, k_,  "最小跨度"),
    /*  68 */ Row("D_DEFAULT_UNIT1", 1047, 11, kList,  4,  1, G(109),  -2, 130, "ReadParamEnum1",   "WriteParamEnum1",  16,   5,   1, k_,  "默认单位"),
    /*  69 */ Row("D_DV_ADDR1",      1051, 11, kEdit,  2,  2, G(122),  -2, 130, "ReadParamUint2",   "WriteParamUint2",  59, 255,  -1, k_,  "寄存器地址"),
    /*  70 */ Row("D_SCALING1",      1052, 11, kEdit,  3,  4, G(138),  -2, 130, "ReadParamFloat",   "WriteParamFloat", 119, 255,  -1, k_,  "缩放因子"),

    /*  71 */ Row("D_CLASS2",        1040, 12, kList,  4,  1, G(93),    9, 130, "",                 "WriteParamEnum1",  11,  19,  -1, kK,  "类型"),
    /*  72 */ Row("D_UNIT2",         1041, 12, kList,  4,  1, H(171),   9,  53, "",                 "Cmd53_2",          -1,   5,   2, k_,  "单位"),
    /*  73 */ Row("D_SUR2",          1044, 12, kEdit,  3,  4, G(36),  129, 130, "ReadParamGroup12", "WriteParamFloat", 106, 255,  -1, k_,  "传感器量程上限"),
    /*  74 */ Row("D_SUL2",          1045, 12, kEdit,  3,  4, G(40),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 107, 255,  -1, k_,  "传感器量程下限"),
    /*  75 */ Row("D_MIN_SPAN2",     1046, 12, kEdit,  3,  4, G(44),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 108, 255,  -1, k_,  "最小跨度"),
    /*  76 */ Row("D_DEFAULT_UNIT2", 1047, 12, kList,  4,  1, G(110),  -2, 130, "ReadParamEnum1",   "WriteParamEnum1",  17,   5,   2, k_,  "默认单位"),
    /*  77 */ Row("D_DV_ADDR2",      1051, 12, kEdit,  2,  2, G(124),  -2, 130, "ReadParamUint2",   "WriteParamUint2",  60, 255,  -1, k_,  "寄存器地址"),
    /*  78 */ Row("D_SCALING2",      1052, 12, kEdit,  3,  4, G(142),  -2, 130, "ReadParamFloat",   "WriteParamFloat", 120, 255,  -1, k_,  "缩放因子"),

    /*  79 */ Row("D_CLASS3",        1040, 13, kList,  4,  1, G(97),    9, 130, "",                 "WriteParamEnum1",  12,  19,  -1, kK,  "类型"),
    /*  80 */ Row("D_UNIT3",         1041, 13, kList,  4,  1, H(172),   9,  53, "",                 "Cmd53_3",          -1,   5,   3, k_,  "单位"),
    /*  81 */ Row("D_SUR3",          1044, 13, kEdit,  3,  4, G(48),  129, 130, "ReadParamGroup13", "WriteParamFloat", 109, 255,  -1, k_,  "传感器量程上限"),
    /*  82 */ Row("D_SUL3",          1045, 13, kEdit,  3,  4, G(52),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 110, 255,  -1, k_,  "传感器量程下限"),
    /*  83 */ Row("D_MIN_SPAN3",     1046, 13, kEdit,  3,  4, G(56),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 111, 255,  -1, k_,  "最小跨度"),
    /*  84 */ Row("D_DEFAULT_UNIT3", 1047, 13, kList,  4,  1, G(111),  -2, 130, "ReadParamEnum1",   "WriteParamEnum1",  18,   5,   3, k_,  "默认单位"),
    /*  85 */ Row("D_DV_ADDR3",      1051, 13, kEdit,  2,  2, G(126),  -2, 130, "ReadParamUint2",   "WriteParamUint2",  61, 255,  -1, k_,  "寄存器地址"),
    /*  86 */ Row("D_SCALING3",      1052, 13, kEdit,  3,  4, G(146),  -2, 130, "ReadParamFloat",   "WriteParamFloat", 121, 255,  -1, k_,  "缩放因子"),

    /*  87 */ Row("D_CLASS4",        1040, 14, kList,  4,  1, G(101),   9, 130, "",                 "WriteParamEnum1",  13,  19,  -1, kK,  "类型"),
    /*  88 */ Row("D_UNIT4",         1041, 14, kList,  4,  1, H(173),   9,  53, "",                 "Cmd53_4",          -1,   5,   4, k_,  "单位"),
    /*  89 */ Row("D_SUR4",          1044, 14, kEdit,  3,  4, G(60),  129, 130, "ReadParamGroup14", "WriteParamFloat", 112, 255,  -1, k_,  "传感器量程上限"),
    /*  90 */ Row("D_SUL4",          1045, 14, kEdit,  3,  4, G(64),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 113, 255,  -1, k_,  "传感器量程下限"),
    /*  91 */ Row("D_MIN_SPAN4",     1046, 14, kEdit,  3,  4, G(68),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 114, 255,  -1, k_,  "最小跨度"),
    /*  92 */ Row("D_DEFAULT_UNIT4", 1047, 14, kList,  4,  1, G(112),  -2, 130, "ReadParamEnum1",   "WriteParamEnum1",  19,   5,   4, k_,  "默认单位"),
    /*  93 */ Row("D_DV_ADDR4",      1051, 14, kEdit,  2,  2, G(128),  -2, 130, "ReadParamUint2",   "WriteParamUint2",  62, 255,  -1, k_,  "寄存器地址"),
    /*  94 */ Row("D_SCALING4",      1052, 14, kEdit,  3,  4, G(150),  -2, 130, "ReadParamFloat",   "WriteParamFloat", 122, 255,  -1, k_,  "缩放因子"),

    /*  95 */ Row("D_CLASS5",        1040, 15, kList,  4,  1, G(105),   9, 130, "",                 "WriteParamEnum1",  14,  19,  -1, kK,  "类型"),
    /*  96 */ Row("D_UNIT5",         1041, 15, kList,  4,  1, H(174),   9,  53, "",                 "Cmd53_5",          -1,   5,   5, k_,  "单位"),
    /*  97 */ Row("D_SUR5",          1044, 15, kEdit,  3,  4, G(72),  129, 130, "ReadParamGroup15", "WriteParamFloat", 115, 255,  -1, k_,  "传感器量程上限"),
    /*  98 */ Row("D_SUL5",          1045, 15, kEdit,  3,  4, G(76),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 116, 255,  -1, k_,  "传感器量程下限"),
    /*  99 */ Row("D_MIN_SPAN5",     1046, 15, kEdit,  3,  4, G(80),   -2, 130, "ReadParamFloat",   "WriteParamFloat", 117, 255,  -1, k_,  "最小跨度"),
    /* 100 */ Row("D_DEFAULT_UNIT5", 1047, 15, kList,  4,  1, G(113),  -2, 130, "ReadParamEnum1",   "WriteParamEnum1",  20,   5,   5, k_,  "默认单位"),
    /* 101 */ Row("D_DV_ADDR5",      1051, 15, kEdit,  2,  2, G(130),  -2, 130, "ReadParamUint2",   "WriteParamUint2",  63, 255,  -1, k_,  "寄存器地址"),
    /* 102 */ Row("D_SCALING5",      1052, 15, kEdit,  3,  4, G(154),  -2, 130, "ReadParamFloat",   "WriteParamFloat", 123, 255,  -1, k_,  "缩放因子"),

    // End row: every walk stops here.
    /* 103 */ Row("   ",                0,  0, kEdit,  8,  1, None,     0,   0, "",                 "",                 -1, 255,  -1, k_,  ""),
};
// clang-format on

static_assert(ParamTable[kParamRowCount].type == kTypeEndRow &&
                  std::none_of(ParamTable.begin(), ParamTable.begin() + kParamRowCount,
                               [](const ParamBinding& row) { return row.type == kTypeEndRow; }),
              "the end row follows the last parameter row");

// The 103 rows at indices 0 to 102, without the end row at 103. The static_assert after the table
// keeps type-8 rows out of this span, so a loop over it needs no end-row test. Indices are table
// positions shared by ParamTableState, FindBindingByStorage and FindBindingByAddress.
std::span<const ParamBinding> ParamRows() {
    // Row order matters to reading: a row whose readCmd is -2 follows the row whose reply fills
    // it. D_SV_CODE to D_QV_CODE follow D_PV_CODE (command 50), and D_SULn to D_SCALINGn follow
    // D_SURn (command 129).
    return std::span<const ParamBinding>(ParamTable.data(), kParamRowCount);
}

// The variable name is looked up first: these five rows get a caption that says what they are,
// because their table captions repeat elsewhere. D_POLL_ADDR (group 0) and MODBUS_ADDR (group 9)
// both carry "地址", and D_STATUS_CMD and D_DV_CMD both carry "读取功能代码".
std::string_view ParamLabel(const ParamBinding& binding) {
    // clang-format off
    constexpr std::pair<std::string_view, std::string_view> kNamedLabels[] = {
        {"D_POLL_ADDR",  "轮询地址"},
        {"MODBUS_ADDR",  "Modbus地址"},
        {"D_STATUS_REG", "状态寄存器地址"},
        {"D_STATUS_CMD", "状态读取功能代码"},
        {"D_DV_CMD",     "设备变量读取功能代码"},
    };
    // clang-format on
    for (const auto& [varName, label] : kNamedLabels) {
        // Matching is by whole, exact varName, so the six D_DV_ADDRn rows keep the "寄存器地址" caption
        // they share with D_STATUS_REG's table entry.
        if (binding.varName == varName) {
            return label;
        }
    }
    // Rows with an empty caption, such as the D_PVUNIT label rows and D_SVUNIT, show their
    // variable name; every varName in the table is non-empty, so no row gets an empty label.
    return binding.label.empty() ? binding.varName : binding.label;
}

// Linear scan by start byte only: a field of another size that starts at the same byte of the same
// block still matches, and where two rows start at one byte the lower index wins. An absent field
// returns -1 before any row is compared.
std::int32_t FindBindingByStorage(const StorageField& field) {
    if (!field.present()) {
        return -1;
    }
    // The end row lies outside this span, so it is never returned.
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].storage.sameStart(field)) {
            return static_cast<std::int32_t>(i);
        }
    }
    // Also the result for a present field whose block and offset no row starts at.
    return -1;
}

}  // namespace kvx
