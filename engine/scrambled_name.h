#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvx {

// Built-in variable names (command items, block tables) are kept out of the
// plain text of the binary: each byte i of a name is stored as
// ((plain + kNameKey) mod 256) XOR i, up to a zero byte. The scrambling runs
// at compile time; the engine undoes it once, at its first use.
inline constexpr std::size_t kNameCapacity = 20;  // 19 characters and a zero
inline constexpr std::uint8_t kNameKey = 0x5A;

struct ScrambledName {
    std::array<std::uint8_t, kNameCapacity> bytes{};
};

namespace detail {
// Reached only in a constant evaluation that must fail: a name outside
// printable ASCII could scramble to the terminating zero.
inline void NameMustBePrintableAscii() {}
}  // namespace detail

template <std::size_t N>
consteval ScrambledName Scramble(const char (&plain)[N]) {
    static_assert(N <= kNameCapacity, "built-in names hold at most 19 characters");
    ScrambledName name{};
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const auto byte = static_cast<std::uint8_t>(plain[i]);
        if (byte < 0x20 || byte > 0x7E) {
            detail::NameMustBePrintableAscii();
        }
        name.bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(byte + kNameKey) ^ i);
    }
    return name;
}

std::string Unscramble(const ScrambledName& name);

}  // namespace kvx
