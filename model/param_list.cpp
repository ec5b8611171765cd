#include "model/param_list.h"

#include <span>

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
constexpr UnitSource kUnitSources[] = {
    {"upper", "unit"},
    {"lower", "unit"},
    {"min_span", "unit"},
};
constexpr std::string_view kDampingKey = "pv.damping";
constexpr std::string_view kDampingUnit = "s";

// Fixed-width texts and the hex of the identity end in blanks that say nothing.
std::string WithoutTrailingBlanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool IsConfiguration(std::int32_t group) {
    return group == kGroupDeviceInfo || group == kGroupPvConfig || group >= kGroupGatewaySettings;
}

// "pv.upper" -> "pv.unit", "dv2.lower" -> "dv2.unit"; empty for the rest.
std::string UnitKeyOf(const std::string& key) {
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

std::string UnitOf(const std::string& key, const StorageBlocks& blocks, const AnsiCodec& codec) {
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

}  // namespace

std::vector<ParamEntry> ListParameters(const StorageBlocks& blocks, const AnsiCodec& codec) {
    std::vector<ParamEntry> entries;
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const ParamBinding& binding = rows[row];
        std::string key = ParamKey(row);
        if (key.empty() || !IsConfiguration(binding.group)) {
            continue;
        }
        const std::optional<ParamValue> value = ValueFromBlock(binding, blocks, codec);
        if (!value) {
            continue;
        }
        ParamEntry entry{row,
                         std::move(key),
                         binding.label,
                         binding.group,
                         WithoutTrailingBlanks(FormatValue(binding, *value)),
                         {},
                         {},
                         {},
                         !binding.readOnly};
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

}  // namespace kvx
