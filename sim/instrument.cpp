/*
 * Simulates the Modbus instrument behind the gateway. placeInstrument resets the side and lays out
 * map entries into the image: bits, runs of equal words, and 32-bit register pairs in the
 * instrument's byte order. Sine and Valve entries are also recorded in `moving`, so their values
 * are worked out at read time from an InstrumentMoment. Each instrument request function checks
 * function, count and address against the image, in that order, and returns 0 or a Modbus
 * exception code. Register reads go through registerNow, which encodes moving values in the
 * current byte order.
 */
#include "sim/instrument.h"

#include <cmath>
#include <numbers>

#include "sim/byte_order.h"

namespace kvx::sim {

namespace {

// The array is indexed by baud rate code.
constexpr std::uint32_t kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 35700, 38400, 57600, 115200};
// The array is indexed by byte order number.
constexpr std::string_view kOrderDigits[kByteOrderCount] = {"0123", "3210", "1032", "2301"};

constexpr std::uint16_t kCoilOn = 0xFF00;
constexpr std::uint16_t kCoilOff = 0x0000;

// The float data type whose layout is the byte order.
const ModbusDataType& typeOfOrder(std::uint8_t order) {
    // The modulo keeps any order value among the four float data types.
    return modbusDataType(static_cast<std::uint8_t>(kFirstFloatDataType + order % kByteOrderCount));
}

bool holdsRegisters(ModbusTableId table) {
    return table == ModbusTableId::HoldingRegisters || table == ModbusTableId::InputRegisters;
}

// Any table other than InputRegisters gives the holding registers.
ModbusTable<std::uint16_t>& registerTable(ModbusImage& image, ModbusTableId table) {
    return table == ModbusTableId::InputRegisters ? image.inputRegisters : image.holding;
}
const ModbusTable<std::uint16_t>& registerTable(const ModbusImage& image, ModbusTableId table) {
    return table == ModbusTableId::InputRegisters ? image.inputRegisters : image.holding;
}
ModbusTable<bool>& bitTable(ModbusImage& image, ModbusTableId table) {
    return table == ModbusTableId::DiscreteInputs ? image.discreteInputs : image.coils;
}
const ModbusTable<bool>& bitTable(const ModbusImage& image, ModbusTableId table) {
    return table == ModbusTableId::DiscreteInputs ? image.discreteInputs : image.coils;
}

// The two registers of a 32-bit value in the byte order.
std::array<std::uint16_t, 2> registersInOrder(std::uint32_t value, std::uint8_t order) {
    std::array<std::uint16_t, 2> registers{};
    valueIntoRegisters(typeOfOrder(order), value, registers.data());
    return registers;
}

// Forgets the moving values that cover any register from first to last: one
// covers its first register and the next.
void dropSignals(InstrumentSignals& moving, ModbusTableId table, std::uint16_t first,
                 std::uint16_t last) {
    // The range starts one register early because a pair starting at first - 1 covers first; the
    // zero check avoids unsigned wrap. For example, dropping 10..10 erases the keys for 9 and 10.
    // The table sits in the high bits of the key, so the range stays within one table.
    const auto from = moving.lower_bound(signalKey(table, first == 0 ? 0 : first - 1));
    const auto to = moving.upper_bound(signalKey(table, last));
    moving.erase(from, to);
}

void place(ModbusSide& side, const MapEntry& entry) {
    // Widening to 32 bits lets `a <= last` end when last is 65535.
    const std::uint32_t first = entry.first;
    const std::uint32_t last = entry.last;
    if (entry.kind == MapEntry::Kind::Bit) {
        ModbusTable<bool>& bits = bitTable(side.image, entry.table);
        for (std::uint32_t a = first; a <= last; ++a) {
            bits.put(static_cast<std::uint16_t>(a), entry.value != 0);
        }
        return;
    }
    ModbusTable<std::uint16_t>& registers = registerTable(side.image, entry.table);
    if (entry.kind == MapEntry::Kind::Word) {
        // A constant word overwrites any moving value that covered these registers.
        dropSignals(side.moving, entry.table, entry.first, entry.last);
        for (std::uint32_t a = first; a <= last; ++a) {
            registers.put(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(entry.value));
        }
        return;
    }
    // Long, Sine and Valve entries take two registers, first and first + 1.
    const auto second = static_cast<std::uint16_t>(first + 1);
    dropSignals(side.moving, entry.table, entry.first, second);
    // Moving entries store 0 in the table; registerNow supplies their real value.
    const std::uint32_t value = entry.kind == MapEntry::Kind::Long ? entry.value : 0;
    const auto pair = registersInOrder(value, side.instrument.byteOrder);
    registers.put(entry.first, pair[0]);
    registers.put(second, pair[1]);
    if (entry.kind != MapEntry::Kind::Long) {
        side.moving[signalKey(entry.table, entry.first)] =
            InstrumentSignal{entry.kind, entry.base, entry.swing, entry.periodS};
    }
}

// A Valve signal is the actuator position; a Sine signal is base + swing * sin(2π t / period). For
// example, with a period of 10 s at 2500 ms the phase is π/2, giving base + swing.
float signalValue(const InstrumentSignal& signal, const InstrumentMoment& moment) {
    if (signal.kind == MapEntry::Kind::Valve) {
        return moment.valvePosition;
    }
    const double phase =
        2 * std::numbers::pi * static_cast<double>(moment.nowMs) / (signal.periodS * 1000.0);
    return static_cast<float>(signal.base + signal.swing * std::sin(phase));
}

// A register as the instrument reads it out: a moving value's word, or what
// the table holds.
std::uint16_t registerNow(const ModbusSide& side, ModbusTableId table, std::uint16_t address,
                          const InstrumentMoment& moment) {
    // The address may be word 0 of a pair starting here or word 1 of a pair starting one register
    // earlier; the `address < word` check avoids wrap at 0.
    for (const std::size_t word : {0, 1}) {
        if (address < word) {
            continue;
        }
        const auto found =
            side.moving.find(signalKey(table, static_cast<std::uint16_t>(address - word)));
        if (found != side.moving.end()) {
            const float value = signalValue(found->second, moment);
            // The value is encoded on each read, so a byteOrder change applies to moving values at
            // once.
            return registersInOrder(floatBits(value), side.instrument.byteOrder)[word];
        }
    }
    // Without a moving value the stored register is returned.
    return registerTable(side.image, table)[address];
}

}  // namespace

