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

std::size_t registersOf(const ModbusDataType& type) {
    return type.width == 4 ? 2 : 1;
}

bool fits(std::uint16_t address, std::size_t count) {
    return count <= ModbusImage::kSize && address <= ModbusImage::kSize - count;
}

}  // namespace

const ModbusDataType& modbusDataType(std::uint8_t code) {
    return kDataTypes[code < kModbusDataTypeCount ? code : 0];
}

bool ModbusImage::readValue(std::uint16_t address, std::uint8_t type, std::uint32_t& value) const {
    const ModbusDataType& t = modbusDataType(type);
    if (!fits(address, registersOf(t))) {
        return false;
    }
    value = 0;
    for (std::size_t k = 0; k < 2 * registersOf(t); ++k) {
        const int held = t.layout[k];
        if (held < 0) {
            continue;
        }
        const std::uint16_t reg = holding[address + k / 2];
        const std::uint32_t byte = k % 2 == 0 ? reg >> 8 : reg & 0xFF;
        value |= byte << (8 * (t.width - 1 - held));
    }
    return true;
}

bool ModbusImage::writeValue(std::uint16_t address, std::uint8_t type, std::uint32_t value) {
    const ModbusDataType& t = modbusDataType(type);
    if (!fits(address, registersOf(t))) {
        return false;
    }
    for (std::size_t k = 0; k < 2 * registersOf(t); ++k) {
        const int held = t.layout[k];
        if (held < 0) {
            continue;
        }
        const auto byte = static_cast<std::uint16_t>((value >> (8 * (t.width - 1 - held))) & 0xFF);
        std::uint16_t& reg = holding[address + k / 2];
        reg = k % 2 == 0 ? static_cast<std::uint16_t>((reg & 0x00FF) | (byte << 8))
                         : static_cast<std::uint16_t>((reg & 0xFF00) | byte);
    }
    return true;
}

bool ModbusImage::readBits(const std::array<bool, kSize>& bits, std::uint16_t address,
                           std::uint8_t count, std::uint32_t& value) {
    if (count == 0 || count > 32 || !fits(address, count)) {
        return false;
    }
    value = 0;
    for (std::uint8_t i = 0; i < count; ++i) {
        if (bits[address + i]) {
            value |= 1u << i;
        }
    }
    return true;
}

}  // namespace kvx::sim
