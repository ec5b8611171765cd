/*
 * Checks the fixed-size byte blocks that make up a 512-byte storage image: their sizes, numbers
 * and floats held least significant byte first, bounds checks that refuse a write whole and read
 * as zero or empty, zero-ended texts, access through a StorageField that names a block, an offset
 * and a width, and the offset formulas per device variable. Snapshots taken with Bytes are
 * compared before and after refused writes to prove that nothing changed.
 */
#include "model/storage_blocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx {
namespace {

// Copies the span into a vector, so the snapshot survives later writes and compares with
// EXPECT_EQ.
std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> span) {
    return {span.begin(), span.end()};
}

TEST(StorageBlocks, SizesMakeUpTheFile) {
    EXPECT_EQ(HartBlock::kSize, 309u);
    EXPECT_EQ(GatewayBlock::kSize, 187u);
    EXPECT_EQ(ProcessBlock::kSize, 32u);
    // 16 header bytes, the gateway block, the HART block: 512 bytes.
    EXPECT_EQ(16 + GatewayBlock::kSize + HartBlock::kSize, 512u);
    StorageBlocks blocks;
    EXPECT_EQ(blocks.hart.bytes().size(), 309u);
    // A fresh block is all zeros.
    for (std::uint8_t byte : blocks.gateway.bytes()) {
        EXPECT_EQ(byte, 0);
    }
}

