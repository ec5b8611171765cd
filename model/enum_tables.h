#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

// Identity codes of the maker and its products. The gateway reports the
// manufacturer 0xE6 and the device type 0xA1 in its revision 5/6 identity
// reply, expanded to 0xE6A1 from revision 7 on.
inline constexpr std::uint32_t MANUFACTURER_ID_MAKER = 0xE6;
inline constexpr std::uint32_t DEVICE_TYPE_GATEWAY = 0xE6A1;
inline constexpr std::uint32_t DEVICE_TYPE_SIBLING_1 = 0xE6A2;
inline constexpr std::uint32_t DEVICE_TYPE_SIBLING_2 = 0xE6A3;
inline constexpr std::uint32_t DEVICE_TYPE_SIBLING_3 = 0xE6A4;

// Table ids, as the binding table stores them.
enum EnumTableId : std::int32_t {
    ENUM_POLL_ADDR = 0,
    ENUM_ALARM_SEL = 1,
    ENUM_WRITE_PROTECT = 2,
    ENUM_MANUFACTURER = 3,
    ENUM_DEVICE_TYPE = 4,
    ENUM_UNIT = 5,
    ENUM_TRANSFER_FUNC = 6,
    ENUM_DEVICE_VAR = 7,
    ENUM_OP_MODE = 8,
    ENUM_BAUDRATE = 9,
    ENUM_PARITY = 10,
    ENUM_STOP_BITS = 11,
    ENUM_FLOAT_FORMAT = 12,
    ENUM_PV_SOURCE = 13,
    ENUM_PV_REMOTE_OP = 14,
    ENUM_STATUS_BITS = 15,
    ENUM_STATUS_CMD = 16,
    ENUM_VALID_DVNUM = 17,
    ENUM_DV_CMD = 18,
    ENUM_DV_CLASS = 19,
};

inline constexpr std::int32_t kEnumTableCount = 20;
// Stands in the binding table for parameters that have no enumeration.
inline constexpr std::uint32_t kNoEnumTable = 255;
// Unit class argument meaning "no class restricts the units".
inline constexpr std::int32_t kNoUnitClass = -1;

// One (code, text) pair; texts are UTF-8.
struct EnumEntry {
    std::uint32_t code;
    std::string_view text;
};

// The pairs of one table in drop-down order.
struct EnumTable {
    std::int32_t id;
    std::span<const EnumEntry> entries;
};

// Which unit codes a device-variable class allows, in list order.
struct UnitClassRow {
    std::uint8_t classCode;
    std::span<const std::uint8_t> units;
};

// The table with that id, or nullptr for an id outside 0..19.
const EnumTable* FindEnumTable(std::int32_t tableId);

// The eighteen rows of the class-to-units table, in order.
std::span<const UnitClassRow> UnitClassTable();

// True when the unit is allowed for the class; a negative or unknown class
// restricts nothing.
bool IsUnitOfClass(std::int32_t unitCode, std::int32_t classCode);

// The text of a code; unknown codes give "未知（0x%X）", and "未知（0x%X，
// 不属于此类型）" for a unit outside its class and for an unknown table.
std::string EnumToText(std::uint32_t code, std::int32_t tableId,
                       std::int32_t unitClass = kNoUnitClass);

// The texts of a table in list order; the unit table is filtered by class.
// They stay valid for the program's life.
std::span<const std::string_view> EnumTextList(std::int32_t tableId,
                                               std::int32_t unitClass = kNoUnitClass);

// The code of an exact text, -1 when the text or the table is unknown. A text
// listed under several codes gives the last of them.
std::int32_t EnumFromText(std::string_view text, std::int32_t tableId);

}  // namespace kvx
