/*
 * Sends the actuator-control choice to the connected device. The three digital choices index a
 * code table, store the code in the engine variable ACTUATOR_DIGI_CTRL and run the actuator
 * command of the device's revision. The valve-position choice stores four fixed bytes and the
 * percent value in engine variables, then runs command 79. Any other choice sends nothing and
 * returns kNoActuatorCommand.
 */
#include "ui/pages/actuator_control.h"

#include <span>

#include "model/device_actions.h"
#include "model/device_commands.h"
#include "model/exchange.h"

namespace kvx {
namespace {

// "ACTUATOR_DIGI_CTRL" of the three digital choices, in list order.
constexpr std::uint8_t kDigitalCodes[] = {0x21, 0x22, 0x24};

// Command 79 sets a device variable: which, its unit, the command code and
// the status that go with the value.
constexpr std::uint8_t kValveVariable = 1;
constexpr std::uint8_t kPercentUnit = 57;
constexpr std::uint8_t kDvCommandCode = 0;
constexpr std::uint8_t kDvStatus = 0;

// Wraps the single byte in a one-element span, so byte variables go through the same span setter
// as longer values.
void SetByte(HartEngine& engine, const char* name, std::uint8_t value) {
    engine.SetVar(name, std::span(&value, 1));
}

CommStatus SendDigital(ParamContext& context, std::uint8_t code) {
    const std::int32_t command = kActuatorCommand.For(context.deviceRevision());
    // If the revision has no actuator command, nothing is stored or sent, and the caller gets
    // kNoActuatorCommand rather than an exchange status.
    if (command == CommandNumbers::kNotDefined) {
        return kNoActuatorCommand;
    }
    // The code is stored before the exchange runs, so the command goes out with this choice.
    SetByte(context.engine, "ACTUATOR_DIGI_CTRL", code);
    return RunExchangeStatus(context, command);
}

CommStatus SendValvePosition(ParamContext& context, float percent) {
    HartEngine& engine = context.engine;
    SetByte(engine, "DEVICE_VAR_CODE", kValveVariable);
    SetByte(engine, "DV_UNIT_CODE", kPercentUnit);
    SetByte(engine, "DV_CMD_CODE", kDvCommandCode);
    SetByte(engine, "DV_STATUS", kDvStatus);
    SetFloatVar(engine, "D_DV_SET", percent);
    return RunExchangeStatus(context, kWriteDeviceVariableCommand.For(context.deviceRevision()));
}

}  // namespace

CommStatus SendActuatorControl(ParamContext& context, std::int32_t choice, float valvePosition) {
    // Choices 0 to 2 index kDigitalCodes directly, so choice 1 ("全关") sends 0x22. Negative and
    // larger values never reach the table.
    if (choice >= ACTUATOR_STOP && choice <= ACTUATOR_OPEN) {
        return SendDigital(context, kDigitalCodes[choice]);
    }
    if (choice == ACTUATOR_VALVE_POSITION) {
        return SendValvePosition(context, valvePosition);
    }
    return kNoActuatorCommand;
}

}  // namespace kvx
