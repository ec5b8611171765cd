#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "sim/device_variables.h"
#include "sim/instrument_map.h"
#include "sim/modbus_image.h"

namespace kvx::sim {

// Parity codes as the gateway numbers them (parameter 1).
enum class Parity : std::uint8_t { None = 0, Odd = 1, Even = 2 };

// How a serial line runs: both ends must agree on all three, or what one
// sends is noise to the other.
struct SerialSettings {
    std::uint32_t baud = 9600;
    Parity parity = Parity::None;
    std::uint8_t stopBits = 1;

    bool operator==(const SerialSettings&) const = default;
};

// The rates of the gateway's baud rate codes 0..8 (code 5 is the gateway's
// own 35700); nothing for another code.
std::optional<std::uint32_t> baudOfCode(std::uint32_t code);

// The four byte orders of a 32-bit value in two registers, numbered as the
// gateway's float format: 0 "0 1 2 3", 1 "3 2 1 0", 2 "1 0 3 2", 3 "2 3 0 1".
constexpr std::uint8_t kByteOrderCount = 4;
std::string_view byteOrderDigits(std::uint8_t order);  // "0123", "3210", "1032", "2301"
// The order its four digits name, e.g. 3 for "2301".
std::optional<std::uint8_t> byteOrderOfDigits(std::string_view digits);

// The instrument's own settings. The built-in ones match the gateway's
// factory settings: address 1, 9600 baud, no parity, 1 stop bit, order 0 1 2 3.
struct InstrumentSettings {
    std::uint8_t address = 1;  // 1..247
    SerialSettings serial;
    std::uint8_t byteOrder = 0;  // of its floats and 32-bit integers

    bool operator==(const InstrumentSettings&) const = default;
};

// What a simulated gateway's instrument starts as.
struct InstrumentSetup {
    InstrumentSettings settings;
    std::optional<InstrumentMap> map;  // nothing: the built-in map
};

// A register pair whose float value moves; worked out when read.
struct InstrumentSignal {
    MapEntry::Kind kind = MapEntry::Kind::Sine;  // Sine or Valve
    float base = 0;
    float swing = 0;
    std::uint32_t periodS = 0;

    bool operator==(const InstrumentSignal&) const = default;
};

// Moving registers by table and first register (see signalKey). Not named
// "signals", which Qt takes for a keyword in the front ends that include this.
using InstrumentSignals = std::map<std::uint32_t, InstrumentSignal>;
constexpr std::uint32_t signalKey(ModbusTableId table, std::uint16_t address) {
    return static_cast<std::uint32_t>(table) << 16 | address;
}

// The last Modbus pass-through test handed to the gateway.
struct ModbusTest {
    std::uint8_t function = 0;  // 0 until the first test
    std::uint8_t status = 0;    // outcome once finished: 0 done, 4 time-out, 5 data error
    std::uint8_t dataType = 0;
    std::uint64_t sentMs = 0;
    // Coil bits or register value read; after an exception (status 5) its code.
    std::uint32_t value = 0;
};

// The gateway's Modbus side: the RS-485 line and the instrument on it, a
// Modbus slave with its own settings and register map, and what the gateway
// last made of it.
struct ModbusSide {
    // A test may change these at any time; the byte order of values the map
    // placed (constants) changes with placeInstrument only, that of the
    // moving ones at once.
    InstrumentSettings instrument;
    ModbusImage image;            // the instrument's registers, coils and inputs
    InstrumentSignals moving;     // its registers whose values move
    bool slaveOnline = true;      // false: the instrument is off the line and answers nothing
    std::uint32_t latencyMs = 0;  // how long a test takes on the Modbus side
    ModbusTest test;
    // The gateway's last reading of each device variable, before scaling: what
    // it goes on reporting (as bad) while the instrument does not answer.
    std::array<std::optional<float>, kDeviceVariableCount> lastReadings{};
};

// Places the instrument: its settings, and its map (the built-in one when the
// setup has none) with 32-bit values in the instrument's byte order.
void placeInstrument(ModbusSide& side, const InstrumentSetup& setup);

// Modbus exception codes the instrument answers with.
namespace modbus_exception {
constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalDataAddress = 2;
constexpr std::uint8_t kIllegalDataValue = 3;
}  // namespace modbus_exception

// The most registers and bits one request may carry (the Modbus limits).
constexpr std::size_t kMaxRegistersPerRead = 125;
constexpr std::size_t kMaxRegistersPerWrite = 123;
constexpr std::size_t kMaxBitsPerRead = 2000;

// What the instrument sees of a moment: the time and the valve position.
struct InstrumentMoment {
    std::uint64_t nowMs = 0;
    float valvePosition = 0;
};

// Whether the instrument hears a request to `address` sent with `line`: it is
// on the line, the serial settings are its own and the address is its own
// (address 0, a broadcast, is never answered).
bool instrumentAnswers(const ModbusSide& side, std::uint8_t address, const SerialSettings& line);

// The instrument's side of each function: 0, or the exception code it answers.
// Reads of registers (holding or input) put `count` values in register order.
std::uint8_t instrumentReadRegisters(const ModbusSide& side, ModbusTableId table,
                                     std::uint16_t address, std::size_t count,
                                     std::uint16_t* registers, const InstrumentMoment& moment);
// Reads of bits (coils or discrete inputs), the first one in `bits[0]`.
std::uint8_t instrumentReadBits(const ModbusSide& side, ModbusTableId table, std::uint16_t address,
                                std::size_t count, bool* bits);
// Function 5: 0xFF00 on, 0x0000 off.
std::uint8_t instrumentWriteCoil(ModbusSide& side, std::uint16_t address, std::uint16_t value);
// Function 16 to holding registers. A register whose value moves takes the
// write, and its measurement wins again at the next read.
std::uint8_t instrumentWriteRegisters(ModbusSide& side, std::uint16_t address, std::size_t count,
                                      const std::uint16_t* registers);

}  // namespace kvx::sim
