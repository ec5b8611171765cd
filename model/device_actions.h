#pragma once

#include <cstdint>
#include <string_view>

#include "engine/comm_status.h"
#include "model/param_context.h"

namespace kvx {

// Single device commands the pages run while the worker is paused. Each
// returns the status of the command (0 success).

// Factory functions of the gateway page.
enum FactoryFunction : std::int32_t {
    FACTORY_RESTORE_SETTINGS = 1,  // "恢复到出厂设置"
    FACTORY_RESTORE_DEFAULTS = 2,  // "恢复到出厂默认设置"
    FACTORY_SAVE_SETTINGS = 3,     // "保存到出厂设置"
};

// Status of RunDeviceCommand for a code that is no factory function.
inline constexpr CommStatus kInvalidFactoryFunction = 255;

// The stored default unit code of device variable n (0..5), -1 for any other
// n. May be called at any time.
std::int32_t DefaultUnitOf(ParamContext& context, std::int32_t n);

// Stores a float in the engine's variable as the wire carries numbers there
// (least significant byte first).
void SetFloatVar(HartEngine& engine, std::string_view name, float value);

// HART's command that fixes the loop current, or leaves fixed current mode.
inline constexpr std::int32_t kFixedCurrentCommand = 40;
// The current that command 40 takes as "leave fixed current mode".
inline constexpr float kLeaveFixedCurrent = 0.0f;

// Puts the output into fixed current mode at that value (command 40); 0 mA
// leaves fixed current mode. Once the device has carried it out, the shared
// state's sessionFixedCurrent holds the value, so that the session can offer
// to leave the mode before it lets the device go.
CommStatus SetLoopCurrent(ParamContext& context, float milliamperes);

// Runs factory function 1, 2 or 3 behind the four guard bytes; any other code
// sends nothing and answers kInvalidFactoryFunction.
CommStatus RunDeviceCommand(ParamContext& context, std::int32_t code);

// Sets gateway parameter 28 (2 while the fine current calibration runs, 0
// after it).
CommStatus WriteEnumParam28(ParamContext& context, std::uint8_t value);

// Makes the present PV the zero of its range (the gateway's own command for
// this revision); the command's number for messages.
CommStatus SetPvZero(ParamContext& context);
std::int32_t PvZeroCommand(const ParamContext& context);

}  // namespace kvx
