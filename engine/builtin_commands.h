#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/scrambled_name.h"

namespace kvx {

inline constexpr std::size_t kMaxRequestItems = 20;
inline constexpr std::size_t kMaxResponseItems = 50;
// Number of the row that ends the main table.
inline constexpr std::int32_t kBuiltinTableEnd = 255;

// One item of a built-in command: variable name (scrambled), type code and
// length on the wire. An item with an empty name ends its list.
struct BuiltinItem {
    ScrambledName name;
    std::int32_t type = 0;
    std::int32_t length = 0;
};

template <std::size_t N>
consteval BuiltinItem Item(const char (&name)[N], std::int32_t type, std::int32_t length) {
    return BuiltinItem{Scramble(name), type, length};
}

struct BuiltinCommand {
    std::int32_t number = kBuiltinTableEnd;
    std::array<BuiltinItem, kMaxRequestItems> request{};
    std::array<BuiltinItem, kMaxResponseItems> response{};
};

// The universal and common-practice commands, ended by number 255.
std::span<const BuiltinCommand> MainBuiltinTable();

// Layouts for devices of older universal revisions.
enum class RevisionVariant : std::uint8_t {
    IdentityRev6,     // command 0, 17 data bytes
    IdentityRev5,     // command 0, 12 data bytes
    PollAddressRev5,  // command 6 with the poll address only
};

const BuiltinCommand& VariantCommand(RevisionVariant variant);
inline constexpr std::size_t kRevisionVariantCount = 3;

}  // namespace kvx
