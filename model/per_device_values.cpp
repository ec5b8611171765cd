/*
 * Sets and checks the values that tell one gateway from another when one configuration file
 * commissions many. Rows are found by variable name or by key in the parameter table. Typed values
 * are parsed like control text and stored into a copy of the blocks, and that copy replaces the
 * caller's blocks only after every value and the resulting date pass. The file's and the device's
 * long address and packed tag are compared as control text, to warn when a file's tag would be
 * copied onto a second device.
 */
#include "model/per_device_values.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "model/device_date.h"
#include "model/param_keys.h"
#include "model/param_storage.h"
#include "model/param_table.h"
#include "model/param_value.h"

namespace kvx {
namespace {

// clang-format off
constexpr std::array<std::string_view, 9> kPerDeviceKeys = {
    "tag", "long_tag", "descriptor", "message",
    "date.year", "date.month", "date.day",
    "assembly_number", "poll_address",
};
// clang-format on

std::optional<std::size_t> RowOfVariable(std::string_view varName) {
    // Returns the first row with this variable name that keeps its value in a block; rows of that
    // name without storage are skipped.
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].varName == varName && rows[row].storage.present()) {
            return row;
        }
    }
    return std::nullopt;
}

// A row's value as the blocks hold it, as its control shows it; empty when
// the row keeps none.
std::string BlockText(std::string_view varName, const StorageBlocks& blocks,
                      const AnsiCodec& codec) {
    const std::optional<std::size_t> row = RowOfVariable(varName);
    if (!row) {
        return {};
    }
    const std::optional<ParamValue> value = ValueFromBlock(ParamTable[*row], blocks, codec);
    return value ? FormatValue(ParamTable[*row], *value) : std::string();
}

// Packed ASCII knows upper case only and pads with blanks: "pt-1" and
// "PT-1  " are one tag on the device.
std::string TagAsDeviceHolds(std::string_view tag) {
    // For an empty or all-blank tag, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // tag becomes empty; "PT-1  " keeps its first four characters.
    std::string held(tag.substr(0, tag.find_last_not_of(' ') + 1));
    std::transform(held.begin(), held.end(), held.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return held;
}

std::optional<ValueRefusal> CheckDate(const StorageBlocks& blocks, Language language) {
    // Day and month are one byte each and the year two, read from the HART block, so a date
    // assembled from several typed values is checked as a whole.
    const DeviceDate date{blocks.hart.readUnsigned(hart_offset::kDay, 1),
                          blocks.hart.readUnsigned(hart_offset::kMonth, 1),
                          blocks.hart.readUnsigned(hart_offset::kYear, 2)};
    if (DateExists(date)) {
        return std::nullopt;
    }
    const std::string text = std::to_string(date.year) + "-" + std::to_string(date.month) + "-" +
                             std::to_string(date.day);
    // The refusal points at the day's row, or at row 0 when no stored row has that variable.
    return ValueRefusal{RowOfVariable("D_DAY").value_or(0),
                        language == Language::English
                            ? "the date " + text + " does not exist; not written"
                            : "日期 " + text + " 不存在，未写入"};
}

}  // namespace

std::span<const std::size_t> PerDeviceRows() {
    static const std::vector<std::size_t> rows = [] {
        std::vector<std::size_t> all;
        for (const std::string_view key : kPerDeviceKeys) {
            // A key the table lacks puts row 0 in its place, so the list keeps nine entries in the
            // order of kPerDeviceKeys.
            all.push_back(RowOfKey(key).value_or(0));
        }
        return all;
    }();
    return rows;
}

std::optional<ValueRefusal> StoreTypedValues(std::span<const TypedValue> values,
                                             StorageBlocks& blocks, const AnsiCodec& codec,
                                             Language language) {
    StorageBlocks changed = blocks;
    for (const TypedValue& typed : values) {
        if (typed.row >= ParamRows().size() || !ParamTable[typed.row].storage.present()) {
            return ValueRefusal{typed.row, language == Language::English
                                               ? "the parameter is not kept in a configuration; "
                                                 "not written"
                                               : "该参数不保存在配置中，未写入"};
        }
        const ParamBinding& binding = ParamTable[typed.row];
        const Candidate candidate = ParseControlText(binding, typed.text, codec);
        if (!candidate.fits()) {
            return ValueRefusal{typed.row,
                                RefusedValueText(binding, typed.text, candidate.problem, language)};
        }
        StoreToBlock(binding, candidate.value, changed, codec);
    }
    if (std::optional<ValueRefusal> refusal = CheckDate(changed, language)) {
        return refusal;
    }
    blocks = changed;
    return std::nullopt;
}

bool SavedFromAnotherDevice(const StorageBlocks& file, const StorageBlocks& device,
                            const AnsiCodec& codec) {
    const std::string fileDevice = BlockText("D_LONG_ADDR", file, codec);
    // An empty long address in the file counts as another device, so a file that names none always
    // lets the warning through.
    return fileDevice.empty() || fileDevice != BlockText("D_LONG_ADDR", device, codec);
}

std::string CopiedTagWarning(const StorageBlocks& file, const StorageBlocks& device,
                             std::string_view tag, const AnsiCodec& codec) {
    const std::string fileTag = TagAsDeviceHolds(BlockText("D_TAG_PKD", file, codec));
    // Both tags are compared in their device form, so "pt-1" typed against a file's "PT-1  " still
    // warns.
    if (fileTag.empty() || TagAsDeviceHolds(tag) != fileTag ||
        !SavedFromAnotherDevice(file, device, codec)) {
        return {};
    }
    return "位号 " + fileTag +
           " 与配置文件中的相同，而该文件保存自另一台设备：两台设备将同用一个位号";
}

}  // namespace kvx
