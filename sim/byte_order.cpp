/*
 * Converts between host numbers and the big-endian byte sequences of requests and replies one byte
 * at a time through u8, so each direction keeps its bounds test in one place.
 */
#include "sim/byte_order.h"

#include <cstring>

namespace kvx::sim {

std::uint32_t floatBits(float value) {
    std::uint32_t bits = 0;
    // memcpy copies the float's bit pattern into the integer without breaking aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatFromBits(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t WireReader::bigEndian(std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // Each byte is shifted in below the earlier ones, so 0x12 then 0x34 gives 0x1234. A read
        // past the end shifts in 0.
        value = (value << 8) | u8();
    }
    return value;
}

std::uint8_t WireReader::u8() {
    // The position does not move past the end, so later reads keep yielding 0.
    if (position_ >= size_) {
        overrun_ = true;
        return 0;
    }
    return data_[position_++];
}

std::uint16_t WireReader::u16() {
    return static_cast<std::uint16_t>(bigEndian(2));
}
std::uint32_t WireReader::u24() {
    return bigEndian(3);
}
std::uint32_t WireReader::u32() {
    return bigEndian(4);
}
float WireReader::f32() {
    return floatFromBits(bigEndian(4));
}

void WireReader::bytes(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = u8();
    }
}

void WireWriter::u8(std::uint8_t value) {
    if (size_ >= kCapacity) {
        overflow_ = true;
        return;
    }
    buffer_[size_++] = value;
}

void WireWriter::bigEndian(std::uint32_t value, std::size_t width) {
    // Bytes go out starting from the most significant byte of the width, so u24(0x123456) writes
    // 0x12, 0x34, 0x56.
    for (std::size_t i = width; i > 0; --i) {
        u8(static_cast<std::uint8_t>(value >> (8 * (i - 1))));
    }
}

void WireWriter::u16(std::uint16_t value) {
    bigEndian(value, 2);
}
void WireWriter::u24(std::uint32_t value) {
    bigEndian(value, 3);
}
void WireWriter::u32(std::uint32_t value) {
    bigEndian(value, 4);
}
void WireWriter::f32(float value) {
    bigEndian(floatBits(value), 4);
}

void WireWriter::bytes(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        u8(data[i]);
    }
}

}  // namespace kvx::sim
