/*
 * Runs a Modbus pass-through test from the coil-set dialog's choice and turns what it returns into
 * a message. RunModbusTest sends the command and reads one result while the shared worker is held
 * by a PausedWorker guard. ShowModbusTestOutcome then picks between the status text and the value
 * that was read.
 */
#include "ui/pages/modbus_test_runner.h"

#include <string>

#include "model/modbus_test.h"
#include "model/param_context.h"
#include "session/user_prompts.h"
#include "ui/app/worker_pause.h"

namespace kvx {

std::optional<ModbusTestOutcome> RunModbusTest(ParamContext& context, UserPrompts& prompts,
                                               const CoilSetDialogRunner& dialog, int function) {
    const CoilSetValues chosen = dialog(CoilSetValuesFor(function));
    if (!chosen.confirmed) {
        return std::nullopt;
    }
    ModbusTestOutcome outcome;
    outcome.dataType = chosen.dataType;
    // The worker is paused only after the dialog is confirmed, so a cancel never reaches it.
    PausedWorker paused(context.shared);
    const CommStatus sent =
        SendModbusTest(context, static_cast<std::uint8_t>(function), chosen.registerAddress,
                       chosen.dataType, chosen.count, chosen.intValue, chosen.floatValue);
    if (sent != STATUS_SUCCESS) {
        // Resumed before the error is shown, so the worker does not stay paused while the message
        // is up.
        paused.Resume();
        prompts.ShowError(std::string(kSendFailedText));
        return std::nullopt;
    }
    const CommStatus read =
        ReadModbusTestResult(context, outcome.value, outcome.floatValue, outcome.testStatus);
    paused.Resume();
    if (read != STATUS_SUCCESS) {
        prompts.ShowError(std::string(kResultFailedText));
        return std::nullopt;
    }
    return outcome;
}

void ShowModbusTestOutcome(UserPrompts& prompts, int function, const ModbusTestOutcome& outcome) {
    const bool read = function == MODBUS_READ_COILS || function == MODBUS_READ_DISCRETE_INPUTS ||
                      function == MODBUS_READ_HOLDING_REGISTER;
    if (!read || !IsTestSuccess(outcome.testStatus)) {
        TestStatusText(prompts, outcome.testStatus);
        return;
    }
    // A negative data type is clamped to 0 before narrowing to a byte; for example, -1 becomes 0.
    const auto dataType = static_cast<std::uint8_t>(outcome.dataType < 0 ? 0 : outcome.dataType);
    prompts.ShowInformation(ModbusTestValueText(static_cast<std::uint8_t>(function), dataType,
                                                outcome.value, outcome.floatValue));
}

}  // namespace kvx