// Only codes 0..8 have a rate.
std::optional<std::uint32_t> baudOfCode(std::uint32_t code) {
    if (code >= std::size(kBaudRates)) {
        return std::nullopt;
    }
    return kBaudRates[code];
}

std::string_view byteOrderDigits(std::uint8_t order) {
    return kOrderDigits[order % kByteOrderCount];
}

// This is an exact match against the four digit strings.
std::optional<std::uint8_t> byteOrderOfDigits(std::string_view digits) {
    for (std::uint8_t order = 0; order < kByteOrderCount; ++order) {
        if (digits == kOrderDigits[order]) {
            return order;
        }
    }
    return std::nullopt;
}

void placeInstrument(ModbusSide& side, const InstrumentSetup& setup) {
    side.instrument = setup.settings;
    // The image and moving values are cleared so that nothing from an earlier map survives.
    side.image = ModbusImage{};
    side.moving.clear();
    for (const MapEntry& entry : (setup.map ? *setup.map : defaultInstrumentMap()).entries) {
        place(side, entry);
    }
}

bool instrumentAnswers(const ModbusSide& side, std::uint8_t address, const SerialSettings& line) {
    // Address 0 can never equal the instrument's address here, so a broadcast is never answered.
    return side.slaveOnline && address != 0 && address == side.instrument.address &&
           line == side.instrument.serial;
}

std::uint8_t instrumentReadRegisters(const ModbusSide& side, ModbusTableId table,
                                     std::uint16_t address, std::size_t count,
                                     std::uint16_t* registers, const InstrumentMoment& moment) {
    if (!holdsRegisters(table)) {
        return modbus_exception::kIllegalFunction;
    }
    // Count is checked before address, so a bad count on unmapped registers answers 3 and not 2.
    if (count == 0 || count > kMaxRegistersPerRead) {
        return modbus_exception::kIllegalDataValue;
    }
    // Every register in the range must be present, otherwise the whole request answers 2.
    if (!registerTable(side.image, table).hasAll(address, static_cast<std::uint32_t>(count))) {
        return modbus_exception::kIllegalDataAddress;
    }
    for (std::size_t i = 0; i < count; ++i) {
        registers[i] = registerNow(side, table, static_cast<std::uint16_t>(address + i), moment);
    }
    return 0;
}

std::uint8_t instrumentReadBits(const ModbusSide& side, ModbusTableId table, std::uint16_t address,
                                std::size_t count, bool* bits) {
    if (holdsRegisters(table)) {
        return modbus_exception::kIllegalFunction;
    }
    if (count == 0 || count > kMaxBitsPerRead) {
        return modbus_exception::kIllegalDataValue;
    }
    const ModbusTable<bool>& present = bitTable(side.image, table);
    if (!present.hasAll(address, static_cast<std::uint32_t>(count))) {
        return modbus_exception::kIllegalDataAddress;
    }
    for (std::size_t i = 0; i < count; ++i) {
        bits[i] = present[static_cast<std::uint16_t>(address + i)];
    }
    return 0;
}

std::uint8_t instrumentWriteCoil(ModbusSide& side, std::uint16_t address, std::uint16_t value) {
    // The value is checked before the address, so an invalid value on a missing coil answers 3.
    if (value != kCoilOn && value != kCoilOff) {
        return modbus_exception::kIllegalDataValue;
    }
    if (!side.image.coils.has(address)) {
        return modbus_exception::kIllegalDataAddress;
    }
    side.image.coils.put(address, value == kCoilOn);
    return 0;
}

std::uint8_t instrumentWriteRegisters(ModbusSide& side, std::uint16_t address, std::size_t count,
                                      const std::uint16_t* registers) {
    if (count == 0 || count > kMaxRegistersPerWrite) {
        return modbus_exception::kIllegalDataValue;
    }
    // Only holding registers are written, and `moving` is left untouched.
    if (!side.image.holding.hasAll(address, static_cast<std::uint32_t>(count))) {
        return modbus_exception::kIllegalDataAddress;
    }
    for (std::size_t i = 0; i < count; ++i) {
        side.image.holding.put(static_cast<std::uint16_t>(address + i), registers[i]);
    }
    return 0;
}

}  // namespace kvx::sim
