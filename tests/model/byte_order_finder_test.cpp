// The finder names the gateway's float formats by the digits technicians
// use, and keeps only the readings of a pair that can be a measurement.
#include <gtest/gtest.h>

#include "model/byte_order_finder.h"

namespace kvx {
namespace {

TEST(ByteOrderFinder, FormatsByTheirDigits) {
    struct Case {
        const char* digits;
        std::optional<std::uint32_t> format;
    };
    const Case cases[] = {
        {"0123", 0u},           {"3210", 1u},           {"1032", 2u},       {"2301", 3u},
        {"2 3 0 1", 3u},        {"2310", std::nullopt}, {"", std::nullopt}, {"01234", std::nullopt},
        {"abcd", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatFormatOfDigits(c.digits), c.format) << c.digits;
    }
}

TEST(ByteOrderFinder, OnlyTheRightOrderOfAValueCanBeAMeasurement) {
    // 123.456 is 42 F6 E9 79; an instrument with its words swapped (2 3 0 1)
    // holds E9 79 42 F6, which the other three orders read as -1.9e25,
    // -9.9e32 and 1.5e35.
    EXPECT_EQ(PlausibleFloatFormats(ReadPair({0xE9, 0x79, 0x42, 0xF6})),
              std::vector<std::uint32_t>{3});
    EXPECT_EQ(PlausibleFloatFormats(ReadPair({0x42, 0xF6, 0xE9, 0x79})),
              std::vector<std::uint32_t>{0});
    // A value whose low word is zero leaves two: 100.0 (42 C8 00 00) with its
    // bytes swapped is -198656, a number too. Zero reads as zero every way.
    EXPECT_EQ(PlausibleFloatFormats(ReadPair({0x42, 0xC8, 0x00, 0x00})),
              (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(PlausibleFloatFormats(ReadPair({0, 0, 0, 0})),
              (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace kvx
