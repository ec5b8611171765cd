/*
 * Holds the table of Modbus test data types and converts a value to and from the one or two 16-bit
 * holding registers it occupies. Each type's layout names, for every register byte in order, which
 * value byte it carries, with 0 being the most significant. ModbusImage uses these conversions on
 * its holding table. It checks that every register it needs is present before it reads or writes
 * anything.
 */
#include "sim/modbus_image.h"

namespace kvx::sim {

namespace {

// clang-format off
constexpr ModbusDataType kDataTypes[kModbusDataTypeCount] = {
    // name                      width signed float  layout
    {"Char 0",                   1,    true,  false, {0, -1, -1, -1}},
    {"Char 1",                   1,    true,  false, {-1, 0, -1, -1}},
    {"Unsigned Char 0",          1,    false, false, {0, -1, -1, -1}},
    {"Unsigned Char 1",          1,    false, false, {-1, 0, -1, -1}},
    {"Short 0 1",                2,    true,  false, {0, 1, -1, -1}},
    {"Short 1 0",                2,    true,  false, {1, 0, -1, -1}},
    {"Unsigned Short 0 1",       2,    false, false, {0, 1, -1, -1}},
    {"Unsigned Short 1 0",       2,    false, false, {1, 0, -1, -1}},
    {"Long 0 1 2 3",             4,    true,  false, {0, 1, 2, 3}},
    {"Long 3 2 1 0",             4,    true,  false, {3, 2, 1, 0}},
    {"Long 1 0 3 2",             4,    true,  false, {1, 0, 3, 2}},
    {"Long 2 3 0 1",             4,    true,  false, {2, 3, 0, 1}},
    {"Unsigned Long 0 1 2 3",    4,    false, false, {0, 1, 2, 3}},
    {"Unsigned Long 3 2 1 0",    4,    false, false, {3, 2, 1, 0}},
    {"Unsigned Long 1 0 3 2",    4,    false, false, {1, 0, 3, 2}},
    {"Unsigned Long 2 3 0 1",    4,    false, false, {2, 3, 0, 1}},
    {"Float 0 1 2 3",            4,    false, true,  {0, 1, 2, 3}},
    {"Float 3 2 1 0",            4,    false, true,  {3, 2, 1, 0}},
    {"Float 1 0 3 2",            4,    false, true,  {1, 0, 3, 2}},
    {"Float 2 3 0 1",            4,    false, true,  {2, 3, 0, 1}},
};
// clang-format on

}  // namespace

// An out-of-range code falls back to type 0 instead of indexing past the table, so code 25 gives
// "Char 0".
const ModbusDataType& modbusDataType(std::uint8_t code) {
    return kDataTypes[code < kModbusDataTypeCount ? code : 0];
}

std::size_t registersOf(const ModbusDataType& type) {
    // One- and two-byte types fit in one register; four-byte types take two.
    return type.width == 4 ? 2 : 1;
}

std::uint32_t valueFromRegisters(const ModbusDataType& type, const std::uint16_t* registers) {
    std::uint32_t value = 0;
    // Register byte k is the high byte of register k/2 when k is even and the low byte when k is
    // odd. Example: "Long 1 0 3 2" with registers {0x2211, 0x4433} places 0x22 at byte 1, 0x11 at
    // byte 0, 0x44 at byte 3 and 0x33 at byte 2, giving 0x11223344.
    for (std::size_t k = 0; k < 2 * registersOf(type); ++k) {
        const int held = type.layout[k];
        // isSigned and isFloat are not read here, so the result is the raw bits. A signed "Char 0"
        // whose byte is 0xFF returns 0xFF, not a sign-extended value.
        if (held < 0) {
            continue;
        }
        const std::uint16_t reg = registers[k / 2];
        const std::uint32_t byte = k % 2 == 0 ? reg >> 8 : reg & 0xFF;
        value |= byte << (8 * (type.width - 1 - held));
    }
    return value;
}

// The masks keep the other half of each register, so a one-byte type changes only its own byte.
// The caller must therefore fill `registers` with their current contents first.
void valueIntoRegisters(const ModbusDataType& type, std::uint32_t value, std::uint16_t* registers) {
    for (std::size_t k = 0; k < 2 * registersOf(type); ++k) {
        const int held = type.layout[k];
        if (held < 0) {
            continue;
        }
        const auto byte =
            static_cast<std::uint16_t>((value >> (8 * (type.width - 1 - held))) & 0xFF);
        std::uint16_t& reg = registers[k / 2];
        reg = k % 2 == 0 ? static_cast<std::uint16_t>((reg & 0x00FF) | (byte << 8))
                         : static_cast<std::uint16_t>((reg & 0xFF00) | byte);
    }
}

bool ModbusImage::readValue(std::uint16_t address, std::uint8_t type, std::uint32_t& value) const {
    const ModbusDataType& t = modbusDataType(type);
    const std::size_t count = registersOf(t);
    // The check must come first because the const operator[] returns 0 at a gap rather than
    // failing. hasAll also refuses a run past 65535, so address + 1 cannot wrap for a two-register
    // type.
    if (!holding.hasAll(address, static_cast<std::uint32_t>(count))) {
        return false;
    }
    // registers[1] stays 0 for a one-register type; the conversion never reads it then.
    std::uint16_t registers[2] = {holding[address], 0};
    if (count == 2) {
        registers[1] = holding[static_cast<std::uint16_t>(address + 1)];
    }
    value = valueFromRegisters(t, registers);
    return true;
}

bool ModbusImage::writeValue(std::uint16_t address, std::uint8_t type, std::uint32_t value) {
    const ModbusDataType& t = modbusDataType(type);
    const std::size_t count = registersOf(t);
    if (!holding.hasAll(address, static_cast<std::uint32_t>(count))) {
        return false;
    }
    const auto second = static_cast<std::uint16_t>(address + 1);
    // The current contents are read first so that a one-byte type keeps the byte it leaves alone.
    std::uint16_t registers[2] = {holding[address],
                                  count == 2 ? holding[second] : std::uint16_t{0}};
    valueIntoRegisters(t, value, registers);
    // Nothing is put until the gap check has passed, so a failed write leaves the table unchanged.
    holding.put(address, registers[0]);
    if (count == 2) {
        holding.put(second, registers[1]);
    }
    return true;
}

}  // namespace kvx::sim
