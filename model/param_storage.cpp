/*
 * Moves one parameter's value between its field in the storage blocks and a ParamValue, and maps
 * field addresses back to table rows. StoreToBlock writes numbers through writeUnsigned and texts
 * through the codec's ANSI conversion, cut to TextCapacity. ValueFromBlock reads a value back and
 * widens a device type code with the revision and manufacturer bytes of the hart block.
 * TakeFromBlock and ValueAsFileHolds add the control check and the uncut text read on top of
 * ValueFromBlock. FindBindingByAddress walks ParamRows and compares each row's StorageAddress.
 */
#include "model/param_storage.h"

#include <algorithm>

#include "model/enum_tables.h"
#include "model/param_value.h"

namespace kvx {
namespace {

// A float counts as numeric: its bits sit in the low 32 bits of ParamValue::value, so they are
// written and read as an unsigned number.
bool IsNumeric(std::uint32_t type) {
    return type == kTypeUnsigned || type == kTypeFloat || type == kTypeEnum;
}

// Both text kinds are kept in the field as zero-ended ANSI and are not packed here; a packed row's
// field is sized for the unpacked characters (len*4/3+1, e.g. 33 bytes for len 24).
bool IsTextual(std::uint32_t type) {
    return type == kTypeText || type == kTypePackedText;
}

// The field's text bytes without the room of its ending zero byte.
std::span<const std::uint8_t> TextBytes(const ParamBinding& binding, const StorageBlocks& blocks) {
    // TextCapacity is one less than the text field's StorageSizeOf, so a 33-byte field of a type-6
    // row with len 32 yields its first 32 bytes; the min covers a shorter or empty span from
    // bytesOf.
    const std::span<const std::uint8_t> field = blocks.bytesOf(binding.storage);
    return field.first(std::min(field.size(), TextCapacity(binding)));
}

}  // namespace

void StoreToBlock(const ParamBinding& binding, const ParamValue& value, StorageBlocks& blocks,
                  const AnsiCodec& codec) {
    // The ctrlId test also stops the end row (ctrlId 0); a len of zero or less leaves nothing to
    // write.
    if (!binding.storage.present() || binding.ctrlId == 0 || binding.len <= 0) {
        return;
    }
    if (IsNumeric(binding.type)) {
        blocks.writeUnsigned(binding.storage, value.value);
        return;
    }
    if (IsTextual(binding.type)) {
        blocks.writeText(binding.storage, codec.toAnsi(value.text, TextCapacity(binding)));
    }
}

std::optional<ParamValue> ValueFromBlock(const ParamBinding& binding, const StorageBlocks& blocks,
                                         const AnsiCodec& codec) {
    // There is no ctrlId test here, so a row with a field is read even where TakeFromBlock would
    // give nothing.
    if (!binding.storage.present()) {
        return std::nullopt;
    }
    ParamValue value;
    if (IsTextual(binding.type)) {
        value.text = codec.fromAnsi(ReadZeroEndedText(TextBytes(binding, blocks)));
        return value;
    }
    if (!IsNumeric(binding.type)) {
        return std::nullopt;
    }
    value.value = blocks.readUnsigned(binding.storage);
    // A device type code is widened with the manufacturer: a revision byte of 5, manufacturer 0x26
    // and code 0x7A give 0x267A; revision 7 or more, or a code above 0xFF, keeps the code.
    if (binding.enumTable == ENUM_DEVICE_TYPE) {
        const auto revision =
            static_cast<std::uint32_t>(blocks.hart.readUnsigned(hart_offset::kHartRevision, 1));
        const auto manufacturer =
            static_cast<std::uint32_t>(blocks.hart.readUnsigned(hart_offset::kManufacturer, 2));
        value.value =
            ExpandDeviceTypeCode(static_cast<std::uint32_t>(value.value), revision, manufacturer);
    }
    return value;
}

std::optional<ParamValue> TakeFromBlock(const ParamBinding& binding, const StorageBlocks& blocks,
                                        const AnsiCodec& codec) {
    if (binding.ctrlId == 0) {
        return std::nullopt;
    }
    return ValueFromBlock(binding, blocks, codec);
}

std::optional<ParamValue> ValueAsFileHolds(const ParamBinding& binding, const StorageBlocks& blocks,
                                           const AnsiCodec& codec) {
    std::optional<ParamValue> value = TakeFromBlock(binding, blocks, codec);
    // Rereads the whole field instead of TextBytes, so a text with no zero byte within the
    // capacity runs on into the field's last byte.
    if (value && IsTextual(binding.type)) {
        value->text = codec.fromAnsi(ReadZeroEndedText(blocks.bytesOf(binding.storage)));
    }
    return value;
}

const void* StorageAddress(const StorageBlocks& blocks, const StorageField& field) {
    const std::span<const std::uint8_t> bytes = blocks.bytesOf(field);
    // The empty span of a field that is none gives nullptr, which FindBindingByAddress refuses at
    // once.
    return bytes.empty() ? nullptr : bytes.data();
}

std::int32_t FindBindingByAddress(const StorageBlocks& blocks, const void* address) {
    if (address == nullptr) {
        return -1;
    }
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (StorageAddress(blocks, rows[i].storage) == address) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

}  // namespace kvx
