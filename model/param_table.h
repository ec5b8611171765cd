#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/storage_blocks.h"

namespace kvx {

// Value type codes, those of the engine's variable store.
inline constexpr std::uint32_t kTypeUnsigned = 2;
inline constexpr std::uint32_t kTypeFloat = 3;
inline constexpr std::uint32_t kTypeEnum = 4;
inline constexpr std::uint32_t kTypeText = 6;
inline constexpr std::uint32_t kTypePackedText = 7;
inline constexpr std::uint32_t kTypeEndRow = 8;  // marks the end of the table

// Parameter groups; each selects the page that shows its rows.
inline constexpr std::int32_t kGroupDeviceInfo = 0;        // basic settings page
inline constexpr std::int32_t kGroupPvConfig = 1;          // configuration page
inline constexpr std::int32_t kGroupProcessValues = 2;     // process variables page
inline constexpr std::int32_t kGroupGatewaySettings = 9;   // gateway settings page
inline constexpr std::int32_t kGroupDeviceVariable0 = 10;  // device variable n is group 10 + n
inline constexpr std::int32_t kDeviceVariableCount = 6;

// readCmd of rows whose value arrives with the reply to an earlier row's command.
inline constexpr std::int32_t kReadFromStore = -2;
// paramIndex of rows that the gateway does not address by index.
inline constexpr std::int32_t kNoParamIndex = -1;

// unitClassSource: -1 none, 0..5 device variable n, 100..103 the device
// variable mapped to PV, SV, TV or QV.
inline constexpr std::int32_t kNoClassSource = -1;
inline constexpr std::int32_t kClassSourcePv = 100;

enum class CtrlKind : std::uint32_t { Edit = 0, List = 1, Label = 2 };

// The constant facts of one device parameter: where it is shown, stored,
// held in the engine and how it travels. The changing part (current value,
// read tick) is in BindingState.
struct ParamBinding {
    std::uint32_t ctrlId;  // control on the page of the group; 0 in the end row
    std::int32_t group;
    StorageField storage;  // field in a storage block, or none
    CtrlKind ctrlKind;
    std::uint32_t type;            // kType* code
    std::int32_t len;              // bytes in the store and on the wire (packed bytes for type 7)
    std::string_view varName;      // engine variable, ASCII
    std::int32_t readCmd;          // kReadFromStore when an earlier row's reply brings it
    std::int32_t writeCmd;         // 0 or 255 in rows never written
    std::string_view readCmdName;  // device-specific command name, empty for by-number
    std::string_view writeCmdName;
    std::int32_t paramIndex;  // gateway parameter index for "INDEX_COMBINE", or -1
    std::uint32_t enumTable;  // enumeration table id of a type 4 row, kNoEnumTable otherwise
    std::int32_t unitClassSource;
    bool fastRefresh;        // a stored copy counts as current for 500 ms only
    bool keyParam;           // read before all others
    bool readOnly;           // never written by a group write or a batch download
    std::string_view label;  // the control's caption on its page (UTF-8), for messages
};

inline constexpr std::size_t kParamRowCount = 103;
inline constexpr std::size_t kParamTableSize = kParamRowCount + 1;  // with the end row

// Every device parameter in table order, then the end row (type 8). Rows
// without a read command of their own follow the row whose reply fills them.
extern const std::array<ParamBinding, kParamTableSize> ParamTable;

// The rows before the first end row: what every walk of the table visits.
std::span<const ParamBinding> ParamRows();

// What the tool calls a parameter in lists and messages (the comparison, the
// report, the log): its caption, named by what it is where two parameters
// share a caption on different pages ("地址" is the poll address and the
// Modbus address); the variable's name for a row without a caption.
std::string_view ParamLabel(const ParamBinding& binding);

// Index of the first row whose storage field starts at the same byte of the
// same block, -1 when none does (or the field is none).
std::int32_t FindBindingByStorage(const StorageField& field);

// The byte count a value of this type and length takes in a storage block:
// the value itself, or a text's maximum length and its ending zero byte.
constexpr std::uint16_t StorageSizeOf(std::uint32_t type, std::int32_t len) {
    if (len < 0) {
        return 0;
    }
    if (type == kTypeText) {
        return static_cast<std::uint16_t>(len + 1);
    }
    if (type == kTypePackedText) {
        return static_cast<std::uint16_t>(len * 4 / 3 + 1);
    }
    return static_cast<std::uint16_t>(len);
}

// A binding's value, or the candidate value a write is about to send.
struct ParamValue {
    // Integer or enumeration code zero-extended, or a float's bits in the low
    // 32 bits.
    std::uint64_t value = 0;
    std::string text;  // text and packed-text parameters, UTF-8

    float asFloat() const { return std::bit_cast<float>(static_cast<std::uint32_t>(value)); }
    void setFloat(float f) { value = std::bit_cast<std::uint32_t>(f); }
};

// The changing part of one binding.
struct BindingState {
    ParamValue current;
    std::uint64_t lastReadTick = 0;  // millisecond tick of the last successful read
};

// The changing part of the whole table, one entry per row (the end row
// included), owned by the application.
class ParamTableState {
  public:
    // An index past the table gives the end row's entry, which no walk uses.
    BindingState& operator[](std::size_t row) { return rows_[Clamp(row)]; }
    const BindingState& operator[](std::size_t row) const { return rows_[Clamp(row)]; }

    // Back to the start: empty texts, zero values and ticks.
    void reset() { rows_.fill(BindingState{}); }

  private:
    static std::size_t Clamp(std::size_t row) {
        return row < kParamTableSize ? row : kParamTableSize - 1;
    }

    std::array<BindingState, kParamTableSize> rows_{};
};

}  // namespace kvx
