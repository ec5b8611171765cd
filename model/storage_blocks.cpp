/*
 * Maps a StorageField to its bytes in one of three blocks and reads or writes little-endian
 * numbers, floats and zero-ended texts there; a field FieldBytes cannot place gets an empty span,
 * read as 0 or empty and never written.
 */
#include "model/storage_blocks.h"

namespace kvx {
namespace {

// Shared by the const and the mutable access.
template <typename Blocks>
auto FieldBytes(Blocks& blocks, const StorageField& field) -> decltype(blocks.hart.field(0, 0)) {
    switch (field.block) {
        case BlockId::Hart:
            return blocks.hart.field(field.offset, field.size);
        case BlockId::Gateway:
            return blocks.gateway.field(field.offset, field.size);
        case BlockId::Process:
            return blocks.process.field(field.offset, field.size);
        case BlockId::None:
            break;
    }
    return {};
}

}  // namespace

std::uint64_t ReadLittleEndian(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > 8) {
        return 0;
    }
    std::uint64_t value = 0;
    // Walks from the last byte down so the first byte ends least significant: {0x34, 0x12} gives
    // 0x1234; an empty run gives 0.
    for (std::size_t i = bytes.size(); i > 0; --i) {
        value = (value << 8) | bytes[i - 1];
    }
    return value;
}

bool WriteLittleEndian(std::span<std::uint8_t> bytes, std::uint64_t value) {
    if (bytes.empty() || bytes.size() > 8) {
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only the value's low bytes are kept: 0x12345 in a 2-byte run writes 0x45, 0x23.
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return true;
}

std::string ReadZeroEndedText(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (byte == 0) {
            break;
        }
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

bool WriteZeroEndedText(std::span<std::uint8_t> bytes, std::string_view text) {
    if (bytes.empty()) {
        return false;
    }
    // Leaves room for the zero byte: "abcdef" in a 4-byte run writes "abc" then 0; a shorter
    // text's zero lands just after it.
    const std::size_t count = text.size() < bytes.size() ? text.size() : bytes.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(text[i]);
    }
    bytes[count] = 0;
    return true;
}

std::span<std::uint8_t> StorageBlocks::bytesOf(const StorageField& field) {
    return FieldBytes(*this, field);
}

std::span<const std::uint8_t> StorageBlocks::bytesOf(const StorageField& field) const {
    return FieldBytes(*this, field);
}

float StorageBlocks::readFloat(const StorageField& field) const {
    // Only a 4-byte field holds a float; any other size reads 0.0f rather than reinterpreting its
    // bytes.
    if (field.size != 4) {
        return 0.0f;
    }
    return std::bit_cast<float>(static_cast<std::uint32_t>(readUnsigned(field)));
}

bool StorageBlocks::writeFloat(const StorageField& field, float value) {
    if (field.size != 4) {
        return false;
    }
    return writeUnsigned(field, std::bit_cast<std::uint32_t>(value));
}

}  // namespace kvx
