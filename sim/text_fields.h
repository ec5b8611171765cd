#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx::sim {

// The line-based text files the simulator reads (a trace to replay, an
// instrument's map) split their lines alike and quote a field alike in their
// error messages.

// The blank-separated (space or tab) fields of a line, from its start up to
// the first field that begins with `commentStart`.
std::vector<std::string_view> fieldsOf(std::string_view line, char commentStart);

// A field for an error message, in quotes and cut short after 24 bytes
// (never within a UTF-8 character).
std::string quoted(std::string_view field);

}  // namespace kvx::sim
