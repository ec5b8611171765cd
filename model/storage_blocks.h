#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvx {

// Values inside a run of bytes: numbers least significant byte first, texts
// as 8-bit code page bytes ended by a zero byte.

// An unsigned number of 1 to 8 bytes; 0 for an empty or longer run.
std::uint64_t ReadLittleEndian(std::span<const std::uint8_t> bytes);
// false, and nothing written, for an empty run or one longer than 8 bytes.
bool WriteLittleEndian(std::span<std::uint8_t> bytes, std::uint64_t value);
// The bytes up to the first zero byte or the end of the run.
std::string ReadZeroEndedText(std::span<const std::uint8_t> bytes);
// The text's first bytes (at most the run's size less one) and a zero byte
// after them; false, and nothing written, for an empty run.
bool WriteZeroEndedText(std::span<std::uint8_t> bytes, std::string_view text);

// A fixed byte area holding parameter values. Every access is checked against
// the block's size: a read outside gives nothing (zero or an empty text) and
// a write outside changes nothing and answers false.
template <std::size_t Size>
class StorageBlock {
  public:
    static constexpr std::size_t kSize = Size;

    std::span<std::uint8_t, Size> bytes() { return data_; }
    std::span<const std::uint8_t, Size> bytes() const { return data_; }

    void clear() { data_.fill(0); }

    // The bytes [offset, offset + count), or an empty span when they do not
    // all lie inside the block.
    std::span<std::uint8_t> field(std::size_t offset, std::size_t count) {
        if (!fits(offset, count)) {
            return {};
        }
        return std::span<std::uint8_t>(data_).subspan(offset, count);
    }
    std::span<const std::uint8_t> field(std::size_t offset, std::size_t count) const {
        if (!fits(offset, count)) {
            return {};
        }
        return std::span<const std::uint8_t>(data_).subspan(offset, count);
    }

    // Unsigned value of 1 to 8 bytes.
    std::uint64_t readUnsigned(std::size_t offset, std::size_t width) const {
        return ReadLittleEndian(field(offset, width));
    }
    bool writeUnsigned(std::size_t offset, std::size_t width, std::uint64_t value) {
        return WriteLittleEndian(field(offset, width), value);
    }

    // IEEE 754 single.
    float readFloat(std::size_t offset) const {
        return std::bit_cast<float>(static_cast<std::uint32_t>(readUnsigned(offset, 4)));
    }
    bool writeFloat(std::size_t offset, float value) {
        return writeUnsigned(offset, 4, std::bit_cast<std::uint32_t>(value));
    }

    // The bytes from offset up to the first zero byte, at most maxBytes and
    // never past the block's end: the raw code page text.
    std::string readText(std::size_t offset, std::size_t maxBytes) const {
        if (offset > Size) {
            return {};
        }
        return ReadZeroEndedText(
            field(offset, maxBytes < Size - offset ? maxBytes : Size - offset));
    }
    // Puts the text's first bytes (at most maxBytes) and a zero byte after
    // them; false, and nothing written, when those do not fit in the block.
    bool writeText(std::size_t offset, std::size_t maxBytes, std::string_view text) {
        const std::size_t count = text.size() < maxBytes ? text.size() : maxBytes;
        return WriteZeroEndedText(field(offset, count + 1), text);
    }

    static constexpr bool fits(std::size_t offset, std::size_t count) {
        return offset <= Size && count <= Size - offset;
    }

  private:
    std::array<std::uint8_t, Size> data_{};
};

// HART identity and PV configuration; written verbatim into configuration files.
using HartBlock = StorageBlock<309>;
// Gateway Modbus settings and the six device variables; written verbatim into
// configuration files.
using GatewayBlock = StorageBlock<187>;
// Loop current and percent of range; never saved.
using ProcessBlock = StorageBlock<32>;

// Byte offsets in HartBlock. Texts take their maximum length plus the ending
// zero byte.
namespace hart_offset {
inline constexpr std::size_t kTag = 0;          // at most 8 characters
inline constexpr std::size_t kLongTag = 16;     // at most 32 bytes
inline constexpr std::size_t kDescriptor = 68;  // at most 16 characters
inline constexpr std::size_t kDay = 90;
inline constexpr std::size_t kMonth = 91;
inline constexpr std::size_t kYear = 92;  // 2 bytes, full year
inline constexpr std::size_t kPollAddress = 95;
inline constexpr std::size_t kMessage = 96;          // at most 32 characters
inline constexpr std::size_t kAssemblyNumber = 140;  // 3 bytes
inline constexpr std::size_t kPvTransferFunction = 161;
inline constexpr std::size_t kPvAlarmSelect = 168;
inline constexpr std::size_t kUnit0 = 169;      // unit of device variable n at kUnit0 + n
inline constexpr std::size_t kPvDamping = 196;  // float
inline constexpr std::size_t kPvLower = 200;    // float
inline constexpr std::size_t kPvUpper = 204;    // float
inline constexpr std::size_t kPvCode = 224;     // device variable mapped to PV
inline constexpr std::size_t kSvCode = 225;
inline constexpr std::size_t kTvCode = 226;
inline constexpr std::size_t kQvCode = 227;
inline constexpr std::size_t kWriteProtect = 229;
inline constexpr std::size_t kManufacturer = 234;  // 2 bytes
inline constexpr std::size_t kDeviceType = 236;    // 2 bytes
inline constexpr std::size_t kHartRevision = 244;
inline constexpr std::size_t kDeviceRevision = 245;
inline constexpr std::size_t kSoftwareRevision = 246;
inline constexpr std::size_t kHardwareRevision = 247;
inline constexpr std::size_t kLongAddress = 248;    // at most 20 bytes
inline constexpr std::size_t kDeviceId = 278;       // at most 20 bytes
inline constexpr std::size_t kBlockComplete = 308;  // 1 after a complete read

constexpr std::size_t Unit(std::size_t n) {
    return kUnit0 + n;
}
}  // namespace hart_offset

