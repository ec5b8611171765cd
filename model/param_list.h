#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ansi_codec.h"
#include "model/storage_blocks.h"

namespace kvx {

// One configuration parameter as the blocks hold it, decoded for people and
// scripts alike.
struct ParamEntry {
    std::size_t row;
    std::string key;                    // ParamKey
    std::string_view label;             // ParamLabel: the caption, named where two share it
    std::int32_t group;                 // the page group: 0, 1, 9, 10 + device variable
    std::string text;                   // the value as the window shows it, no trailing blanks
    std::optional<double> number;       // floats and unsigned numbers
    std::optional<std::uint32_t> code;  // enumeration codes
    std::string unit;                   // the unit the value is in; empty when none
    bool writable;
};

// The configuration parameters of the blocks (basic settings, PV
// configuration, gateway settings, device variables 0 to 5), in table order:
// what a saved file holds and what a complete read of a device brings. The
// process values are not configuration and are left out.
std::vector<ParamEntry> ListParameters(const StorageBlocks& blocks, const AnsiCodec& codec);

// The title of a parameter group as the window's pages and lists name it:
// "基本设置", "组态信息", "网关设置", "设备变量0".."设备变量5".
std::string GroupTitle(std::int32_t group);

// An entry's value with its unit, as a table shows it: "250.000000 kPa".
std::string ValueWithUnit(const ParamEntry& entry);

// What a parameter takes, for people and scripts, without a device: its
// type, the unit its value is in and its range.
struct ParamInfo {
    std::size_t row;
    std::string key;
    std::string_view label;
    std::int32_t group;
    std::string_view type;  // "integer", "number", "list" or "text"
    // A fixed unit ("s"), or "in " and the key of the parameter that holds
    // the unit ("in pv.unit"); empty when none.
    std::string unit;
    std::optional<std::uint64_t> min;  // integers
    std::optional<std::uint64_t> max;
    std::size_t maxLength = 0;       // texts: bytes in the code page (a Chinese character takes 2)
    bool upperCase = false;          // packed texts: upper-case letters, digits and punctuation
    std::vector<std::string> items;  // lists, as the window lists them
    bool writable;
};

// Every configuration parameter that ListParameters lists, in the same order.
std::vector<ParamInfo> DescribeParameters();

// The key of the row whose unit a value is in: "pv.upper" -> "pv.unit",
// "dv2.lower" -> "dv2.unit"; empty for a value with no unit row.
std::string UnitKeyOf(const std::string& key);

// The unit the parameter `key` is in, as the blocks hold it ("kPa", the
// damping's "s"); empty for a value without one.
std::string UnitOf(const std::string& key, const StorageBlocks& blocks, const AnsiCodec& codec);

}  // namespace kvx
