/*
 * Converts between text and HART packed ASCII, in which four six-bit codes fill three bytes. Each
 * group of four characters becomes one 24-bit word, first character highest, and is split into
 * bytes, or joined again from them.
 */
#include "sim/packed_ascii.h"

namespace kvx::sim {

namespace {

// Letters are folded to upper case and then only the low six bits are kept. 'a' becomes 'A' (0x41)
// and then 0x01. Characters outside 0x20..0x5F lose their high bits and decode as different
// characters.
std::uint8_t sixBitCode(char c) {
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    return static_cast<std::uint8_t>(c) & 0x3F;
}

char characterOf(std::uint8_t code) {
    // Codes 0x00-0x1F stand for '@'..'_', codes 0x20-0x3F for ' '..'?'.
    return static_cast<char>(code < 0x20 ? code + 0x40 : code);
}

}  // namespace

void packAscii(std::string_view text, std::uint8_t* out, std::size_t size) {
    std::size_t next = 0;
    // Text longer than the output is cut, and shorter text is padded with ' '. When size is not a
    // multiple of 3, only the leading bytes of the last group are written.
    for (std::size_t p = 0; p < size; p += 3) {
        std::uint32_t group = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = next < text.size() ? text[next++] : ' ';
            group = (group << 6) | sixBitCode(c);
        }
        for (std::size_t i = 0; i < 3 && p + i < size; ++i) {
            out[p + i] = static_cast<std::uint8_t>(group >> (16 - 8 * i));
        }
    }
}

std::string unpackAscii(const std::uint8_t* packed, std::size_t size) {
    std::string text;
    for (std::size_t p = 0; p < size; p += 3) {
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            // A started group is completed with packed spaces.
            static constexpr std::uint8_t kSpaces[3] = {0x82, 0x08, 0x20};
            group = (group << 8) | (p + i < size ? packed[p + i] : kSpaces[i]);
        }
        for (int i = 3; i >= 0; --i) {
            text.push_back(characterOf((group >> (6 * i)) & 0x3F));
        }
    }
    // Trimming removes both the padding and any spaces the text itself ended with.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace kvx::sim
