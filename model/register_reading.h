#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/language.h"
#include "model/modbus_test.h"

namespace kvx {

// Every way a register, or a pair of registers, can be read, all at once:
// what the technician needs to recognise a value whose type and byte order
// nobody wrote down. The gateway hands the pair over unchanged as "Unsigned
// Long 0 1 2 3"; the other readings are worked out here.

// The data type that brings a register pair's four bytes as they stand in the
// registers, and the one that brings a lone register's two.
inline constexpr std::uint8_t kRawPairDataType = 12;     // "Unsigned Long 0 1 2 3"
inline constexpr std::uint8_t kRawRegisterDataType = 6;  // "Unsigned Short 0 1"

// Why a float reading cannot be a measurement; None when it can.
enum class FloatDoubt : std::uint8_t {
    None,
    NotANumber,
    Infinite,
    Denormal,    // too small to be normal: the bits of something else
    OutOfRange,  // beyond ±1e9, more than any instrument measures
    Tiny,        // nonzero and within ±1e-9: the bits of a value read in the wrong order
};

FloatDoubt DoubtOf(float value);
// Why, in a language: "非数值", ... or "nan", "infinite", "denormal", "beyond
// ±1e9", "within ±1e-9" (kvxctl's JSON keys); empty for None.
std::string_view FloatDoubtName(FloatDoubt doubt, Language language = Language::Chinese);

// The pair read as a float in one byte order.
struct FloatReading {
    const ModbusDataType* type = nullptr;  // one of the four float data types
    float value = 0;
    FloatDoubt doubt = FloatDoubt::None;

    bool canBeMeasurement() const { return doubt == FloatDoubt::None; }
};

// One register as unsigned and signed 16-bit (and as hexadecimal, with
// RegisterHexText).
struct WordReading {
    std::uint16_t unsigned16 = 0;
    std::int16_t signed16 = 0;
};

// Two registers' four bytes in register order (the first register's high
// byte first), read every way.
struct PairReading {
    std::array<std::uint8_t, 4> bytes{};
    std::array<WordReading, 2> words{};
    std::uint32_t unsigned32 = 0;  // high word first: "Unsigned Long 0 1 2 3"
    std::int32_t signed32 = 0;
    std::array<FloatReading, kFloatOrderCount> floats{};  // in the float data types' order
};

WordReading ReadWord(std::uint16_t word);
PairReading ReadPair(const std::array<std::uint8_t, 4>& bytes);
// The four bytes of a value read as kRawPairDataType.
std::array<std::uint8_t, 4> PairBytes(std::uint32_t rawPair);

// A register as the explorer shows it in hexadecimal: "0x41A0".
std::string RegisterHexText(std::uint16_t word);

}  // namespace kvx
