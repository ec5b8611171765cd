#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/scrambled_name.h"

namespace kvx {

// Expanded device type of the device family whose data the engine reads as
// whole memory images (block A and block B) instead of by HART commands.
inline constexpr std::int32_t DEVICE_TYPE_BLOCK_FAMILY = 0xE6B0;

inline constexpr std::size_t kBlockASize = 492;
inline constexpr std::size_t kBlockBSize = 76;

// Where a named value lies in a block image. Values are kept exactly as the
// device's memory holds them; the engine never reorders their bytes.
struct BlockTableRow {
    ScrambledName name;
    std::int32_t type = 0;
    std::int32_t size = 0;
    std::int32_t offset = 0;
};

std::span<const BlockTableRow> BlockTableA();
std::span<const BlockTableRow> BlockTableB();

}  // namespace kvx
