#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/language.h"
#include "model/ansi_codec.h"
#include "model/storage_blocks.h"

namespace kvx {

// The values each gateway on a loop must have of its own: one configuration
// file commissions many gateways, and these tell them apart (tag, long tag,
// descriptor, message, date, final assembly number, poll address). The
// window's download dialog and kvxctl download --set both set them here.

// Their rows, in the order a technician fills them in: tag, long tag,
// descriptor, message, year, month, day, final assembly number, poll address.
std::span<const std::size_t> PerDeviceRows();

// A value as the user typed it for a row.
struct TypedValue {
    std::size_t row = 0;
    std::string text;
};

// Why a typed value was not taken: its row and the words for the user.
struct ValueRefusal {
    std::size_t row = 0;
    std::string text;
};

// Puts each typed value into the blocks in place of theirs, checked as a
// typed value is (a later value for a row replaces an earlier one); then the
// date the blocks hold must exist, as one value. On a refusal the blocks are
// left as they were. Rows that keep no value in a block are refused.
std::optional<ValueRefusal> StoreTypedValues(std::span<const TypedValue> values,
                                             StorageBlocks& blocks, const AnsiCodec& codec,
                                             Language language = Language::Chinese);

// The file was saved from another device than the one whose blocks are
// `device`: its long address differs, or it names none.
bool SavedFromAnotherDevice(const StorageBlocks& file, const StorageBlocks& device,
                            const AnsiCodec& codec);

// The warning for a tag about to be written: the file's own tag while the
// file comes from another device, so two gateways would share one tag.
// Empty when there is nothing to warn about. It warns, it does not refuse:
// a technician may mean to replace that very gateway.
std::string CopiedTagWarning(const StorageBlocks& file, const StorageBlocks& device,
                             std::string_view tag, const AnsiCodec& codec);

}  // namespace kvx
