/*
 * Turns each enumerated list's codes into display texts and back, and gives the texts a drop-down
 * offers. The lists sit in kTables, one row per table id. Indexes built from them when compiling
 * give each table's first entry for a one-byte code, its entries sorted by text, and its texts as
 * ready spans; unit texts are also split by device-variable class through kUnitClasses.
 * EnumToText, EnumTextList and EnumFromText check the id with FindEnumTable before any entry
 * lookup, and unit lookups are narrowed by class. The tables and indexes are constant and shared
 * by all callers.
 */
#include "model/enum_tables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace kvx {
namespace {

// The tables are small (169 pairs at most) and stay plain constant arrays in
// list order. Lookups of a one-byte code and of a text go through indexes
// made from them when compiling: showing a whole file looks up every list's
// code, and the text of each to select it.

constexpr EnumEntry kPollAddr[] = {
    {0, "0"}, {1, "1"}, {2, "2"},   {3, "3"},   {4, "4"},   {5, "5"},   {6, "6"},   {7, "7"},
    {8, "8"}, {9, "9"}, {10, "10"}, {11, "11"}, {12, "12"}, {13, "13"}, {14, "14"}, {15, "15"},
};

constexpr EnumEntry kAlarmSel[] = {
    {0, "输出高电流"},
    {1, "输出低电流"},
};

// Codes 250 to 253 sit beside 0 and 1; the lookup index holds them like any other one-byte code.
constexpr EnumEntry kWriteProtect[] = {
    {0, "未写保护"}, {1, "写保护"}, {250, "未使用"}, {251, "没有"}, {252, "未知"}, {253, "特殊"},
};

// A code with no entry here, such as any other manufacturer's, shows through EnumToText as unknown
// with its hex value.
constexpr EnumEntry kManufacturer[] = {
    {MANUFACTURER_ID_MAKER, "Corvane Electronic"},
};

constexpr EnumEntry kDeviceType[] = {
    {DEVICE_TYPE_GATEWAY, "KVX-2208"},
    {DEVICE_TYPE_SIBLING_1, "KVP-5560"},
    {DEVICE_TYPE_SIBLING_2, "KVP-3390"},
    {DEVICE_TYPE_SIBLING_3, "KVL-8800 Series"},
};

// HART engineering unit codes with the tool's own abbreviations ("º" is
// U+00BA, "℃" U+2103, "℉" U+2109, "Ω" U+03A9, "µ" U+00B5, "·" U+00B7).
constexpr EnumEntry kUnit[] = {
    {32, "℃"},
    {33, "℉"},
    {34, "ºR"},
    {35, "K"},
    {1, "inH2O"},
    {2, "inHg"},
    {3, "ftH2O"},
    {4, "mmH2O"},
    {5, "mmHg"},
    {6, "psi"},
    {7, "bar"},
    {8, "mbar"},
    {9, "g/cm2"},
    {10, "kg/cm2"},
    {11, "Pa"},
    {12, "kPa"},
    {13, "Torr"},
    {14, "atm"},
    {145, "inH2O (60 ºF)"},
    {237, "MPa"},
    {238, "inH2O (4 ºC)"},
    {239, "mmH2O (4 ºC)"},
    {15, "ft3/min"},
    {16, "gal/min"},
    {17, "l/min"},
    {18, "gal (UK)/min"},
    {19, "m3/h"},
    {22, "gal/s"},
    {23, "Mgal/d"},
    {24, "l/s"},
    {25, "Ml/d"},
    {26, "ft3/s"},
    {27, "ft3/d"},
    {28, "m3/s"},
    {29, "m3/d"},
    {30, "gal (UK)/h"},
    {31, "gal (UK)/d"},
    {121, "Nm3/h"},
    {122, "Nl/h"},
    {123, "SCF/min"},
    {130, "ft3/h"},
    {131, "m3/min"},
    {132, "bbl/s"},
    {133, "bbl/min"},
    {134, "bbl/h"},
    {135, "bbl/d"},
    {136, "gal/h"},
    {137, "gal (UK)/s"},
    {138, "l/h"},
    {235, "gal/d"},
    {20, "ft/s"},
    {21, "m/s"},
    {114, "in/s"},
    {115, "in/min"},
    {116, "ft/min"},
    {120, "m/h"},
    {40, "gal"},
    {41, "l"},
    {42, "gal (UK)"},
    {43, "m3"},
    {46, "bbl"},
    {110, "bu"},
    {111, "yd3"},
    {112, "ft3"},
    {113, "in3"},
    {124, "bbl (US)"},
    {166, "Nm3"},
    {167, "Nl"},
    {168, "SCF"},
    {236, "hl"},
    {44, "ft"},
    {45, "m"},
    {47, "in"},
    {48, "cm"},
    {49, "mm"},
    {151, "ft-16"},
    {50, "min"},
    {51, "s"},
    {52, "h"},
    {53, "d"},
    {60, "g"},
    {61, "kg"},
    {62, "t"},
    {63, "lb"},
    {64, "ton"},
    {65, "ton (UK)"},
    {125, "oz"},
    {70, "g/s"},
    {71, "g/min"},
    {72, "g/h"},
    {73, "kg/s"},
    {74, "kg/m"},
    {75, "kg/h"},
    {76, "kg/d"},
    {77, "t/min"},
    {78, "t/h"},
    {79, "t/d"},
    {80, "lb/s"},
    {81, "lb/min"},
    {82, "lb/h"},
    {83, "lb/d"},
    {84, "ton/min"},
    {85, "ton/h"},
    {86, "ton/d"},
    {87, "ton (UK)/h"},
    {88, "ton (UK)/d"},
    {90, "SG"},
    {91, "g/cm3"},
    {92, "kg/m3"},
    {93, "lb/gal"},
    {94, "lb/ft3"},
    {95, "g/ml"},
    {96, "kg/l"},
    {97, "g/l"},
    {98, "lb/in3"},
    {99, "ton/yd3"},
    {100, "ºTw"},
    {102, "Bº"},
    {103, "Bº (light)"},
    {104, "Degrees API"},
    {146, "µg/l"},
    {147, "µg/m3"},
    {54, "cSt"},
    {55, "cP"},
    {36, "mV"},
    {58, "V"},
    {39, "mA"},
    {37, "Ω"},
    {163, "kΩ"},
    {69, "J"},
    {89, "DTH"},
    {126, "ft·lbf"},
    {128, "kWh"},
    {162, "Mcal(th)"},
    {164, "MJ"},
    {165, "Btu"},
    {127, "kW"},
    {129, "hp"},
    {140, "Mcal(th)/h"},
    {141, "MJ/h"},
    {142, "Btu/h"},
    {117, "º/s"},
    {118, "rps"},
    {119, "rpm"},
    {38, "Hz"},
    {57, "%"},
    {59, "pH"},
    {101, "ºBx"},
    {105, "%固体/重量"},
    {106, "%固体/体积"},
    {107, "ºBg"},
    {108, "proof/vol"},
    {109, "proof/mass"},
    {139, "ppm"},
    {148, "%一致性"},
    {149, "vol%"},
    {150, "%蒸汽品质"},
    {152, "ft3/lb"},
    {153, "pF"},
    {154, "ml/l"},
    {155, "µl/l"},
    {156, "dB"},
    {160, "ºP"},
    {161, "%LEL"},
    {169, "ppb"},
    {250, "Not Used"},
    {251, ""},
    {252, "Unknown"},
    {253, "Special"},
};

// The colons are the full-width "：".
constexpr EnumEntry kTransferFunc[] = {
    {0, "线性"},
    {1, "平方根"},
    {2, "三次方根"},
    {3, "五次方根"},
    {4, "特殊曲线"},
    {5, "平方"},
    {6, "带截断的平方根"},
    {10, "等百分比1：25"},
    {11, "等百分比1：33"},
    {12, "等百分比1：50"},
    {15, "快开1：25"},
    {16, "快开1：33"},
    {17, "快开1：50"},
    {30, "双曲线：形状因子=0.10"},
    {31, "双曲线：形状因子=0.20"},
    {32, "双曲线：形状因子=0.30"},
    {34, "双曲线：形状因子=0.50"},
    {37, "双曲线：形状因子=0.70"},
    {40, "双曲线：形状因子=1.00"},
    {41, "双曲线：形状因子=1.50"},
    {42, "双曲线：形状因子=2.00"},
    {43, "双曲线：形状因子=3.00"},
    {44, "双曲线：形状因子=4.00"},
    {45, "双曲线：形状因子=5.00"},
    {100, "平底罐"},
    {101, "锥形或金字塔形底储罐"},
    {102, "抛物线形底罐"},
    {103, "球形底罐"},
    {104, "倾斜底罐"},
    {105, "平端圆形罐"},
    {106, "抛物线形端面圆形罐"},
    {107, "球形罐"},
    {230, "离散（开关）"},
    {231, "未使用"},
    {232, "未使用"},
    {233, "未使用"},
    {250, "未使用"},
    {251, "没有"},
    {252, "未知"},
    {253, "特殊"},
};

constexpr EnumEntry kDeviceVar[] = {
    {0, "设备变量0"}, {1, "设备变量1"}, {2, "设备变量2"},
    {3, "设备变量3"}, {4, "设备变量4"}, {5, "设备变量5"},
};

constexpr EnumEntry kOpMode[] = {
    {0, "运行模式"},
    {1, "配置模式"},
};

// The code is the index sent to the gateway, not the rate.
constexpr EnumEntry kBaudrate[] = {
    {0, "1200"},  {1, "2400"},  {2, "4800"},  {3, "9600"},   {4, "19200"},
    {5, "35700"}, {6, "38400"}, {7, "57600"}, {8, "115200"},
};

constexpr EnumEntry kParity[] = {
    {0, "无"},
    {1, "奇校验"},
    {2, "偶校验"},
};

// Codes start at 1, so a stored 0 shows as unknown.
constexpr EnumEntry kStopBits[] = {
    {1, "1位"},
    {2, "2位"},
};

// The digits name the order of the float's bytes in the two registers.
constexpr EnumEntry kFloatFormat[] = {
    {0, "Float 0 1 2 3"},
    {1, "Float 3 2 1 0"},
    {2, "Float 1 0 3 2"},
    {3, "Float 2 3 0 1"},
};

constexpr EnumEntry kPvSource[] = {
    {0, "本地"},
    {1, "远程"},
};

constexpr EnumEntry kPvRemoteOp[] = {
    {0, "只读"},
    {1, "读写"},
};

constexpr EnumEntry kStatusBits[] = {
    {0, "禁用"},  {1, "1位"},   {2, "2位"},   {3, "3位"},   {4, "4位"},   {5, "5位"},
    {6, "6位"},   {7, "7位"},   {8, "8位"},   {9, "9位"},   {10, "10位"}, {11, "11位"},
    {12, "12位"}, {13, "13位"}, {14, "14位"}, {15, "15位"}, {16, "16位"},
};

constexpr EnumEntry kStatusCmd[] = {
    {1, "1:读线圈"},
    {2, "2:读离散输入"},
};

// Runs from 1 to 6, unlike the 0 to 5 codes of kDeviceVar.
constexpr EnumEntry kValidDvNum[] = {
    {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"},
};

constexpr EnumEntry kDvCmd[] = {
    {3, "3:读保持寄存器"},
    {4, "4:读输入寄存器"},
};

// HART device-variable classification codes.
constexpr EnumEntry kDvClass[] = {
    {64, "温度"}, {65, "压力"}, {66, "体积流量"}, {67, "速度"}, {68, "体积"},   {69, "长度"},
    {70, "时间"}, {71, "质量"}, {72, "质量流量"}, {73, "密度"}, {74, "粘度"},   {83, "电压"},
    {84, "电流"}, {85, "电阻"}, {77, "能量"},     {79, "功率"}, {75, "角速度"}, {111, "其他"},
};

// FindEnumTable and every index below reach a row by position, so each row must sit at the
// position equal to its id, and the row count must match kEnumTableCount.
constexpr EnumTable kTables[kEnumTableCount] = {
    {ENUM_POLL_ADDR, kPollAddr},
    {ENUM_ALARM_SEL, kAlarmSel},
    {ENUM_WRITE_PROTECT, kWriteProtect},
    {ENUM_MANUFACTURER, kManufacturer},
    {ENUM_DEVICE_TYPE, kDeviceType},
    {ENUM_UNIT, kUnit},
    {ENUM_TRANSFER_FUNC, kTransferFunc},
    {ENUM_DEVICE_VAR, kDeviceVar},
    {ENUM_OP_MODE, kOpMode},
    {ENUM_BAUDRATE, kBaudrate},
    {ENUM_PARITY, kParity},
    {ENUM_STOP_BITS, kStopBits},
    {ENUM_FLOAT_FORMAT, kFloatFormat},
    {ENUM_PV_SOURCE, kPvSource},
    {ENUM_PV_REMOTE_OP, kPvRemoteOp},
    {ENUM_STATUS_BITS, kStatusBits},
    {ENUM_STATUS_CMD, kStatusCmd},
    {ENUM_VALID_DVNUM, kValidDvNum},
    {ENUM_DV_CMD, kDvCmd},
    {ENUM_DV_CLASS, kDvClass},
};

// Codes of one byte: units, and most codes of the other tables.
constexpr std::size_t kByteCodes = 256;
// Per table, the position of a one-byte code's first entry, or -1.
using CodePositions = std::array<std::int16_t, kByteCodes>;

// For each table, maps each code below 256 to its entry's position, or -1 where the table has
// none; positions fit in int16.
consteval std::array<CodePositions, kEnumTableCount> IndexOfByteCodes() {
    std::array<CodePositions, kEnumTableCount> index{};
    for (std::size_t table = 0; table < index.size(); ++table) {
        index[table].fill(-1);
        const std::span<const EnumEntry> entries = kTables[table].entries;
        // Walks from the last entry to the first, so where a code repeats, the earlier position is
        // written last and wins, matching a lookup in list order.
        for (std::size_t at = entries.size(); at-- > 0;) {
            // Larger codes are left out of the index and are found by a linear scan in
            // FindEntryOfCode.
            if (entries[at].code < kByteCodes) {
                index[table][entries[at].code] = static_cast<std::int16_t>(at);
            }
        }
    }
    return index;
}

constexpr std::array<CodePositions, kEnumTableCount> kByteCodeIndex = IndexOfByteCodes();

// The longest table's length, which sizes every TextOrder.
constexpr std::size_t kMostEntries = [] {
    std::size_t most = 0;
    for (const EnumTable& table : kTables) {
        most = std::max(most, table.entries.size());
    }
    return most;
}();

// Per table, the positions of its entries ordered by text; of equal texts the
// last in list order comes first, as a text listed under several codes gives
// the last of them.
struct TextOrder {
    std::array<std::int16_t, kMostEntries> positions{};
    // How many leading slots of positions are used; the remaining slots stay 0 and are never read.
    std::size_t count = 0;
};

// Sorts each table's positions by text when compiling, giving EnumFromText a sorted range to
// binary-search.
consteval std::array<TextOrder, kEnumTableCount> OrderOfTexts() {
    std::array<TextOrder, kEnumTableCount> orders{};
    for (std::size_t table = 0; table < orders.size(); ++table) {
        const std::span<const EnumEntry> entries = kTables[table].entries;
        TextOrder& order = orders[table];
        order.count = entries.size();
        for (std::size_t at = 0; at < order.count; ++at) {
            order.positions[at] = static_cast<std::int16_t>(at);
        }
        std::sort(order.positions.begin(), order.positions.begin() + order.count,
                  [&entries](std::int16_t a, std::int16_t b) {
                      const std::string_view textA = entries[static_cast<std::size_t>(a)].text;
                      const std::string_view textB = entries[static_cast<std::size_t>(b)].text;
                      // Ties go to the higher position. In kTransferFunc "未使用" is listed under
                      // 231, 232, 233 and 250, so 250's entry sorts first and EnumFromText returns
                      // 250.
                      return textA != textB ? textA < textB : a > b;
                  });
    }
    return orders;
}

constexpr std::array<TextOrder, kEnumTableCount> kTextIndex = OrderOfTexts();

// The table's first entry for the code, in list order.
const EnumEntry* FindEntryOfCode(std::int32_t tableId, std::uint32_t code) {
    // Expects an id already accepted by FindEnumTable; the table is indexed directly.
    const EnumTable& table = kTables[static_cast<std::size_t>(tableId)];
    // A one-byte code costs a single index read; e.g. unit code 32 gives position 0 in kUnit.
    if (code < kByteCodes) {
        const std::int16_t at = kByteCodeIndex[static_cast<std::size_t>(tableId)][code];
        return at < 0 ? nullptr : &table.entries[static_cast<std::size_t>(at)];
    }
    // Codes of 256 and above are absent from the index and are compared entry by entry.
    for (const EnumEntry& entry : table.entries) {
        if (entry.code == code) {
            return &entry;
        }
    }
    return nullptr;
}

// Unit codes allowed per device-variable class. Units 102, 103 and 104 belong
// to no class and appear only in an unfiltered list.
constexpr std::uint8_t kTemperatureUnits[] = {32, 33, 34, 35};
constexpr std::uint8_t kPressureUnits[] = {1,  2,  3,  4,  5,  6,   7,   8,   9,
                                           10, 11, 12, 13, 14, 145, 237, 238, 239};
constexpr std::uint8_t kVolumeFlowUnits[] = {15,  16,  17,  18,  19,  22,  23,  24,  25,  26,
                                             27,  28,  29,  30,  31,  121, 122, 123, 130, 131,
                                             132, 133, 134, 135, 136, 137, 138, 235};
constexpr std::uint8_t kVelocityUnits[] = {20, 21, 114, 115, 116, 120};
constexpr std::uint8_t kVolumeUnits[] = {40,  41,  42,  43,  46,  110, 111,
                                         112, 113, 124, 166, 167, 168, 236};
constexpr std::uint8_t kLengthUnits[] = {44, 45, 47, 48, 49, 151};
constexpr std::uint8_t kTimeUnits[] = {50, 51, 52, 53};
constexpr std::uint8_t kMassUnits[] = {60, 61, 62, 63, 64, 65, 125};
constexpr std::uint8_t kMassFlowUnits[] = {70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
                                           80, 81, 82, 83, 84, 85, 86, 87, 88};
constexpr std::uint8_t kDensityUnits[] = {90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 146, 147};
constexpr std::uint8_t kViscosityUnits[] = {54, 55};
constexpr std::uint8_t kVoltageUnits[] = {36, 58};
constexpr std::uint8_t kCurrentUnits[] = {39};
constexpr std::uint8_t kResistanceUnits[] = {37, 163};
constexpr std::uint8_t kEnergyUnits[] = {69, 89, 126, 128, 162, 164, 165};
constexpr std::uint8_t kPowerUnits[] = {127, 129, 140, 141, 142};
constexpr std::uint8_t kAngularVelocityUnits[] = {117, 118, 119};
constexpr std::uint8_t kOtherUnits[] = {38,  57,  59,  101, 105, 106, 107, 108, 109,
                                        139, 148, 149, 150, 152, 153, 154, 155, 156,
                                        160, 161, 169, 250, 251, 252, 253};

// Class codes match kDvClass. IsUnitOfClass and EnumTextList take the first row with a class code,
// and row order sets the order of the lists in kUnitTextsOfClasses.
constexpr UnitClassRow kUnitClasses[] = {
    {64, kTemperatureUnits},
    {65, kPressureUnits},
    {66, kVolumeFlowUnits},
    {67, kVelocityUnits},
    {68, kVolumeUnits},
    {69, kLengthUnits},
    {70, kTimeUnits},
    {71, kMassUnits},
    {72, kMassFlowUnits},
    {73, kDensityUnits},
    {74, kViscosityUnits},
    {83, kVoltageUnits},
    {84, kCurrentUnits},
    {85, kResistanceUnits},
    {77, kEnergyUnits},
    {79, kPowerUnits},
    {75, kAngularVelocityUnits},
    {111, kOtherUnits},
};

// The texts of several lists one after another, each list a span of them:
// the lists a drop-down shows, made when compiling.
template <std::size_t TextCount, std::size_t ListCount>
struct TextLists {
    std::array<std::string_view, TextCount> texts{};
    // List i runs from starts[i] to starts[i + 1], so there is one more start than there are
    // lists, and the last start is the total count.
    std::array<std::size_t, ListCount + 1> starts{};

    constexpr std::span<const std::string_view> list(std::size_t i) const {
        // E.g. starts {0, 16, 18} makes list(1) the two texts at 16 and 17.
        return std::span(texts).subspan(starts[i], starts[i + 1] - starts[i]);
    }
};

// The unit codes of a class row, as a set by code.
constexpr std::array<bool, kByteCodes> CodesOfRow(const UnitClassRow& row) {
    // Rows hold uint8_t codes, so every code falls inside the 256-slot set.
    std::array<bool, kByteCodes> codes{};
    for (const std::uint8_t unit : row.units) {
        codes[unit] = true;
    }
    return codes;
}

// Codes of 256 and above belong to no row.
constexpr bool IsUnitOfRow(const std::array<bool, kByteCodes>& codes, std::uint32_t code) {
    return code < kByteCodes && codes[code];
}

// Total entries over all tables, which sizes kTableTexts.
constexpr std::size_t kEveryEntry = [] {
    std::size_t count = 0;
    for (const EnumTable& table : kTables) {
        count += table.entries.size();
    }
    return count;
}();

// Counts, row by row, the units of kUnit in that row; a unit listed in two rows would be counted
// twice, once for each list.
constexpr std::size_t kEveryUnitOfAClass = [] {
    std::size_t count = 0;
    for (const UnitClassRow& row : kUnitClasses) {
        const std::array<bool, kByteCodes> codes = CodesOfRow(row);
        for (const EnumEntry& entry : kUnit) {
            count += IsUnitOfRow(codes, entry.code) ? 1 : 0;
        }
    }
    return count;
}();

// Every table's texts in list order, by table id.
constexpr auto kTableTexts = [] {
    // Slot k of starts is table k's first text, which EnumTextList relies on when it indexes by
    // table id.
    TextLists<kEveryEntry, kEnumTableCount> lists;
    std::size_t at = 0;
    for (std::size_t table = 0; table < std::size(kTables); ++table) {
        lists.starts[table] = at;
        for (const EnumEntry& entry : kTables[table].entries) {
            lists.texts[at++] = entry.text;
        }
    }
    // Closes the last list so that list() can take its length.
    lists.starts.back() = at;
    return lists;
}();

// The unit table's texts in list order, for each row of kUnitClasses.
constexpr auto kUnitTextsOfClasses = [] {
    // Texts follow kUnit's order, whatever the order of the row's codes.
    TextLists<kEveryUnitOfAClass, std::size(kUnitClasses)> lists;
    std::size_t at = 0;
    for (std::size_t row = 0; row < std::size(kUnitClasses); ++row) {
        lists.starts[row] = at;
        const std::array<bool, kByteCodes> codes = CodesOfRow(kUnitClasses[row]);
        for (const EnumEntry& entry : kUnit) {
            if (IsUnitOfRow(codes, entry.code)) {
                lists.texts[at++] = entry.text;
            }
        }
    }
    lists.starts.back() = at;
    return lists;
}();

// Code 200 gives "未知（0xC8）"; the suffixed form also says that the code is outside this type.
std::string UnknownCodeText(std::uint32_t code, bool withSuffix) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, withSuffix ? "未知（0x%X，不属于此类型）" : "未知（0x%X）",
                  code);
    return buffer;
}

}  // namespace

