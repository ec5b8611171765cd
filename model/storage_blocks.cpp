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

std::span<std::uint8_t> StorageBlocks::bytesOf(const StorageField& field) {
    return FieldBytes(*this, field);
}

std::span<const std::uint8_t> StorageBlocks::bytesOf(const StorageField& field) const {
    return FieldBytes(*this, field);
}

}  // namespace kvx