// Byte offsets in GatewayBlock.
namespace gateway_offset {
inline constexpr std::size_t kBaudrate = 0;
inline constexpr std::size_t kParity = 1;
inline constexpr std::size_t kStopBits = 2;
inline constexpr std::size_t kModbusAddress = 3;
inline constexpr std::size_t kOpMode = 4;
inline constexpr std::size_t kPvSource = 5;
inline constexpr std::size_t kFloatFormat = 6;
inline constexpr std::size_t kPvRemoteOp = 7;
inline constexpr std::size_t kDvCmd = 8;
inline constexpr std::size_t kStatusCmd = 9;
inline constexpr std::size_t kStatusBits = 10;
inline constexpr std::size_t kValidDvNum = 11;
inline constexpr std::size_t kSur0 = 12;              // float, stride 12
inline constexpr std::size_t kSul0 = 16;              // float, stride 12
inline constexpr std::size_t kMinSpan0 = 20;          // float, stride 12
inline constexpr std::size_t kClass0 = 85;            // stride 4, the three bytes after each unused
inline constexpr std::size_t kDefaultUnit0 = 108;     // stride 1
inline constexpr std::size_t kPvRegisterLower = 116;  // 2 bytes
inline constexpr std::size_t kPvRegisterUpper = 118;  // 2 bytes
inline constexpr std::size_t kDvAddress0 = 120;       // 2 bytes, stride 2
inline constexpr std::size_t kStatusRegister = 132;   // 2 bytes
inline constexpr std::size_t kScaling0 = 134;         // float, stride 4
inline constexpr std::size_t kPvUnit = 182;
inline constexpr std::size_t kActuatorSupport = 183;
inline constexpr std::size_t kBlockComplete = 184;  // 1 after a complete read

constexpr std::size_t Sur(std::size_t n) {
    return kSur0 + 12 * n;
}
constexpr std::size_t Sul(std::size_t n) {
    return kSul0 + 12 * n;
}
constexpr std::size_t MinSpan(std::size_t n) {
    return kMinSpan0 + 12 * n;
}
constexpr std::size_t Class(std::size_t n) {
    return kClass0 + 4 * n;
}
constexpr std::size_t DefaultUnit(std::size_t n) {
    return kDefaultUnit0 + n;
}
constexpr std::size_t DvAddress(std::size_t n) {
    return kDvAddress0 + 2 * n;
}
constexpr std::size_t Scaling(std::size_t n) {
    return kScaling0 + 4 * n;
}
}  // namespace gateway_offset

// Byte offsets in ProcessBlock.
namespace process_offset {
inline constexpr std::size_t kLoopCurrent = 0;     // float, mA
inline constexpr std::size_t kPercentOfRange = 4;  // float
}  // namespace process_offset

// Which of the three blocks a storage field lies in.
enum class BlockId : std::uint8_t { None, Hart, Gateway, Process };

// A parameter's field: block, first byte and byte count (for a text the
// maximum length plus its ending zero byte).
struct StorageField {
    BlockId block = BlockId::None;
    std::uint16_t offset = 0;
    std::uint16_t size = 0;

    constexpr bool present() const { return block != BlockId::None; }
    // Two fields are the same when they start at the same byte of the same block.
    constexpr bool sameStart(const StorageField& other) const {
        return block == other.block && offset == other.offset;
    }
};

// The three blocks, owned by the application and shared by the worker and the
// pages.
struct StorageBlocks {
    HartBlock hart;
    GatewayBlock gateway;
    ProcessBlock process;

    void clear() {
        hart.clear();
        gateway.clear();
        process.clear();
    }

    // Both blocks hold a complete read of the device: only then may a file
    // be saved from them.
    bool complete() const {
        return hart.readUnsigned(hart_offset::kBlockComplete, 1) == 1 &&
               gateway.readUnsigned(gateway_offset::kBlockComplete, 1) == 1;
    }
    void markComplete(bool complete) {
        hart.writeUnsigned(hart_offset::kBlockComplete, 1, complete ? 1 : 0);
        gateway.writeUnsigned(gateway_offset::kBlockComplete, 1, complete ? 1 : 0);
    }

    // The bytes of a field, empty when it has none or lies outside its block.
    std::span<std::uint8_t> bytesOf(const StorageField& field);
    std::span<const std::uint8_t> bytesOf(const StorageField& field) const;

    // A field's value, as the binding table describes it: a number of the
    // field's size, a float in a 4-byte field, a text of at most the field's
    // size less its ending zero byte. A field that is none or lies outside
    // reads as 0 or empty and is never written (false).
    std::uint64_t readUnsigned(const StorageField& field) const {
        return ReadLittleEndian(bytesOf(field));
    }
    bool writeUnsigned(const StorageField& field, std::uint64_t value) {
        return WriteLittleEndian(bytesOf(field), value);
    }
    float readFloat(const StorageField& field) const;
    bool writeFloat(const StorageField& field, float value);
    std::string readText(const StorageField& field) const {
        return ReadZeroEndedText(bytesOf(field));
    }
    bool writeText(const StorageField& field, std::string_view text) {
        return WriteZeroEndedText(bytesOf(field), text);
    }
};

}  // namespace kvx