const EnumTable* FindEnumTable(std::int32_t tableId) {
    // Ids outside 0 to kEnumTableCount - 1 yield nullptr, which each public lookup below turns
    // into its own fallback.
    if (tableId < 0 || tableId >= kEnumTableCount) {
        return nullptr;
    }
    return &kTables[tableId];
}

std::span<const UnitClassRow> UnitClassTable() {
    return kUnitClasses;
}

// A negative class, a class with no row, and a class whose row holds the unit all allow it; only a
// known class that lacks the unit refuses it.
bool IsUnitOfClass(std::int32_t unitCode, std::int32_t classCode) {
    if (classCode < 0) {
        return true;
    }
    for (const UnitClassRow& row : kUnitClasses) {
        if (row.classCode != classCode) {
            continue;
        }
        for (std::uint8_t unit : row.units) {
            if (unit == unitCode) {
                return true;
            }
        }
        // The first row with the class decides; later rows with the same code are never looked at.
        return false;
    }
    return true;  // an unknown class restricts nothing
}

// E.g. unit 32 with class 65 gives "未知（0x20，不属于此类型）", since 32 is in the temperature row; with
// class 64 or -1 it gives "℃".
std::string EnumToText(std::uint32_t code, std::int32_t tableId, std::int32_t unitClass) {
    // A unit outside its class shows as unknown, saying so; the
    // cast keeps codes above 254 outside every known class.
    if (tableId == ENUM_UNIT && !IsUnitOfClass(static_cast<std::int32_t>(code), unitClass)) {
        return UnknownCodeText(code, true);
    }
    // An unknown table also takes the suffixed form; this is checked before FindEntryOfCode, which
    // needs a valid id.
    if (FindEnumTable(tableId) == nullptr) {
        return UnknownCodeText(code, true);
    }
    if (const EnumEntry* entry = FindEntryOfCode(tableId, code)) {
        return std::string(entry->text);
    }
    // A known table without the code gives plain unknown text, e.g. "未知（0x7）".
    return UnknownCodeText(code, false);
}

