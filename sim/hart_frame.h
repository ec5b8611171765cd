#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx::sim {

// Delimiters: the low three bits give the frame type (2 master request,
// 6 slave reply, 1 burst), bit 7 the address length (0: one byte, 1: five).
constexpr std::uint8_t kShortRequest = 0x02;
constexpr std::uint8_t kLongRequest = 0x82;
constexpr std::uint8_t kShortReply = 0x06;
constexpr std::uint8_t kLongReply = 0x86;
constexpr std::uint8_t kShortBurst = 0x01;
constexpr std::uint8_t kLongBurst = 0x81;
constexpr std::uint8_t kPreamble = 0xFF;
constexpr std::size_t kLongAddressSize = 5;

// Exclusive-or of the bytes: the HART longitudinal parity.
std::uint8_t checksumOf(const std::uint8_t* bytes, std::size_t count);

// One request as a slave hears it: delimiter through checksum.
struct MasterFrame {
    // Delimiter, 5 address bytes, command, count, 255 data bytes, checksum.
    static constexpr std::size_t kMaxSize = 1 + kLongAddressSize + 2 + 255 + 1;

    std::array<std::uint8_t, kMaxSize> bytes{};
    std::size_t size = 0;
    std::uint8_t preambles = 0;
    bool checksumOk = false;

    bool isLong() const { return (bytes[0] & 0x80) != 0; }
    std::size_t addressSize() const { return isLong() ? kLongAddressSize : 1; }
    const std::uint8_t* address() const { return &bytes[1]; }
    std::uint8_t command() const { return bytes[1 + addressSize()]; }
    std::uint8_t byteCount() const { return bytes[2 + addressSize()]; }
    const std::uint8_t* data() const { return &bytes[3 + addressSize()]; }
};

// Finds master requests in the byte stream of the wire, one byte at a time.
// A request needs at least two preambles; a silence longer than kMaxGapMs
// inside a frame abandons it, as a real receiver's character time-out would.
class MasterFrameParser {
  public:
    static constexpr std::uint64_t kMaxGapMs = 200;

    // True when `byte` completed a frame; frame() holds it until the next call.
    bool feed(std::uint8_t byte, std::uint64_t nowMs);
    const MasterFrame& frame() const { return frame_; }

  private:
    enum class State { Hunting, Address, Command, Count, Data, Checksum };

    void restart();
    void store(std::uint8_t byte) { frame_.bytes[frame_.size++] = byte; }

    State state_ = State::Hunting;
    MasterFrame frame_;
    std::size_t preambles_ = 0;
    std::size_t dataLeft_ = 0;
    std::uint64_t lastByteMs_ = 0;
};

// A slave reply, delimiter through checksum (no preambles). The byte count
// covers the two status bytes and the data.
std::vector<std::uint8_t> buildReplyFrame(std::uint8_t delimiter, const std::uint8_t* address,
                                          std::size_t addressSize, std::uint8_t command,
                                          std::uint8_t responseCode, std::uint8_t deviceStatus,
                                          const std::uint8_t* data, std::size_t dataSize);

}  // namespace kvx::sim
