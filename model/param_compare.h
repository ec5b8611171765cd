#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/param_list.h"

namespace kvx {

// One configuration parameter of two configurations side by side: a file and
// a device as last read, or two files.
struct ParamComparison {
    std::size_t row;
    std::string key;
    std::string_view label;
    std::int32_t group;
    std::string left;  // the value with its unit; empty when that side lacks the parameter
    std::string right;
    bool differs;
    bool writable;
    // The side lists the parameter (an empty text is a value too).
    bool onLeft;
    bool onRight;
    // Each side's entry, for its number, code and unit apart.
    std::optional<ParamEntry> leftEntry;
    std::optional<ParamEntry> rightEntry;
};

// Which parameters a comparison counts.
enum class CompareScope : std::uint8_t {
    // What a technician configures: not the identity and other read-only
    // values (device id, long address, revisions, manufacturer, device
    // type) nor the poll address, which differ between any two gateways.
    Configuration,
    Everything,
};

bool InScope(const ParamComparison& comparison, CompareScope scope);

// Every parameter either side lists, in table order (the pages' grouping).
// A parameter differs when its value or its unit does.
std::vector<ParamComparison> CompareParameters(const std::vector<ParamEntry>& left,
                                               const std::vector<ParamEntry>& right);

// The writable parameters that differ and that both sides hold, in table
// order: what a download of the differences writes.
std::vector<std::size_t> RowsToDownload(const std::vector<ParamComparison>& comparisons);

// How many parameters of the scope differ.
std::size_t CountDifferences(const std::vector<ParamComparison>& comparisons, CompareScope scope);

}  // namespace kvx
