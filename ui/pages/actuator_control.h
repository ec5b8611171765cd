#pragma once

#include <cstdint>

#include "engine/comm_status.h"
#include "model/param_context.h"

namespace kvx {

// The choices of the actuator-control group, in list order.
enum ActuatorChoice : std::int32_t {
    ACTUATOR_STOP = 0,            // "停止"
    ACTUATOR_CLOSE = 1,           // "全关"
    ACTUATOR_OPEN = 2,            // "全开"
    ACTUATOR_VALVE_POSITION = 3,  // "输入阀位"
};

// The valve positions a simulated position may take, in percent, inclusive.
inline constexpr float kValvePositionMin = -25.0f;
inline constexpr float kValvePositionMax = 125.0f;

// Status when the device revision has no digital actuator command: nothing
// was sent.
inline constexpr CommStatus kNoActuatorCommand = 127;

// Sends the choice to the connected device, the caller holding the engine
// (the worker paused): "停止", "全关" and "全开" as the gateway's digital
// actuator command (revision 2 on), "输入阀位" as device variable 1 set to the
// valve position with command 79. Returns the command's status. Neither
// command counts in the statistics.
CommStatus SendActuatorControl(ParamContext& context, std::int32_t choice, float valvePosition);

}  // namespace kvx
