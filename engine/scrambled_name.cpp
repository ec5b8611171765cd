/*
 * Reverses Scramble byte by byte: XOR with the position, then subtract kNameKey modulo 256,
 * stopping at a zero byte.
 */
#include "engine/scrambled_name.h"

namespace kvx {

std::string Unscramble(const ScrambledName& name) {
    std::string plain;
    for (std::size_t i = 0; i < name.bytes.size() && name.bytes[i] != 0; ++i) {
        const auto unmasked = static_cast<std::uint8_t>(name.bytes[i] ^ i);
        plain.push_back(static_cast<char>(static_cast<std::uint8_t>(unmasked - kNameKey)));
    }
    return plain;
}

}  // namespace kvx
