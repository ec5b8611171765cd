#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// The register and coil image of the Modbus slave instrument behind the gateway.
struct ModbusImage {
    static constexpr std::size_t kSize = 256;

    std::array<std::uint16_t, kSize> holding{};
    std::array<bool, kSize> coils{};
    std::array<bool, kSize> inputs{};

    // False when the registers the type needs lie outside the image.
    bool readValue(std::uint16_t address, std::uint8_t type, std::uint32_t& value) const;
    bool writeValue(std::uint16_t address, std::uint8_t type, std::uint32_t value);

    // Up to 32 coils or inputs from `address`, the first one in bit 0.
    static bool readBits(const std::array<bool, kSize>& bits, std::uint16_t address,
                         std::uint8_t count, std::uint32_t& value);
};

}  // namespace kvx::sim
