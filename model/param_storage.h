#pragma once

#include <cstdint>
#include <optional>

#include "model/ansi_codec.h"
#include "model/param_table.h"
#include "model/storage_blocks.h"

namespace kvx {

// A parameter's value in its storage field. The caller holds the block mutex
// of the blocks' ParamContext when other threads may use them.

// Keeps the binding's value in its field: numbers and codes as `len` bytes
// least significant first, texts in ANSI cut to the field (never in the middle
// of a double-byte character) and ended by a zero byte. Nothing for a row
// without a field or a control, or of the end row's type.
void StoreToBlock(const ParamBinding& binding, const ParamValue& value, StorageBlocks& blocks,
                  const AnsiCodec& codec);

// The value a field holds: a number or code of `len` bytes (a device type
// code in its expanded form), or a text up to its zero byte. Nothing for a row
// without a field or of a type without a value.
std::optional<ParamValue> ValueFromBlock(const ParamBinding& binding, const StorageBlocks& blocks,
                                         const AnsiCodec& codec);

// The value the batch download writes: ValueFromBlock, and nothing for a row
// without a control.
std::optional<ParamValue> TakeFromBlock(const ParamBinding& binding, const StorageBlocks& blocks,
                                        const AnsiCodec& codec);

// The value a file holds for a row with a control, as the file says it: a
// text runs to its zero byte anywhere in the field, so one that lacks it is
// longer than the field allows and cannot be written as it stands.
std::optional<ParamValue> ValueAsFileHolds(const ParamBinding& binding, const StorageBlocks& blocks,
                                           const AnsiCodec& codec);

// The address of a field's first byte, as the follow-up queue records it;
// nullptr for none or a field outside its block.
const void* StorageAddress(const StorageBlocks& blocks, const StorageField& field);

// The first row whose field starts at that address, -1 when none does.
std::int32_t FindBindingByAddress(const StorageBlocks& blocks, const void* address);

}  // namespace kvx
