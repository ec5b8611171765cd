/*
 * Turns the storage blocks into parameter entries and descriptions for scripts, reports and
 * comparisons. ListParameters and DescribeParameters both walk the binding rows in order and keep
 * only rows that have a key and belong to a configuration group. The first reads and formats each
 * value from the blocks; the second describes each row's type and allowed values without reading
 * any. Units come from a sibling key: a range or limit key takes the unit row beside it, and
 * damping has a fixed unit in seconds.
 */
#include "model/param_list.h"

#include <algorithm>
#include <span>
#include <utility>

#include "model/device_date.h"
#include "model/enum_tables.h"
#include "model/param_keys.h"
#include "model/param_storage.h"
#include "model/param_table.h"
#include "model/param_value.h"

namespace kvx {
namespace {

// The ranges and sensor limits are in the unit of the row named here.
struct UnitSource {
    std::string_view valueSuffix;
    std::string_view unitSuffix;
};
// A key ending in valueSuffix takes its unit from the key with the same prefix that ends in
// unitSuffix.
constexpr UnitSource kUnitSources[] = {
    {"upper", "unit"},
    {"lower", "unit"},
    {"min_span", "unit"},
};
// Damping has no unit row, so its unit is given here.
constexpr std::string_view kDampingKey = "pv.damping";
constexpr std::string_view kDampingUnit = "s";

// Fixed-width texts and the hex of the identity end in blanks that say nothing.
std::string WithoutTrailingBlanks(std::string text) {
    // For an empty or all-blank text, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // text becomes empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool IsConfiguration(std::int32_t group) {
    // Device info, PV configuration and every group from gateway settings on count as
    // configuration; the groups in between do not.
    return group == kGroupDeviceInfo || group == kGroupPvConfig || group >= kGroupGatewaySettings;
}

std::string_view TypeName(std::uint32_t type) {
    // Any type other than the three named, the two text types included, is reported as text.
    switch (type) {
        case kTypeUnsigned:
            return "integer";
        case kTypeFloat:
            return "number";
        case kTypeEnum:
            return "list";
        default:
            return "text";
    }
}

// What ListParameters lists: the configuration rows that have a key.
bool IsListed(const ParamBinding& binding, const std::string& key) {
    return !key.empty() && IsConfiguration(binding.group);
}

}  // namespace

std::string UnitOf(const std::string& key, const StorageBlocks& blocks, const AnsiCodec& codec) {
    // Damping is answered before any lookup. Otherwise the unit row is found by key and read from
    // the same blocks, e.g. "dv3.upper" takes "dv3.unit". A key with no unit sibling, or a unit
    // the blocks cannot give, yields an empty string.
    if (key == kDampingKey) {
        return std::string(kDampingUnit);
    }
    const std::optional<std::size_t> unitRow = RowOfKey(UnitKeyOf(key));
    if (!unitRow) {
        return {};
    }
    const ParamBinding& binding = ParamTable[*unitRow];
    const std::optional<ParamValue> unit = ValueFromBlock(binding, blocks, codec);
    return unit ? FormatValue(binding, *unit) : std::string();
}

std::string UnitKeyOf(const std::string& key) {
    // Only the text after the last dot counts: "pv.upper" gives "pv.unit", while "tag" (no dot)
    // and "pv.damping" give empty.
    const std::size_t dot = key.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    const std::string_view suffix = std::string_view(key).substr(dot + 1);
    for (const UnitSource& source : kUnitSources) {
        if (suffix == source.valueSuffix) {
            return key.substr(0, dot + 1) + std::string(source.unitSuffix);
        }
    }
    return {};
}

std::vector<ParamEntry> ListParameters(const StorageBlocks& blocks, const AnsiCodec& codec) {
    std::vector<ParamEntry> entries;
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const ParamBinding& binding = rows[row];
        std::string key = ParamKey(row);
        if (!IsListed(binding, key)) {
            continue;
        }
        const std::optional<ParamValue> value = ValueFromBlock(binding, blocks, codec);
        // A row whose value the blocks cannot give is left out, not listed empty.
        if (!value) {
            continue;
        }
        // writable is the binding's readOnly inverted. The fields left empty here are filled below
        // by type, and the unit is filled after them.
        ParamEntry entry{row,
                         std::move(key),
                         ParamLabel(binding),
                         binding.group,
                         WithoutTrailingBlanks(FormatValue(binding, *value)),
                         {},
                         {},
                         {},
                         !binding.readOnly};
        // A float keeps its number, an unsigned keeps its value as a double and an enumeration
        // keeps its code. The text types carry only their text.
        if (binding.type == kTypeFloat) {
            entry.number = value->asFloat();
        } else if (binding.type == kTypeUnsigned) {
            entry.number = static_cast<double>(value->value);
        } else if (binding.type == kTypeEnum) {
            entry.code = static_cast<std::uint32_t>(value->value);
        }
        entry.unit = UnitOf(entry.key, blocks, codec);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string GroupTitle(std::int32_t group) {
    switch (group) {
        case kGroupDeviceInfo:
            return "基本设置";
        case kGroupPvConfig:
            return "组态信息";
        case kGroupGatewaySettings:
            return "网关设置";
        default:
            // Groups from the first device variable group on are titled by their index past it;
            // any other unnamed group gets an empty title.
            return group >= kGroupDeviceVariable0
                       ? "设备变量" + std::to_string(group - kGroupDeviceVariable0)
                       : std::string();
    }
}

std::string ValueWithUnit(const ParamEntry& entry) {
    // Example: text "4.5" and unit "mA" give "4.5 mA"; an empty unit leaves the text as it is.
    return entry.unit.empty() ? entry.text : entry.text + ' ' + entry.unit;
}

std::vector<ParamInfo> DescribeParameters() {
    std::vector<ParamInfo> infos;
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const ParamBinding& binding = rows[row];
        std::string key = ParamKey(row);
        if (!IsListed(binding, key)) {
            continue;
        }
        ParamInfo info{row,
                       std::move(key),
                       ParamLabel(binding),
                       binding.group,
                       TypeName(binding.type),
                       {},
                       {},
                       {},
                       0,
                       false,
                       {},
                       !binding.readOnly};
        const std::string unitKey = UnitKeyOf(info.key);
        // No blocks are read here, so a ranged value names its unit key ("in pv.unit") instead of
        // a unit.
        info.unit = info.key == kDampingKey ? std::string(kDampingUnit)
                    : unitKey.empty()       ? std::string()
                                            : "in " + unitKey;
        if (binding.type == kTypeUnsigned) {
            const std::optional<DatePart> part = DatePartOf(binding);
            // A date part takes its range from DatePartRange. Any other unsigned spans 0 to the
            // largest value its byte length holds: len 2 gives 16 bits and a maximum of 65535.
            // Eight or more bytes give the full 64-bit maximum without shifting by 64, and a
            // length of 0 or below gives a maximum of 0.
            const std::size_t bits = 8 * static_cast<std::size_t>(std::max(binding.len, 0));
            const auto range =
                part ? DatePartRange(*part)
                     : std::pair<std::uint64_t, std::uint64_t>{
                           0, bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1};
            info.min = range.first;
            info.max = range.second;
        } else if (binding.type == kTypeEnum) {
            const std::span<const std::string_view> texts =
                EnumTextList(static_cast<std::int32_t>(binding.enumTable));
            info.items.assign(texts.begin(), texts.end());
        } else if (binding.type == kTypeText || binding.type == kTypePackedText) {
            // Both text types report their capacity, and only packed text is marked upper case.
            info.maxLength = TextCapacity(binding);
            info.upperCase = binding.type == kTypePackedText;
        }
        infos.push_back(std::move(info));
    }
    return infos;
}

}  // namespace kvx
