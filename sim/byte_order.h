#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvx::sim {

// HART carries every number most significant byte first. The reader and the
// writer below are the only places in the simulator that know it.

std::uint32_t floatBits(float value);
float floatFromBits(std::uint32_t bits);

// Reads big-endian fields from a request. Reading past the end yields zeros and
// marks the reader as overrun, so a short request can never touch memory beyond it.
class WireReader {
  public:
    WireReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t size() const { return size_; }
    std::size_t remaining() const { return size_ - position_; }
    bool overrun() const { return overrun_; }
    const std::uint8_t* data() const { return data_; }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u24();
    std::uint32_t u32();
    float f32();
    void bytes(std::uint8_t* out, std::size_t count);

  private:
    std::uint32_t bigEndian(std::size_t width);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool overrun_ = false;
};

// Collects the data bytes of a reply: at most 253, since the byte count of a
// frame also covers the two status bytes. Writes beyond it are dropped and
// marked, never stored.
class WireWriter {
  public:
    static constexpr std::size_t kCapacity = 253;

    void u8(std::uint8_t value);
    void u16(std::uint16_t value);
    void u24(std::uint32_t value);
    void u32(std::uint32_t value);
    void f32(float value);
    void bytes(const std::uint8_t* data, std::size_t count);
    void clear() { size_ = 0; }

    const std::uint8_t* data() const { return buffer_.data(); }
    std::size_t size() const { return size_; }
    bool overflow() const { return overflow_; }

  private:
    void bigEndian(std::uint32_t value, std::size_t width);

    std::array<std::uint8_t, kCapacity> buffer_{};
    std::size_t size_ = 0;
    bool overflow_ = false;
};

}  // namespace kvx::sim
