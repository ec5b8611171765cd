/*
 * Stages single device commands for the pages. Each helper sets the engine's named variables that
 * the command's request reads, runs the exchange and returns its status. SetLoopCurrent also
 * records the fixed current in the shared state. DefaultUnitOf reads a unit code already held in
 * the gateway block under the block mutex and sends nothing to the device.
 */
#include "model/device_actions.h"

#include <array>
#include <bit>
#include <mutex>
#include <span>

#include "model/device_answer.h"
#include "model/device_commands.h"
#include "model/exchange.h"

namespace kvx {
namespace {

constexpr std::uint8_t kCalibrationStateIndex = 28;

}  // namespace

std::int32_t DefaultUnitOf(ParamContext& context, std::int32_t n) {
    // Casting to unsigned turns a negative n into a huge value, so one test rejects both n below 0
    // and n at or above the count.
    const auto variable = static_cast<std::uint32_t>(n);
    if (variable >= static_cast<std::uint32_t>(kDeviceVariableCount)) {
        return -1;
    }
    std::lock_guard lock(context.blockMutex);
    return static_cast<std::int32_t>(
        context.blocks.gateway.readUnsigned(gateway_offset::DefaultUnit(variable), 1));
}

void SetFloatVar(HartEngine& engine, std::string_view name, float value) {
    // bit_cast takes the IEEE bits, and the bytes go low first: 4.0f is 0x40800000 and is stored
    // as 00 80 40 in the order 00, 00, 80, 40.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::array<std::uint8_t, 4> bytes = {
        static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
        static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    engine.SetVar(name, bytes);
}

CommStatus SetLoopCurrent(ParamContext& context, float milliamperes) {
    SetFloatVar(context.engine, "D_AO_LOOP", milliamperes);
    const ExchangeResult result = RunExchange(context, kFixedCurrentCommand);
    // A fixed current whose answer was lost may hold all the same: the
    // session goes on offering to leave it. Leaving counts only when the
    // device confirmed it.
    const bool fixing = milliamperes != kLeaveFixedCurrent;
    // A fixing request also counts when the device may have acted. A request to leave counts only
    // when carried out, so the previous value stays.
    if (result.carriedOut() || (fixing && result.mayHaveActed())) {
        context.shared.sessionFixedCurrent.store(milliamperes);
    }
    return result.status;
}

CommStatus RunDeviceCommand(ParamContext& context, std::int32_t code) {
    if (code < FACTORY_RESTORE_SETTINGS || code > FACTORY_SAVE_SETTINGS) {
        return kInvalidFactoryFunction;
    }
    const auto byte = static_cast<std::uint8_t>(code);
    // Only D_COMMAND is set. The four guard items of the request keep the start values they were
    // defined with.
    context.engine.SetVar("D_COMMAND", std::span(&byte, 1));
    return RunExchangeStatus(context, kFactoryFunctionCommand.For(context.deviceRevision()));
}

CommStatus WriteEnumParam28(ParamContext& context, std::uint8_t value) {
    // Index 28 and the value go into scratch variables shared with the other parameter commands,
    // so both are set immediately before the exchange.
    context.engine.SetVar("INDEX_COMBINE", std::span(&kCalibrationStateIndex, 1));
    context.engine.SetVar("D_ENUM_TMP", std::span(&value, 1));
    return RunExchangeStatus(context, kWriteParamCommand.For(context.deviceRevision()),
                             "WriteParamEnum1");
}

CommStatus SetPvZero(ParamContext& context) {
    return RunExchangeStatus(context, PvZeroCommand(context));
}

std::int32_t PvZeroCommand(const ParamContext& context) {
    return kSetPvZeroCommand.For(context.deviceRevision());
}

}  // namespace kvx
