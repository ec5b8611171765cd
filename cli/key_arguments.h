#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/ansi_codec.h"
#include "model/storage_blocks.h"

namespace kvx::cli {

// Parameter keys as a command line names them (get KEY..., set KEY=VALUE...,
// download --set KEY=VALUE...).

// The rows of the keys given, in the order given; nothing after a refusal
// shown on standard error (with the closest key when one is near).
std::optional<std::vector<std::size_t>> RowsOfKeys(const std::vector<std::string>& keys,
                                                   const char* command);

// One KEY=VALUE: the row and the value as typed.
struct Assignment {
    std::size_t row;
    std::string key;
    std::string value;
};

// Every argument as KEY=VALUE of a parameter that is written (not one read
// from the device); nothing after a refusal shown on standard error.
std::optional<std::vector<Assignment>> ParseAssignments(const std::vector<std::string>& arguments,
                                                        const char* command);

// --set KEY=VALUE: a file's values for one gateway replaced by the given
// ones, each checked as a typed value is, the date as a whole; false with the
// reason on standard error, and then the blocks are as they were.
bool StoreAssignments(const std::vector<Assignment>& assignments, StorageBlocks& blocks,
                      const AnsiCodec& codec, const char* command);

}  // namespace kvx::cli
