// Every reading of a register pair from its four bytes, worked out by hand:
// a float in each of the four byte orders, the integers, and the readings
// that cannot be a measurement.
#include "model/register_reading.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kvx::test {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

// The float orders as PairReading::floats holds them.
constexpr std::size_t kAbcd = 0;  // "Float 0 1 2 3"
constexpr std::size_t kDcba = 1;  // "Float 3 2 1 0"
constexpr std::size_t kBadc = 2;  // "Float 1 0 3 2"
constexpr std::size_t kCdab = 3;  // "Float 2 3 0 1"

TEST(RegisterReading, AFloatInEachByteOrderReadsRightInThatOrderOnly) {
    // 10.0 is 0x41200000 and -123.456 is 0xC2F6E979 (A the most significant
    // byte); each case is its bytes as an instrument of that order puts them
    // into the registers.
    struct Case {
        Bytes bytes;
        std::size_t order;
        float value;
    };
    const Case cases[] = {
        {{0x41, 0x20, 0x00, 0x00}, kAbcd, 10.0f},     {{0x00, 0x00, 0x20, 0x41}, kDcba, 10.0f},
        {{0x20, 0x41, 0x00, 0x00}, kBadc, 10.0f},     {{0x00, 0x00, 0x41, 0x20}, kCdab, 10.0f},
        {{0xC2, 0xF6, 0xE9, 0x79}, kAbcd, -123.456f}, {{0x79, 0xE9, 0xF6, 0xC2}, kDcba, -123.456f},
        {{0xF6, 0xC2, 0x79, 0xE9}, kBadc, -123.456f}, {{0xE9, 0x79, 0xC2, 0xF6}, kCdab, -123.456f},
    };
    for (const Case& c : cases) {
        const PairReading reading = ReadPair(c.bytes);
        for (std::size_t order = 0; order < reading.floats.size(); ++order) {
            const FloatReading& f = reading.floats[order];
            ASSERT_NE(f.type, nullptr);
            EXPECT_EQ(f.type->code, 16 + order);
            if (order == c.order) {
                EXPECT_EQ(f.value, c.value) << f.type->text;
                EXPECT_TRUE(f.canBeMeasurement()) << f.type->text;
            } else {
                EXPECT_NE(f.value, c.value) << f.type->text;
            }
        }
    }
}

TEST(RegisterReading, IntegersOfThePairAndOfEachRegister) {
    const PairReading reading = ReadPair({0xFF, 0xFF, 0xFF, 0xFE});
    EXPECT_EQ(reading.unsigned32, 4294967294u);
    EXPECT_EQ(reading.signed32, -2);
    EXPECT_EQ(reading.words[0].unsigned16, 65535);
    EXPECT_EQ(reading.words[0].signed16, -1);
    EXPECT_EQ(reading.words[1].unsigned16, 65534);
    EXPECT_EQ(reading.words[1].signed16, -2);
    EXPECT_EQ(RegisterHexText(reading.words[1].unsigned16), "0xFFFE");
    EXPECT_EQ(RegisterHexText(0x41), "0x0041");

    const PairReading small = ReadPair({0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(small.unsigned32, 0x12345678u);
    EXPECT_EQ(small.signed32, 0x12345678);
    EXPECT_EQ(small.words[0].unsigned16, 0x1234);
    EXPECT_EQ(small.words[1].signed16, 0x5678);
    EXPECT_EQ(PairBytes(0x12345678), (Bytes{0x12, 0x34, 0x56, 0x78}));
}

TEST(RegisterReading, ReadingsThatCannotBeAMeasurementAreMarked) {
    // Each in the order 0 1 2 3.
    struct Case {
        Bytes bytes;
        FloatDoubt doubt;
    };
    const Case cases[] = {
        {{0x7F, 0xC0, 0x00, 0x00}, FloatDoubt::NotANumber},
        {{0xFF, 0x80, 0x00, 0x00}, FloatDoubt::Infinite},
        {{0x7F, 0x80, 0x00, 0x00}, FloatDoubt::Infinite},
        {{0x00, 0x00, 0x00, 0x01}, FloatDoubt::Denormal},
        {{0x80, 0x7F, 0xFF, 0xFF}, FloatDoubt::Denormal},
        {{0x50, 0x15, 0x02, 0xF9}, FloatDoubt::OutOfRange},  // 1e10
        {{0xD0, 0x15, 0x02, 0xF9}, FloatDoubt::OutOfRange},  // -1e10
        {{0x4E, 0x6E, 0x6B, 0x28}, FloatDoubt::None},        // 1e9: the largest taken
        {{0x00, 0x00, 0x00, 0x00}, FloatDoubt::None},        // zero is a measurement
        {{0x1F, 0x6A, 0xFB, 0x3C}, FloatDoubt::Tiny},        // 4.97e-20
        {{0x30, 0x89, 0x70, 0x5F}, FloatDoubt::None},        // 1e-9: the smallest taken
        {{0x00, 0x80, 0x00, 0x00}, FloatDoubt::Tiny},        // the smallest normal float
    };
    for (const Case& c : cases) {
        const PairReading reading = ReadPair(c.bytes);
        const FloatReading& f = reading.floats[kAbcd];
        EXPECT_EQ(f.doubt, c.doubt) << f.value;
        EXPECT_EQ(f.canBeMeasurement(), c.doubt == FloatDoubt::None) << f.value;
        EXPECT_EQ(FloatDoubtName(c.doubt).empty(), c.doubt == FloatDoubt::None);
    }
    // The 10.0 of an instrument with the order 2 3 0 1, read the other ways:
    // a denormal in the orders that put its zero bytes first.
    const PairReading wrong = ReadPair({0x00, 0x00, 0x41, 0x20});
    EXPECT_EQ(wrong.floats[kAbcd].doubt, FloatDoubt::Denormal);
    EXPECT_EQ(wrong.floats[kBadc].doubt, FloatDoubt::Denormal);
    EXPECT_TRUE(wrong.floats[kCdab].canBeMeasurement());
}

TEST(RegisterReading, OrdersNamedPlainlyFromTheDataTypeTable) {
    const auto types = ModbusDataTypes();
    EXPECT_EQ(ByteOrderLabel(types[16]), "Float 0 1 2 3（高字在前，ABCD）");
    EXPECT_EQ(ByteOrderLabel(types[17]), "Float 3 2 1 0（低字在前，字节互换，DCBA）");
    EXPECT_EQ(ByteOrderLabel(types[18]), "Float 1 0 3 2（高字在前，字节互换，BADC）");
    EXPECT_EQ(ByteOrderLabel(types[19]), "Float 2 3 0 1（低字在前，CDAB）");
    EXPECT_EQ(ByteOrderLabel(types[17], Language::English),
              "Float 3 2 1 0 (low word first, bytes swapped, DCBA)");
    // The integer types of the same orders are named alike.
    for (std::size_t order = 0; order < kFloatOrderCount; ++order) {
        EXPECT_EQ(ByteOrderLetters(types[8 + order]), ByteOrderLetters(types[16 + order]));
        EXPECT_EQ(types[12 + order].plainOrder, types[16 + order].plainOrder);
    }
    EXPECT_EQ(ByteOrderOf(types[19]), (Bytes{2, 3, 0, 1}));
}

}  // namespace
}  // namespace kvx::test
