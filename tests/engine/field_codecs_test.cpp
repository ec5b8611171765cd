/*
 * Tests the packed-ASCII codec, in which every three bytes hold four six-bit characters, along
 * with ReverseBytes and the three-byte date codec. Packed pre-fills its output with 0xEE, so any
 * byte PackAscii leaves unwritten shows up in the comparisons.
 */
#include "engine/field_codecs.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kvx {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Packed(std::string_view text, std::size_t length) {
    Bytes out(length, 0xEE);
    PackAscii(text, out);
    return out;
}

TEST(PackAscii, LowerCaseLettersArePackedUpperCaseAndPaddedWithSpaces) {
    // Six bytes hold eight characters, so "abc" is padded with five spaces; the last three bytes
    // are one group of four packed spaces.
    EXPECT_EQ(Packed("abc", 6), (Bytes{0x04, 0x20, 0xE0, 0x82, 0x08, 0x20}));
    EXPECT_EQ(Packed("abc", 6), Packed("ABC     ", 6));
}

TEST(PackAscii, KeepsOnlyTheCharactersTheFieldHolds) {
    // Six bytes take eight characters; the rest are dropped.
    EXPECT_EQ(Packed("ABCDEFGHIJ", 6), Packed("ABCDEFGH", 6));
}

// Eight bytes are two full groups plus two bytes of a third, filled with the first two bytes of a
// packed-space group.
TEST(PackAscii, LengthNotAMultipleOfThreeEndsInPartialPackedSpaces) {
    const Bytes eight = Packed("ABCDEFGH", 8);
    const Bytes six = Packed("ABCDEFGH", 6);
    EXPECT_EQ(Bytes(eight.begin(), eight.begin() + 6), six);
    EXPECT_EQ(eight[6], 0x82);
    EXPECT_EQ(eight[7], 0x08);
}

TEST(PackAscii, EmptyOutputWritesNothing) {
    // No assertion: the case passes as long as the call with an empty span returns.
    PackAscii("ABC", std::span<std::uint8_t>());
}

TEST(UnpackAscii, TrailingSpacesBecomeZeroBytes) {
    const Bytes packed = {0x50, 0x11, 0xF1, 0x82, 0x08, 0x20};  // "TAG1    "
    std::array<char, 8> out{};
    // Six packed bytes always unpack to eight characters; the string overload stops at the first
    // zero byte.
    ASSERT_EQ(UnpackAscii(packed, out), 8u);
    EXPECT_EQ(std::string(out.data(), 8), std::string("TAG1\0\0\0\0", 8));
    EXPECT_EQ(UnpackAscii(packed), "TAG1");
}

TEST(UnpackAscii, AllSpacesKeepTheFirstCharacter) {
    const Bytes packed = {0x82, 0x08, 0x20, 0x82, 0x08, 0x20};
    std::array<char, 8> out{};
    ASSERT_EQ(UnpackAscii(packed, out), 8u);
    // Only the first space survives, so an all-blank field does not become empty.
    EXPECT_EQ(std::string(out.data(), 8), std::string(" \0\0\0\0\0\0\0", 8));
}

TEST(UnpackAscii, AStartedGroupIsCompletedWithPackedSpaces) {
    const Bytes packed = Packed("ABCDEFGH", 6);
    std::array<char, 8> out{};
    // Four bytes are one full group plus a started one. The count is rounded up to two groups,
    // eight characters, and the started group completes to 'E' and spaces.
    ASSERT_EQ(UnpackAscii(std::span(packed).first(4), out), 8u);
    EXPECT_EQ(std::string(out.data(), 5), "ABCDE");
}

TEST(UnpackAscii, RefusesAnOutputTooSmall) {
    const Bytes packed = Packed("ABCDEFGH", 6);
    std::array<char, 7> out{'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // Eight characters do not fit in seven, so it returns 0 and leaves the output untouched.
    EXPECT_EQ(UnpackAscii(packed, out), 0u);
    EXPECT_EQ(out[0], 'x');
}

TEST(PackedAscii, RoundTripShowsTheSixBitCharacterSet) {
    struct Case {
        std::string text;
        std::string back;
    };
    const std::vector<Case> cases = {
        {"tag1", "TAG1"},
        {"a`{b", "A ;B"},
        {"PT-101 A", "PT-101 A"},
        {"@[\\]^_", "@[\\]^_"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnpackAscii(Packed(c.text, 6)), c.back) << c.text;
    }
}

TEST(ReverseBytes, SwapsOnlyTwoToFourBytes) {
    struct Case {
        Bytes in;
        Bytes out;
    };
    // Lengths of one or of five and more come back unchanged.
    const std::vector<Case> cases = {
        {{1}, {1}},
        {{1, 2}, {2, 1}},
        {{1, 2, 3}, {3, 2, 1}},
        {{1, 2, 3, 4}, {4, 3, 2, 1}},
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
    };
    for (Case c : cases) {
        ReverseBytes(c.in);
        EXPECT_EQ(c.in, c.out);
    }
}

TEST(HartDateCodec, SplitsAndJoinsDayMonthYear) {
    // The year is stored as an offset from 1900: 124 means 2024 and 0 means 1900.
    const std::array<std::uint8_t, 3> wire = {31, 12, 124};
    const HartDate date = SplitDate(wire);
    EXPECT_EQ(date.day, 31);
    EXPECT_EQ(date.month, 12);
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(JoinDate(date), wire);
    EXPECT_EQ(JoinDate(HartDate{1, 2, 1900}), (std::array<std::uint8_t, 3>{1, 2, 0}));
}

}  // namespace
}  // namespace kvx
