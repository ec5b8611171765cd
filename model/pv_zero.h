#pragma once

#include "engine/comm_status.h"
#include "model/param_context.h"

namespace kvx {

// The PV zero: the present PV taken as zero (command 43), recorded with its
// outcome for the commissioning report like a loop-test point, so that
// every front end's zero is in the report. The caller holds the worker.

inline constexpr const char* kPvZeroProcedure = "主变量调零";
inline constexpr const char* kPvZeroError = "主变量调零出错，错误代码：%d";

// Zeroes the PV and records the step: "完成", or the error as the window
// shows it.
CommStatus ZeroPv(ParamContext& context);

}  // namespace kvx
