#pragma once

#include <cstddef>
#include <cstdint>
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
};

// Every parameter either side lists, in table order (the pages' grouping).
// A parameter differs when its value or its unit does.
std::vector<ParamComparison> CompareParameters(const std::vector<ParamEntry>& left,
                                               const std::vector<ParamEntry>& right);

// The writable parameters that differ and that both sides hold, in table
// order: what a download of the differences writes.
std::vector<std::size_t> RowsToDownload(const std::vector<ParamComparison>& comparisons);

// How many parameters differ.
std::size_t CountDifferences(const std::vector<ParamComparison>& comparisons);

}  // namespace kvx
