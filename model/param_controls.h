#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "model/param_context.h"
#include "model/param_value.h"

namespace kvx {

// The parameters' controls on the pages, reached through the main window.
// Rows are indices into ParamTable; a row past the last parameter row does
// nothing. None of these holds the block mutex while it talks to a control.

// Puts the binding's value into its control: selects the drop-down item whose
// text equals it exactly (none when no item does), otherwise sets the text.
// A code its enumeration table does not know is added to the list as its
// "未知（0x…）" text and selected, so that the code can be read off.
// Nothing for a row without a control or while there is no main window.
void ShowOnControl(ParamContext& context, std::size_t row);

// Puts a value that is not the binding's into the row's control, as
// ShowOnControl does: one the user is to send (a loaded file's).
void ShowValueOnControl(ParamContext& context, std::size_t row, const ParamValue& value);

// A value taken from a control for a write.
struct ControlValue {
    Candidate candidate;
    bool changed = false;  // differs from the binding's value
    std::string typed;     // the control's text, for the log
};

// The control's text (at most 500 characters) read as the binding's type
// (ParseControlText). A changed part of the device's date is refused
// (NoSuchDate) when the date its write sends does not exist (CheckDateToSend).
// Nothing for a row without a control, while there is no main window, for the
// process values (groups 2 to 8, never taken from a page), when the page has
// no such control, or for a type without a value.
std::optional<ControlValue> TakeFromControl(ParamContext& context, std::size_t row);

// Fills the item lists of the enumerated drop-down lists of groups 0 to 10,
// unit lists filtered by the class of their device variable as the blocks
// hold it. Groups 11 to 15 share the controls of group 10 and are left out.
void InitControls(ParamContext& context);

// Fills the item list of one enumerated drop-down list as InitControls does,
// for the class the blocks hold now.
void RefillList(ParamContext& context, std::size_t row);

// Copies the stored values of one group into its bindings and shows them.
bool ShowGroupFromBlocks(ParamContext& context, std::int32_t group);

}  // namespace kvx
