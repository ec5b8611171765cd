#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/modbus_image.h"

namespace kvx::sim {

// What one line of an instrument map puts at an address, or at each address
// of a range.
struct MapEntry {
    enum class Kind : std::uint8_t {
        Bit,    // a coil or discrete input, 0 or 1
        Word,   // one register
        Long,   // two registers: a 32-bit integer or a float's bits, in the instrument's order
        Sine,   // two registers: a float moving as base + swing · sin(2π t / period)
        Valve,  // two registers: the valve position the gateway's actuator commands move
    };

    ModbusTableId table = ModbusTableId::HoldingRegisters;
    std::uint16_t first = 0;
    std::uint16_t last = 0;  // the same as first except for a range of bits or words
    Kind kind = Kind::Word;
    std::uint32_t value = 0;  // Bit, Word, Long
    float base = 0;           // Sine
    float swing = 0;
    std::uint32_t periodS = 0;

    bool operator==(const MapEntry&) const = default;
};

// An instrument's register map, line by line: later lines win where they
// meet earlier ones. Every address no line names is a gap.
struct InstrumentMap {
    std::vector<MapEntry> entries;

    bool operator==(const InstrumentMap&) const = default;
};

// Where a map file stops making sense.
struct MapError {
    std::size_t line = 0;  // counted from 1; 0 for the file as a whole
    std::string reason;
};

// Larger files are refused before they are read through.
constexpr std::size_t kMaxMapFileBytes = 1 << 20;
// Addresses all lines together may place (a range places each of its own).
constexpr std::size_t kMaxMapPlacements = 4 * 65536;

// The map in a text, or nothing with the offending line in `error`. The text
// is untrusted: anything in it is either taken or refused with a reason.
std::optional<InstrumentMap> parseInstrumentMap(std::string_view text, MapError& error);
// The same from a file; `error` names the file and the line.
std::optional<InstrumentMap> loadInstrumentMap(const std::string& path, std::string& error);

// The built-in map, as text in the map format (kvx-gateway-sim
// --print-instrument-map shows it) and parsed.
extern const char* const kDefaultInstrumentMapText;
const InstrumentMap& defaultInstrumentMap();

}  // namespace kvx::sim
