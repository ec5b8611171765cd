/*
 * Lays out where named values sit in the block family's two memory images. Row scrambles each name
 * during compilation, and RowsFit, through the static_asserts, stops the build when a row's size
 * is outside 1..50 or the row reaches past its block. The accessors hand out spans over the
 * constant arrays.
 */
#include "engine/block_tables.h"

#include <array>

namespace kvx {
namespace {

template <std::size_t N>
consteval BlockTableRow Row(const char (&name)[N], std::int32_t type, std::int32_t size,
                            std::int32_t offset) {
    // Being consteval, Scramble runs at compile time, so the tables hold only scrambled names.
    return BlockTableRow{Scramble(name), type, size, offset};
}

// The block family's configuration image: name, type, size, offset.
constexpr std::array kTableA = {
    Row("D_BLK_URV", 3, 4, 0),          Row("D_BLK_LRV", 3, 4, 4),
    Row("D_BLK_DAMPING", 3, 4, 8),      Row("D_BLK_ZERO_TRIM", 3, 4, 12),
    Row("D_BLK_SPAN_TRIM", 3, 4, 16),   Row("D_BLK_AO_LOW", 3, 4, 20),
    Row("D_BLK_AO_HIGH", 3, 4, 24),     Row("D_BLK_ALARM_LOW", 3, 4, 28),
    Row("D_BLK_ALARM_HIGH", 3, 4, 32),  Row("D_SUB_MODEL_UC", 2, 1, 36),
    Row("D_CAL_STATE", 2, 1, 37),       Row("D_SENSOR_STATE", 2, 1, 38),
    Row("D_SELFCHECKL", 2, 1, 39),      Row("D_SELFCHECKH", 2, 1, 40),
    Row("D_BLK_UNIT", 2, 1, 41),        Row("D_BLK_SERIAL", 2, 4, 42),
    Row("D_BLK_OPTIONS", 2, 2, 46),     Row("P_EXTERN_MODE", 6, 16, 48),
    Row("D_BLK_SENSOR_TAG", 6, 20, 64), Row("D_BLK_NOTE", 6, 12, 480),
};

// The block family's live image; the block B read fetches its first 36 bytes.
constexpr std::array kTableB = {
    Row("D_BLK_PV", 3, 4, 0),        Row("D_BLK_SENSOR_T", 3, 4, 4),
    Row("D_BLK_ELEC_T", 3, 4, 8),    Row("D_BLK_AO_MA", 3, 4, 12),
    Row("D_BLK_PERCENT", 3, 4, 16),  Row("D_BLK_RAW_INPUT", 3, 4, 20),
    Row("D_BLK_RAW_REF", 3, 4, 24),  Row("D_BLK_STATUS", 2, 2, 28),
    Row("D_BLK_ALARMS", 2, 2, 30),   Row("D_BLK_UPTIME", 2, 4, 32),
    Row("D_BLK_MAX_PV", 3, 4, 36),   Row("D_BLK_MIN_PV", 3, 4, 40),
    Row("D_BLK_MAX_T", 3, 4, 44),    Row("D_BLK_MIN_T", 3, 4, 48),
    Row("D_BLK_HISTORY", 6, 24, 52),
};

template <std::size_t N, std::size_t Size>
consteval bool RowsFit(const std::array<BlockTableRow, N>& rows) {
    // E.g. D_BLK_NOTE at 480 with 12 bytes ends at 492, exactly kBlockASize, and D_BLK_HISTORY at
    // 52 with 24 ends at 76, exactly kBlockBSize; one byte more in either breaks the build.
    for (const BlockTableRow& row : rows) {
        // Values pass through 50-byte variable buffers.
        if (row.size < 1 || row.size > 50 || row.offset < 0 ||
            row.offset + row.size > static_cast<int>(Size)) {
            return false;
        }
    }
    return true;
}
static_assert(RowsFit<kTableA.size(), kBlockASize>(kTableA));
static_assert(RowsFit<kTableB.size(), kBlockBSize>(kTableB));

}  // namespace

// The arrays are constants with static storage, so the spans stay valid for the whole program.
std::span<const BlockTableRow> BlockTableA() {
    return kTableA;
}

std::span<const BlockTableRow> BlockTableB() {
    return kTableB;
}

}  // namespace kvx
