#pragma once

#include <cstdint>
#include <optional>

#include "ui/dialogs/coil_set_dialog.h"

namespace kvx {

class ParamContext;
class UserPrompts;

// What a Modbus pass-through test brought back.
struct ModbusTestOutcome {
    std::int64_t value = 0;   // coil bits or integer register value
    float floatValue = 0.0f;  // register value of the float data types
    std::uint8_t testStatus = 0;
    std::int32_t dataType = 0;  // as chosen in the dialog
};

// The test sequence of one of the gateway page's five test buttons: the test
// dialog for `function`, then, with the worker paused, the send command and
// one result read. Nothing when the user cancelled the dialog (nothing is
// sent and the worker is left alone) or when a command failed (its message
// shown).
std::optional<ModbusTestOutcome> RunModbusTest(ParamContext& context, UserPrompts& prompts,
                                               const CoilSetDialogRunner& dialog, int function);

// The page's message for a test that ran: the status text, or for a
// successful read the value read.
void ShowModbusTestOutcome(UserPrompts& prompts, int function, const ModbusTestOutcome& outcome);

}  // namespace kvx
