/*
 * Moves parameter values between the row bindings and their controls on the pages, and fills the
 * enumerated drop-down lists. Values and blocks are read or written under the context's block
 * mutex only for the moment of the copy, and the lock is released before any call that reaches a
 * control through the shared state. Showing formats a value and then either selects a list item or
 * sets text. Taking reads the control's text, cuts it, parses it and compares it with the
 * binding's current value. Unit lists depend on the class the storage blocks hold, and RefillList
 * refills one for the class held now.
 */
#include "model/param_controls.h"

#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "model/device_date.h"
#include "model/enum_tables.h"
#include "model/param_storage.h"

namespace kvx {
namespace {

// The cap counts characters, not bytes; FirstCharacters applies it.
constexpr std::size_t kMaxControlCharacters = 500;
// InitControls returns at the first enumerated row with a control in a group from here on, so
// every row after it is skipped.
constexpr std::int32_t kFirstSharedControlsGroup = kGroupDeviceVariable0 + 1;
constexpr std::int32_t kDynamicVariableCount = 4;  // PV, SV, TV, QV

bool IsParameterRow(std::size_t row) {
    return row < ParamRows().size();
}

// Process values and the unused groups up to 8 are never taken from a page.
bool IsTakenFromPage(std::int32_t group) {
    return group < kGroupProcessValues || group >= kGroupGatewaySettings;
}

// The text's first characters, never cutting a UTF-8 sequence.
std::string FirstCharacters(std::string text, std::size_t count) {
    // A character is counted at each byte that is not a UTF-8 continuation byte (10xxxxxx). On
    // reaching the lead byte of character number count, the text is cut just before it. Example
    // with count 2 and "aé b": lead bytes sit at 0, 1 and 3, so the cut at 3 leaves "aé". A text
    // of count characters or fewer is returned whole.
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0) != 0x80 && characters++ == count) {
            text.resize(at);
            break;
        }
    }
    return text;
}

// Copies under the mutex so that the value stays usable after the lock is dropped.
ParamValue CurrentValue(ParamContext& context, std::size_t row) {
    std::lock_guard lock(context.blockMutex);
    return context.values[row].current;
}

// The class byte of device variable n as the gateway block holds it.
std::int32_t StoredClassOf(const StorageBlocks& blocks, std::uint64_t n) {
    // Numbers past the device variables give no class instead of reading outside the block.
    if (n >= static_cast<std::uint64_t>(kDeviceVariableCount)) {
        return kNoUnitClass;
    }
    return static_cast<std::int32_t>(blocks.gateway.readUnsigned(gateway_offset::Class(n), 1));
}

// The class that restricts a unit list: that of device variable 0..5, or of
// the device variable mapped to PV, SV, TV or QV (100..103).
std::int32_t UnitClassFilter(ParamContext& context, std::int32_t source) {
    // One lock covers both the mapping read and the class read. For PV to QV, the device
    // variable's number is the HART block byte at kPvCode plus the slot. Example: source 102 (TV)
    // reads kPvCode+2; if that byte holds 3, the class of device variable 3 is returned. Any other
    // source, or a mapped number past the device variables, gives kNoUnitClass.
    std::lock_guard lock(context.blockMutex);
    const StorageBlocks& blocks = context.blocks;
    if (source >= 0 && source < kDeviceVariableCount) {
        return StoredClassOf(blocks, static_cast<std::uint64_t>(source));
    }
    if (source >= kClassSourcePv && source < kClassSourcePv + kDynamicVariableCount) {
        const auto slot = static_cast<std::size_t>(source - kClassSourcePv);
        return StoredClassOf(blocks, blocks.hart.readUnsigned(hart_offset::kPvCode + slot, 1));
    }
    return kNoUnitClass;
}

// The mutex is held only inside UnitClassFilter and is released before the items reach the
// control.
void FillList(ParamContext& context, const ParamBinding& binding) {
    const std::span<const std::string_view> texts =
        EnumTextList(static_cast<std::int32_t>(binding.enumTable),
                     UnitClassFilter(context, binding.unitClassSource));
    context.shared.SetPageControlItems(binding.group, static_cast<int>(binding.ctrlId), texts);
}

// Selects the list item of the text. A code that its table does not know has
// no item: it gets one, so that the list shows the code instead of nothing.
void SelectOnList(ParamContext& context, const ParamBinding& binding, const std::string& text) {
    // An exact select is tried first. If the control then shows the text, or the table knows the
    // text, nothing more happens, so a known text with no item is left unselected. Only an unknown
    // text is appended and selected, which lets later exact selects find the added item.
    const auto controlId = static_cast<int>(binding.ctrlId);
    SharedState& shared = context.shared;
    shared.SetPageControlText(binding.group, controlId, ControlMessage::SelectExact, text);
    if (shared.PageControlText(binding.group, controlId) == text ||
        EnumFromText(text, static_cast<std::int32_t>(binding.enumTable)) >= 0) {
        return;
    }
    shared.SetPageControlText(binding.group, controlId, ControlMessage::AddString, text);
    shared.SetPageControlText(binding.group, controlId, ControlMessage::SelectExact, text);
}

}  // namespace

