#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

namespace kvx::sim {

// Data types of the Modbus register tests, codes 0..19. The digits of a name
// tell which byte of the value (0 = most significant) each register byte holds,
// in register order (first register's high byte first).
struct ModbusDataType {
    const char* name;
    std::uint8_t width;  // bytes of the value: 1, 2 or 4
    bool isSigned;
    bool isFloat;
    // Value byte held by each register byte; -1 leaves that byte alone.
    std::array<std::int8_t, 4> layout;
};

constexpr std::uint8_t kModbusDataTypeCount = 20;
const ModbusDataType& modbusDataType(std::uint8_t code);  // code below kModbusDataTypeCount

// "Float 0 1 2 3"; the float byte orders 0..3 (the gateway's float format and
// the instrument's own order) are the four float types from it, in order.
constexpr std::uint8_t kFirstFloatDataType = 16;

// Registers a value of the type takes: 1 or 2.
std::size_t registersOf(const ModbusDataType& type);
// The value a type reads from its registers (given in register order).
std::uint32_t valueFromRegisters(const ModbusDataType& type, const std::uint16_t* registers);
// Puts a value into its registers; bytes the type leaves alone keep theirs.
void valueIntoRegisters(const ModbusDataType& type, std::uint32_t value, std::uint16_t* registers);

// The four tables of a Modbus slave.
enum class ModbusTableId : std::uint8_t { Coils, DiscreteInputs, HoldingRegisters, InputRegisters };

// One table: the addresses it has, with their values. An address it lacks is
// a gap, which a slave answers with "illegal data address".
template <typename T>
class ModbusTable {
  public:
    bool has(std::uint16_t address) const { return cells_.contains(address); }
    // Whether every address from `first` on, `count` of them, is there; false
    // for none and for a run past 65535.
    bool hasAll(std::uint32_t first, std::uint32_t count) const {
        if (count == 0 || first + count > 0x10000) {
            return false;
        }
        auto at = cells_.find(static_cast<std::uint16_t>(first));
        for (std::uint32_t i = 0; i < count; ++i, ++at) {
            if (at == cells_.end() || at->first != first + i) {
                return false;
            }
        }
        return true;
    }
    // The value, 0 at a gap.
    T operator[](std::uint16_t address) const {
        const auto at = cells_.find(address);
        return at == cells_.end() ? T{} : at->second;
    }
    // The value to change; fills a gap with the address first (a test may
    // put a register where the map has none; the simulator itself never does).
    T& operator[](std::uint16_t address) { return cells_[address]; }
    // Puts the address into the table with its value.
    void put(std::uint16_t address, T value) { cells_[address] = value; }
    std::size_t size() const { return cells_.size(); }

    bool operator==(const ModbusTable&) const = default;

  private:
    std::map<std::uint16_t, T> cells_;
};

// The registers, coils and inputs of the Modbus slave instrument behind the
// gateway, as its map lays them out; the values that move are not kept here
// but worked out when read (instrument.h).
struct ModbusImage {
    ModbusTable<std::uint16_t> holding;
    ModbusTable<std::uint16_t> inputRegisters;
    ModbusTable<bool> coils;
    ModbusTable<bool> discreteInputs;

    // A holding register value of a test data type; false when a register it
    // needs is a gap.
    bool readValue(std::uint16_t address, std::uint8_t type, std::uint32_t& value) const;
    // The same the other way; nothing is written when a register is a gap.
    bool writeValue(std::uint16_t address, std::uint8_t type, std::uint32_t value);

    bool operator==(const ModbusImage&) const = default;
};

}  // namespace kvx::sim
