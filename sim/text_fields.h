#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx::sim {

// The line-based text files the simulator reads (a trace to replay, an
// instrument's map) split their lines alike and quote a field alike in their
// error messages.

// The text without the byte order mark an editor on Windows may put ahead of
// its first line.
std::string_view withoutByteOrderMark(std::string_view text);

// The next line of `text` without its end ("\n" or "\r\n"); `text` keeps
// what follows it.
std::string_view takeLine(std::string_view& text);

// The blank-separated (space or tab) fields of a line, from its start up to
// the first field that begins with `commentStart`.
std::vector<std::string_view> fieldsOf(std::string_view line, char commentStart);

// A field for an error message, in quotes and cut short after 24 bytes
// (never within a UTF-8 character).
std::string quoted(std::string_view field);

}  // namespace kvx::sim