void ShowOnControl(ParamContext& context, std::size_t row) {
    if (!IsParameterRow(row)) {
        return;
    }
    // The current value is read under the mutex and shown after the lock is released.
    ShowValueOnControl(context, row, CurrentValue(context, row));
}

void ShowValueOnControl(ParamContext& context, std::size_t row, const ParamValue& value) {
    if (!IsParameterRow(row)) {
        return;
    }
    const ParamBinding& binding = ParamTable[row];
    // ctrlId 0 marks a row without a control.
    if (binding.ctrlId == 0 || !context.shared.HasMainWindow()) {
        return;
    }
    const std::string text = FormatValue(binding, value);
    // Enumerated rows on labels, such as the unit beside a range, get plain text; only List
    // controls go through selection.
    if (binding.type == kTypeEnum && binding.ctrlKind == CtrlKind::List) {
        SelectOnList(context, binding, text);
        return;
    }
    context.shared.SetPageControlText(binding.group, static_cast<int>(binding.ctrlId),
                                      ControlMessage::SetText, text);
}

std::optional<ControlValue> TakeFromControl(ParamContext& context, std::size_t row) {
    if (!IsParameterRow(row)) {
        return std::nullopt;
    }
    const ParamBinding& binding = ParamTable[row];
    // A type outside these five has no value to take.
    const bool hasValue = binding.type == kTypeUnsigned || binding.type == kTypeFloat ||
                          binding.type == kTypeEnum || binding.type == kTypeText ||
                          binding.type == kTypePackedText;
    if (binding.ctrlId == 0 || !hasValue || !IsTakenFromPage(binding.group)) {
        return std::nullopt;
    }
    std::optional<std::string> text =
        context.shared.PageControlText(binding.group, static_cast<int>(binding.ctrlId));
    if (!text) {
        return std::nullopt;
    }
    ControlValue taken;
    // The text is cut to 500 characters before parsing, and the cut text is what the log keeps.
    taken.typed = FirstCharacters(std::move(*text), kMaxControlCharacters);
    taken.candidate = ParseControlText(binding, taken.typed, context.codec);
    // The parsed value is compared with the current value read under the mutex; an unchanged value
    // skips the date check.
    taken.changed = ValueChanged(binding, taken.candidate.value, CurrentValue(context, row));
    // A part of the date travels with the other two the device holds; only a
    // changed part is sent from a page.
    if (taken.changed && taken.candidate.fits()) {
        taken.candidate.problem = CheckDateToSend(context.engine, binding, taken.candidate.value);
    }
    return taken;
}

void InitControls(ParamContext& context) {
    if (!context.shared.HasMainWindow()) {
        return;
    }
    for (const ParamBinding& binding : ParamRows()) {
        if (binding.ctrlId == 0 || binding.type != kTypeEnum) {
            continue;
        }
        // This is return, not continue: once the first shared group is met, no later row of any
        // group is visited.
        if (binding.group >= kFirstSharedControlsGroup) {
            return;
        }
        // Only drop-down lists have items; the labels showing a unit get text.
        if (binding.ctrlKind == CtrlKind::List) {
            FillList(context, binding);
        }
    }
}

void RefillList(ParamContext& context, std::size_t row) {
    if (!IsParameterRow(row) || !context.shared.HasMainWindow()) {
        return;
    }
    const ParamBinding& binding = ParamTable[row];
    if (binding.ctrlId != 0 && binding.type == kTypeEnum && binding.ctrlKind == CtrlKind::List) {
        FillList(context, binding);
    }
}

// For each row of the group, the stored value is read and only the part the type uses is copied:
// text for the two text types, the number otherwise. A row whose value the blocks cannot give
// keeps its current value and is still shown. The shown copy is taken under the lock and displayed
// after the lock is released. The result is always true.
bool ShowGroupFromBlocks(ParamContext& context, std::int32_t group) {
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].group != group) {
            continue;
        }
        ParamValue shown;
        {
            std::lock_guard lock(context.blockMutex);
            const std::optional<ParamValue> stored =
                ValueFromBlock(rows[row], context.blocks, context.codec);
            ParamValue& current = context.values[row].current;
            if (stored && (rows[row].type == kTypeText || rows[row].type == kTypePackedText)) {
                current.text = stored->text;
            } else if (stored) {
                current.value = stored->value;
            }
            shown = current;
        }
        ShowValueOnControl(context, row, shown);
    }
    return true;
}

}  // namespace kvx
