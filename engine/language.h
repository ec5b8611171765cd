#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx {

// The languages the tool's texts come in. The window speaks its users'
// Chinese; kvxctl, read by scripts and by whoever writes them, English. A
// table of texts keeps one column per language, in this order, so that the
// two front ends cannot disagree on a meaning.
enum class Language : std::uint8_t {
    Chinese,
    English,
};

inline constexpr std::size_t kLanguageCount = 2;

constexpr std::size_t ColumnOf(Language language) {
    return static_cast<std::size_t>(language);
}

}  // namespace kvx
