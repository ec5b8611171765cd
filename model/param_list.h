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
    std::string_view label;             // the control's caption on its page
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

}  // namespace kvx