TEST(StorageBlocks, NumbersAreHeldLeastSignificantByteFirst) {
    HartBlock hart;
    // 0x0A0B0C at width 3 is held as 0C 0B 0A.
    ASSERT_TRUE(hart.writeUnsigned(hart_offset::kAssemblyNumber, 3, 0x0A0B0C));
    EXPECT_EQ(Bytes(hart.field(hart_offset::kAssemblyNumber, 3)),
              (std::vector<std::uint8_t>{0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(hart.readUnsigned(hart_offset::kAssemblyNumber, 3), 0x0A0B0Cu);

    // 2024 is 0x07E8, held as E8 07.
    ASSERT_TRUE(hart.writeUnsigned(hart_offset::kYear, 2, 2024));
    EXPECT_EQ(Bytes(hart.field(hart_offset::kYear, 2)), (std::vector<std::uint8_t>{0xE8, 0x07}));

    // 100.0f is the IEEE-754 pattern 0x42C80000, held as 00 00 C8 42.
    ASSERT_TRUE(hart.writeFloat(hart_offset::kPvUpper, 100.0f));
    EXPECT_EQ(Bytes(hart.field(hart_offset::kPvUpper, 4)),
              (std::vector<std::uint8_t>{0x00, 0x00, 0xC8, 0x42}));
    EXPECT_EQ(hart.readFloat(hart_offset::kPvUpper), 100.0f);
    // A width below the value keeps only its low bytes and touches nothing more.
    ASSERT_TRUE(hart.writeUnsigned(hart_offset::kDay, 1, 0x1234));
    EXPECT_EQ(hart.readUnsigned(hart_offset::kDay, 1), 0x34u);
    EXPECT_EQ(hart.readUnsigned(hart_offset::kMonth, 1), 0u);
}

TEST(StorageBlocks, AccessOutsideTheBlockChangesAndReadsNothing) {
    HartBlock hart;
    const std::vector<std::uint8_t> before = Bytes(hart.bytes());
    // Each write is refused: 308 + 2 = 310 and 306 + 4 = 310 both pass the 309-byte end, offset
    // 309 is past it, a width of 9 is too wide, and an offset of size_t(-1) must not wrap around
    // in offset plus width. The snapshot shows that no byte was written.
    EXPECT_FALSE(hart.writeUnsigned(308, 2, 0xFFFF));
    EXPECT_FALSE(hart.writeUnsigned(309, 1, 1));
    EXPECT_FALSE(hart.writeUnsigned(0, 9, 1));  // wider than a value
    EXPECT_FALSE(hart.writeFloat(306, 1.0f));
    EXPECT_FALSE(hart.writeUnsigned(static_cast<std::size_t>(-1), 2, 1));
    EXPECT_EQ(Bytes(hart.bytes()), before);

    ASSERT_TRUE(hart.writeUnsigned(308, 1, 0x55));
    EXPECT_EQ(hart.readUnsigned(308, 1), 0x55u);
    // A read that does not fit gives 0: 308 + 2 and 307 + 4 both pass the end.
    EXPECT_EQ(hart.readUnsigned(308, 2), 0u);
    EXPECT_EQ(hart.readFloat(307), 0.0f);
    // A field that does not fit is an empty span, while 300 + 9 ends exactly at 309. A zero width
    // at the end is an empty but valid span.
    EXPECT_TRUE(hart.field(300, 10).empty());
    EXPECT_TRUE(hart.field(static_cast<std::size_t>(-2), 4).empty());
    EXPECT_EQ(hart.field(300, 9).size(), 9u);
    EXPECT_EQ(hart.field(309, 0).size(), 0u);
}

TEST(StorageBlocks, TextsEndAtTheirZeroByteTheirLimitOrTheBlock) {
    HartBlock hart;
    // With a limit of 8, "TAG-0123456" keeps its first 8 characters and a zero at kTag + 8, so a
    // text of limit n takes n + 1 bytes.
    ASSERT_TRUE(hart.writeText(hart_offset::kTag, 8, "TAG-0123456"));
    EXPECT_EQ(hart.readText(hart_offset::kTag, 8), "TAG-0123");
    EXPECT_EQ(hart.readUnsigned(hart_offset::kTag + 8, 1), 0u);  // the ending zero

    ASSERT_TRUE(hart.writeText(hart_offset::kMessage, 32, "ab"));
    EXPECT_EQ(hart.readText(hart_offset::kMessage, 32), "ab");

    // Without a zero byte a read stops at its limit, and at the block's end.
    for (std::uint8_t& byte : hart.field(hart_offset::kDeviceId, 31)) {
        byte = 'x';
    }
    EXPECT_EQ(hart.readText(hart_offset::kDeviceId, 20), std::string(20, 'x'));
    EXPECT_EQ(hart.readText(hart_offset::kDeviceId, 500), std::string(31, 'x'));
    // An offset past the block reads as empty.
    EXPECT_EQ(hart.readText(400, 10), "");

    // A text whose ending zero would fall outside is refused whole.
    const std::vector<std::uint8_t> before = Bytes(hart.bytes());
    // At 305, eight characters and their zero would need bytes up to 313, so nothing is written.
    // Limit 3 needs 305..308, which fits.
    EXPECT_FALSE(hart.writeText(305, 8, "abcdefgh"));
    EXPECT_EQ(Bytes(hart.bytes()), before);
    EXPECT_TRUE(hart.writeText(305, 3, "abcdefgh"));
    EXPECT_EQ(hart.readText(305, 10), "abc");
}

TEST(StorageBlocks, FieldsReachTheirBlock) {
    StorageBlocks blocks;
    blocks.gateway.writeUnsigned(gateway_offset::kPvUnit, 1, 39);
    blocks.process.writeFloat(process_offset::kPercentOfRange, 50.0f);
    blocks.hart.writeUnsigned(hart_offset::Unit(2), 1, 7);

    EXPECT_EQ(Bytes(blocks.bytesOf({BlockId::Gateway, gateway_offset::kPvUnit, 1})),
              std::vector<std::uint8_t>{39});
    // Offset 171 is hart_offset::Unit(2).
    EXPECT_EQ(Bytes(blocks.bytesOf({BlockId::Hart, 171, 1})), std::vector<std::uint8_t>{7});
    EXPECT_EQ(blocks.bytesOf({BlockId::Process, process_offset::kPercentOfRange, 4}).size(), 4u);
    // BlockId::None has no bytes. Process 30 + 4 = 34 passes 32, and Gateway 186 + 2 = 188 passes
    // 187.
    EXPECT_TRUE(blocks.bytesOf({BlockId::None, 0, 4}).empty());
    EXPECT_TRUE(blocks.bytesOf({BlockId::Process, 30, 4}).empty());
    EXPECT_TRUE(blocks.bytesOf({BlockId::Gateway, 186, 2}).empty());

    // clear() zeroes every block.
    blocks.clear();
    EXPECT_EQ(blocks.gateway.readUnsigned(gateway_offset::kPvUnit, 1), 0u);
    EXPECT_EQ(blocks.process.readFloat(process_offset::kPercentOfRange), 0.0f);
}

TEST(StorageBlocks, ValuesByField) {
    StorageBlocks blocks;
    // Nine bytes hold 8 characters and the zero. The 0xEE fill makes any stray write visible, and
    // the reads at 8 and 9 take kTag as offset 0.
    const StorageField tag{BlockId::Hart, hart_offset::kTag, 9};  // 8 characters and the zero
    for (std::uint8_t& byte : blocks.hart.field(0, 16)) {
        byte = 0xEE;
    }
    ASSERT_TRUE(blocks.writeText(tag, "ABCDEFGHIJKL"));
    EXPECT_EQ(blocks.readText(tag), "ABCDEFGH");
    EXPECT_EQ(blocks.hart.readUnsigned(8, 1), 0u);
    EXPECT_EQ(blocks.hart.readUnsigned(9, 1), 0xEEu);  // the byte after the field is untouched
    ASSERT_TRUE(blocks.writeText(tag, "AB"));
    EXPECT_EQ(blocks.readText(tag), "AB");

    const StorageField assembly{BlockId::Hart, hart_offset::kAssemblyNumber, 3};
    // 0xFF123456 in a 3-byte field keeps 0x123456, and the byte after the field stays 0.
    ASSERT_TRUE(blocks.writeUnsigned(assembly, 0xFF123456));
    EXPECT_EQ(blocks.readUnsigned(assembly), 0x123456u);  // only the field's three bytes
    EXPECT_EQ(blocks.hart.readUnsigned(hart_offset::kAssemblyNumber + 3, 1), 0u);

    const StorageField upper{BlockId::Hart, hart_offset::kPvUpper, 4};
    ASSERT_TRUE(blocks.writeFloat(upper, -2.5f));
    EXPECT_EQ(blocks.readFloat(upper), -2.5f);
    EXPECT_EQ(blocks.hart.readFloat(hart_offset::kPvUpper), -2.5f);

    // No field, a float in a field of another size, a field past the block.
    const std::vector<std::uint8_t> before = Bytes(blocks.hart.bytes());
    // A default field, a float in a 1-byte field, and a text of 21 bytes at 300 are all refused,
    // leaving the block unchanged. Reads of such fields give "" or 0.
    EXPECT_FALSE(blocks.writeText({}, "x"));
    EXPECT_FALSE(blocks.writeUnsigned({}, 1));
    EXPECT_FALSE(blocks.writeFloat({BlockId::Hart, hart_offset::kDay, 1}, 1.0f));
    EXPECT_FALSE(blocks.writeText({BlockId::Hart, 300, 21}, "x"));
    EXPECT_EQ(Bytes(blocks.hart.bytes()), before);
    EXPECT_EQ(blocks.readText({}), "");
    EXPECT_EQ(blocks.readUnsigned({BlockId::Gateway, 186, 2}), 0u);
    EXPECT_EQ(blocks.readFloat({BlockId::Hart, hart_offset::kPvUpper, 2}), 0.0f);
}

TEST(StorageBlocks, OffsetFormulasPerDeviceVariable) {
    using namespace gateway_offset;
    // Each formula steps from a base per device variable. For example, hart_offset::Unit(2) is 171
    // and Unit(5) is 174, one byte per variable.
    EXPECT_EQ(Sur(0), 12u);
    EXPECT_EQ(Sul(1), 28u);
    EXPECT_EQ(MinSpan(5), 80u);
    EXPECT_EQ(Class(5), 105u);
    EXPECT_EQ(DefaultUnit(5), 113u);
    EXPECT_EQ(DvAddress(5), 130u);
    EXPECT_EQ(Scaling(5), 154u);
    EXPECT_EQ(hart_offset::Unit(5), 174u);
}

}  // namespace
}  // namespace kvx
