#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace kvx::cli
