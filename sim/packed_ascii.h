#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvx::sim {

// HART packed ASCII: four 6-bit characters in three bytes, first character in
// the high bits. Lower-case letters are sent as upper case; the text is padded
// with spaces to fill all `size` bytes.
void packAscii(std::string_view text, std::uint8_t* out, std::size_t size);

// The characters of `size` packed bytes (4 for every started group of 3), with
// trailing spaces removed.
std::string unpackAscii(const std::uint8_t* packed, std::size_t size);

}  // namespace kvx::sim
