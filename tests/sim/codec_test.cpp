/*
 * Checks the simulator's wire-level helpers against hand-computed bytes. It covers six-bit packed
 * ASCII in both directions, the big-endian reader, the bounded writer, the byte-by-byte master
 * frame parser and the reply frame builder. The parser tests go through feedAll, which collects
 * each frame the parser reports complete while bytes are fed at one timestamp.
 */
#include <gtest/gtest.h>

#include "sim/byte_order.h"
#include "sim/hart_frame.h"
#include "sim/packed_ascii.h"
#include "tests/sim/sim_fixture.h"

namespace kvx::sim::test {
namespace {

TEST(PackedAscii, PacksATagByHand) {
    // T=0x14 A=0x01 G=0x07 '1'=0x31 -> 0101 0000 0001 0001 1111 0001; four spaces -> 82 08 20.
    std::uint8_t packed[6] = {};
    packAscii("tag1", packed, sizeof packed);
    EXPECT_EQ(Bytes(packed, packed + 6), (Bytes{0x50, 0x11, 0xF1, 0x82, 0x08, 0x20}));
    // Lowercase input comes back uppercase, so the round trip gives "TAG1" and not "tag1".
    EXPECT_EQ(unpackAscii(packed, sizeof packed), "TAG1");
}

TEST(PackedAscii, KeepsOnlyWhatFitsAndCompletesAStartedGroup) {
    std::uint8_t packed[6] = {};
    packAscii("ABCDEFGHIJ", packed, sizeof packed);
    EXPECT_EQ(unpackAscii(packed, sizeof packed), "ABCDEFGH");
    // Four bytes are one whole group and a started one, completed with packed
    // spaces: E survives, the two bits of F that remain read as '@'.
    EXPECT_EQ(unpackAscii(packed, 4), "ABCDE@");
}

TEST(PackedAscii, MapsCharactersOutsideTheSixBitSetByTheirLowBits) {
    std::uint8_t packed[3] = {};
    // '`' (0x60) keeps its low six bits 0x20 and '{' (0x7B) keeps 0x3B, which unpack as a space
    // and ';'.
    packAscii("`{", packed, sizeof packed);
    EXPECT_EQ(unpackAscii(packed, sizeof packed), " ;");
}

TEST(WireReader, ReadsBigEndianAndNeverPastTheEnd) {
    const std::uint8_t data[] = {0x42, 0xC8, 0x00, 0x00, 0x01};
    WireReader r(data, sizeof data);
    // The bytes 0x42 0xC8 0x00 0x00, most significant first, are the IEEE-754 single for 100.0.
    EXPECT_FLOAT_EQ(r.f32(), 100.0f);
    EXPECT_EQ(r.u16(), 0x0100);  // one byte left: the missing one reads as zero
    // The short read leaves the overrun flag set for the caller to check.
    EXPECT_TRUE(r.overrun());
}

TEST(WireWriter, DropsWhatDoesNotFit) {
    WireWriter w;
    // Filling to exactly kCapacity one byte at a time is still within bounds.
    for (std::size_t i = 0; i < WireWriter::kCapacity; ++i) {
        w.u8(1);
    }
    EXPECT_FALSE(w.overflow());
    // A four-byte value with no room left is not written in part: size stays at kCapacity and
    // overflow is set.
    w.u32(7);
    EXPECT_TRUE(w.overflow());
    EXPECT_EQ(w.size(), WireWriter::kCapacity);
}

// Feeds bytes at one instant; the frames completed along the way.
std::vector<MasterFrame> feedAll(MasterFrameParser& parser, const Bytes& bytes,
                                 std::uint64_t at = 0) {
    std::vector<MasterFrame> frames;
    for (std::uint8_t b : bytes) {
        // feed returns true on the byte that completes a frame, and frame() is read at once,
        // before the next byte can start another.
        if (parser.feed(b, at)) {
            frames.push_back(parser.frame());
        }
    }
    return frames;
}

TEST(MasterFrameParser, FindsALongFrameAfterNoise) {
    Bytes wire{0x00, 0x13, 0xFF, 0x55};  // noise, a lone preamble, noise
    const Bytes frame{0xFF, 0xFF, 0xFF, 0x82, 0x26, 0xA1, 0x2B, 0x00, 0x01, 0x0D, 0x01, 0x07, 0x00};
    wire.insert(wire.end(), frame.begin(), frame.end());
    // The last byte is replaced by the XOR of the delimiter through the data byte, which is the
    // checksum the parser verifies.
    wire.back() =
        static_cast<std::uint8_t>(0x82 ^ 0x26 ^ 0xA1 ^ 0x2B ^ 0x00 ^ 0x01 ^ 0x0D ^ 0x01 ^ 0x07);
    MasterFrameParser parser;
    const auto frames = feedAll(parser, wire);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].checksumOk);
    EXPECT_TRUE(frames[0].isLong());
    EXPECT_EQ(frames[0].command(), 0x0D);
    EXPECT_EQ(frames[0].byteCount(), 1);
    EXPECT_EQ(frames[0].data()[0], 0x07);
    // Only the three 0xFF directly before the delimiter 0x82 count as preambles; the earlier lone
    // 0xFF is cut off by 0x55.
    EXPECT_EQ(frames[0].preambles, 3);
}

TEST(MasterFrameParser, NeedsTwoPreamblesAndFlagsABadChecksum) {
    MasterFrameParser parser;
    // One preamble is not enough: this frame has a correct checksum (0x02^0x00^0x00^0x00 = 0x02)
    // and is still ignored.
    EXPECT_TRUE(feedAll(parser, {0xFF, 0x02, 0x00, 0x00, 0x00, 0x02}).empty());
    // With two preambles the frame is delivered even though its checksum 0x03 is wrong; only
    // checksumOk reports the mismatch.
    const auto frames = feedAll(parser, {0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x03});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].checksumOk);
}

TEST(MasterFrameParser, AbandonsAFrameInterruptedByALongSilence) {
    MasterFrameParser parser;
    EXPECT_TRUE(feedAll(parser, {0xFF, 0xFF, 0x02, 0x00}, 0).empty());
    // The rest arrives much later: it is not the end of that frame.
    EXPECT_TRUE(feedAll(parser, {0x00, 0x00, 0x02}, MasterFrameParser::kMaxGapMs + 1).empty());
    // After the abandoned frame, a fresh frame at a later time parses normally, so the parser has
    // returned to hunting for preambles.
    EXPECT_EQ(feedAll(parser, {0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x02}, 1000).size(), 1u);
}

TEST(ReplyFrame, CountsTheStatusBytesAndEndsWithTheChecksum) {
    const std::uint8_t address[] = {0x05};
    const std::uint8_t data[] = {0x11, 0x22};
    // Byte count 0x04 covers the two status bytes 0x00 and 0x40 plus the two data bytes, and the
    // checksum is the XOR of every byte before it.
    const auto frame = buildReplyFrame(kShortReply, address, 1, 0x01, 0x00, 0x40, data, 2);
    EXPECT_EQ(frame, (Bytes{0x06, 0x05, 0x01, 0x04, 0x00, 0x40, 0x11, 0x22,
                            0x06 ^ 0x05 ^ 0x01 ^ 0x04 ^ 0x40 ^ 0x11 ^ 0x22}));
}

}  // namespace
}  // namespace kvx::sim::test