// Returns views into the lists built when compiling, valid for the whole run; an unknown table
// gives an empty span.
std::span<const std::string_view> EnumTextList(std::int32_t tableId, std::int32_t unitClass) {
    if (FindEnumTable(tableId) == nullptr) {
        return {};
    }
    // Only the unit table is narrowed, and only by a class with a row in kUnitClasses: class 64
    // gives the four temperature texts, while -1 or 99 gives all of kUnit.
    if (tableId == ENUM_UNIT) {
        for (std::size_t row = 0; row < std::size(kUnitClasses); ++row) {
            if (kUnitClasses[row].classCode == unitClass) {
                return kUnitTextsOfClasses.list(row);
            }
        }
    }
    // Another table, or a class that restricts nothing.
    return kTableTexts.list(static_cast<std::size_t>(tableId));
}

// Returns the code of the text's entry, or -1 for an unknown table or a text the table lacks; the
// match is exact, byte for byte.
std::int32_t EnumFromText(std::string_view text, std::int32_t tableId) {
    const EnumTable* table = FindEnumTable(tableId);
    if (table == nullptr) {
        return -1;
    }
    const TextOrder& order = kTextIndex[static_cast<std::size_t>(tableId)];
    const auto ordered = std::span(order.positions).first(order.count);
    const auto textAt = [table](std::int16_t at) {
        return table->entries[static_cast<std::size_t>(at)].text;
    };
    // Binary search over the positions, comparing each position's text with the sought text
    // through the projection.
    const auto found = std::ranges::lower_bound(ordered, text, {}, textAt);
    // lower_bound only gives the first text not below the sought one, so equality is checked here.
    if (found == ordered.end() || textAt(*found) != text) {
        return -1;
    }
    return static_cast<std::int32_t>(table->entries[static_cast<std::size_t>(*found)].code);
}

}  // namespace kvx
