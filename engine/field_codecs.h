#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvx {

// HART packed ASCII: four 6-bit characters in three bytes, most significant
// bits first. Writes exactly output.size() bytes; text beyond what fits is
// dropped and missing characters are packed spaces.
void PackAscii(std::string_view text, std::span<std::uint8_t> output);

// Number of characters UnpackAscii writes for count packed bytes.
constexpr std::size_t UnpackedLength(std::size_t count) {
    return (count + 2) / 3 * 4;
}

// Writes UnpackedLength(packed.size()) characters, then turns trailing spaces
// (all but the first character) into zero bytes. Adds no terminator. Returns
// the number of characters written, or 0 when output is too small (then
// nothing is written).
std::size_t UnpackAscii(std::span<const std::uint8_t> packed, std::span<char> output);

// The same, as text ending before the first cleared position.
std::string UnpackAscii(std::span<const std::uint8_t> packed);

// Swaps a 2-, 3- or 4-byte number between wire order (most significant byte
// first) and store order (least significant first); other lengths stay.
void ReverseBytes(std::span<std::uint8_t> value);

// The three-byte HART date: day, month, year - 1900.
struct HartDate {
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint16_t year = 0;  // the full year
};

HartDate SplitDate(std::span<const std::uint8_t, 3> wire);
std::array<std::uint8_t, 3> JoinDate(const HartDate& date);

}  // namespace kvx
