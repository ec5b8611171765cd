/*
 * Decodes register values that the gateway hands over raw into every reading a technician might
 * recognise. A lone register becomes unsigned and signed 16-bit values and hexadecimal text. A
 * register pair becomes its four bytes, both words, unsigned and signed 32-bit values, and one
 * float for each float data type's byte order. ReadPair does the pair work on bytes in register
 * order, which PairBytes can take from a raw "Unsigned Long 0 1 2 3" value. Each float is then
 * judged by DoubtOf, whose bounds flag readings that are not finite, too large or too small to be
 * a measurement.
 */
#include "model/register_reading.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace kvx {
namespace {

// Larger readings are taken for the bits of something else.
constexpr float kLargestMeasurement = 1e9f;
constexpr float kSmallestMeasurement = 1e-9f;

// By FloatDoubt, None first.
// clang-format off
constexpr std::array<std::array<std::string_view, kLanguageCount>, 6> kDoubtNames = {{
    {"", ""},
    {"非数值", "nan"},
    {"无穷大", "infinite"},
    {"非规格化数", "denormal"},
    {"超出±1e9", "beyond ±1e9"},
    {"在±1e-9以内", "within ±1e-9"},
}};
// clang-format on

// The value whose bytes a data type's order puts in the registers as `bytes`.
std::uint32_t ValueInOrder(const ModbusDataType& type, const std::array<std::uint8_t, 4>& bytes) {
    // Byte i of the registers goes to bit 8 * (3 - order[i]), so order 0 is the most significant
    // byte. With {0,1,2,3} the bytes stand as read; with {3,2,1,0}, bytes[0] becomes the lowest
    // byte.
    const std::array<std::uint8_t, 4> order = ByteOrderOf(type);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * (3 - order[i]));
    }
    return value;
}

}  // namespace

FloatDoubt DoubtOf(float value) {
    // Classification comes first, so NaN and infinity never reach the magnitude tests below.
    switch (std::fpclassify(value)) {
        case FP_NAN:
            return FloatDoubt::NotANumber;
        case FP_INFINITE:
            return FloatDoubt::Infinite;
        case FP_SUBNORMAL:
            return FloatDoubt::Denormal;
        default:
            break;
    }
    const float magnitude = std::fabs(value);
    if (magnitude > kLargestMeasurement) {
        return FloatDoubt::OutOfRange;
    }
    // An exact zero is not Tiny, so 0 stays a possible measurement; 1e-12f is a normal float but
    // Tiny.
    return magnitude != 0 && magnitude < kSmallestMeasurement ? FloatDoubt::Tiny : FloatDoubt::None;
}

std::string_view FloatDoubtName(FloatDoubt doubt, Language language) {
    // The enum value indexes the rows directly, so kDoubtNames must stay in FloatDoubt's order.
    return kDoubtNames[static_cast<std::size_t>(doubt)][ColumnOf(language)];
}

WordReading ReadWord(std::uint16_t word) {
    return {word, static_cast<std::int16_t>(word)};
}

std::array<std::uint8_t, 4> PairBytes(std::uint32_t rawPair) {
    return {static_cast<std::uint8_t>(rawPair >> 24), static_cast<std::uint8_t>(rawPair >> 16),
            static_cast<std::uint8_t>(rawPair >> 8), static_cast<std::uint8_t>(rawPair)};
}

PairReading ReadPair(const std::array<std::uint8_t, 4>& bytes) {
    PairReading reading;
    reading.bytes = bytes;
    // bytes[0] is the most significant, so bytes {0x12,0x34,0x56,0x78} give 0x12345678, with the
    // words 0x1234 then 0x5678.
    reading.unsigned32 = static_cast<std::uint32_t>(bytes[0]) << 24 |
                         static_cast<std::uint32_t>(bytes[1]) << 16 |
                         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    reading.signed32 = static_cast<std::int32_t>(reading.unsigned32);
    reading.words = {ReadWord(static_cast<std::uint16_t>(reading.unsigned32 >> 16)),
                     ReadWord(static_cast<std::uint16_t>(reading.unsigned32))};
    const std::span<const ModbusDataType> types = ModbusDataTypes();
    // floats[i] is read with the i-th float data type counted from kFirstFloatDataType, so the
    // floats array follows the order of ModbusDataTypes.
    for (std::size_t i = 0; i < reading.floats.size(); ++i) {
        const ModbusDataType& type = types[kFirstFloatDataType + i];
        const float value = std::bit_cast<float>(ValueInOrder(type, bytes));
        reading.floats[i] = {&type, value, DoubtOf(value)};
    }
    return reading;
}

std::string RegisterHexText(std::uint16_t word) {
    std::array<char, 8> text{};
    // "0x%04X" pads to four uppercase digits: 65 becomes "0x0041", and seven characters plus the
    // terminator fill the buffer.
    std::snprintf(text.data(), text.size(), "0x%04X", static_cast<unsigned>(word));
    return text.data();
}

}  // namespace kvx
