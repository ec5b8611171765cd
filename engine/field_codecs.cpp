/*
 * Converts between text and HART packed ASCII, reverses the byte order of short numbers, and
 * splits or joins the three-byte date. PackAscii turns each group of four characters into three
 * bytes through SixBitCode. UnpackAscii reverses this through CharacterOf and pads a short last
 * group with kPackedSpaces. The string overload of UnpackAscii writes into a string sized by
 * UnpackedLength and cuts it at the first zero byte.
 */
#include "engine/field_codecs.h"

#include <algorithm>

namespace kvx {
namespace {

// Filler for the bytes a short last packed group lacks, so its unused characters unpack as spaces.
constexpr std::array<std::uint8_t, 3> kPackedSpaces = {0x82, 0x08, 0x20};

std::uint8_t SixBitCode(char c) {
    // Lowercase letters become uppercase first, then only the low six bits stay: 'a' becomes 'A'
    // (0x41) and then 0x01.
    auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 'a' && byte <= 'z') {
        byte = static_cast<std::uint8_t>(byte - 32);
    }
    return byte & 0x3F;
}

char CharacterOf(std::uint8_t code) {
    // Codes below 0x20 get 0x40 added and the rest stay as they are: 0x01 gives 'A' and 0x20 gives
    // a space.
    return static_cast<char>(code < 0x20 ? code + 0x40 : code);
}

}  // namespace

void PackAscii(std::string_view text, std::span<std::uint8_t> output) {
    // Only whole groups of four count: with four output bytes at most 4 characters are taken, and
    // the fourth byte gets the start of a group of spaces.
    const std::size_t toTake = std::min(text.size(), output.size() / 3 * 4);
    std::size_t next = 0;
    for (std::size_t p = 0; p < output.size(); p += 3) {
        std::array<char, 4> group = {' ', ' ', ' ', ' '};
        for (char& c : group) {
            if (next < toTake) {
                c = text[next++];
            }
        }
        const std::uint8_t c0 = SixBitCode(group[0]);
        const std::uint8_t c1 = SixBitCode(group[1]);
        const std::uint8_t c2 = SixBitCode(group[2]);
        const std::uint8_t c3 = SixBitCode(group[3]);
        // Bit slicing: c0's six bits and c1's top two; c1's low four and c2's top four; c2's low
        // two and c3. The casts drop whatever is shifted above eight bits.
        const std::array<std::uint8_t, 3> packed = {
            static_cast<std::uint8_t>(c0 * 4 + c1 / 16),
            static_cast<std::uint8_t>(c1 * 16 + c2 / 4),
            static_cast<std::uint8_t>(c2 * 64 + c3),
        };
        const std::size_t count = std::min<std::size_t>(3, output.size() - p);
        std::copy_n(packed.begin(), count, output.begin() + static_cast<std::ptrdiff_t>(p));
    }
}

std::size_t UnpackAscii(std::span<const std::uint8_t> packed, std::span<char> output) {
    const std::size_t length = UnpackedLength(packed.size());
    if (output.size() < length) {
        return 0;
    }
    for (std::size_t p = 0; p < packed.size(); p += 3) {
        std::array<std::uint8_t, 3> group = kPackedSpaces;
        const std::size_t count = std::min<std::size_t>(3, packed.size() - p);
        std::copy_n(packed.begin() + static_cast<std::ptrdiff_t>(p), count, group.begin());
        const std::size_t at = p / 3 * 4;
        output[at] = CharacterOf(group[0] / 4);
        output[at + 1] =
            CharacterOf(static_cast<std::uint8_t>((group[0] % 4) * 16 + group[1] / 16));
        output[at + 2] =
            CharacterOf(static_cast<std::uint8_t>((group[1] % 16) * 4 + group[2] / 64));
        output[at + 3] = CharacterOf(group[2] % 64);
    }
    // The loop stops at i > 1, so the first character is kept even when it is a space; a length of
    // 0 skips the loop.
    for (std::size_t i = length; i > 1 && output[i - 1] == ' '; --i) {
        output[i - 1] = '\0';
    }
    return length;
}

std::string UnpackAscii(std::span<const std::uint8_t> packed) {
    std::string text(UnpackedLength(packed.size()), '\0');
    UnpackAscii(packed, text);
    const std::size_t end = text.find('\0');
    if (end != std::string::npos) {
        text.resize(end);
    }
    return text;
}

void ReverseBytes(std::span<std::uint8_t> value) {
    if (value.size() < 2 || value.size() > 4) {
        return;
    }
    std::reverse(value.begin(), value.end());
}

HartDate SplitDate(std::span<const std::uint8_t, 3> wire) {
    return HartDate{wire[0], wire[1], static_cast<std::uint16_t>(wire[2] + 1900)};
}

std::array<std::uint8_t, 3> JoinDate(const HartDate& date) {
    // Only year - 1900 in one byte goes on the wire, so a year survives the round trip only from
    // 1900 to 2155.
    return {date.day, date.month, static_cast<std::uint8_t>(date.year - 1900)};
}

}  // namespace kvx
