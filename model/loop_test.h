#pragma once

#include "engine/comm_status.h"
#include "model/param_context.h"

namespace kvx {

// The loop test: the output fixed at a current the control system should
// read, or returned to follow the PV, each point recorded with its outcome
// for the commissioning report. The caller holds the worker.

inline constexpr const char* kLoopTestProcedure = "回路测试";
inline constexpr const char* kFixedCurrentError = "设置固定电流出错，错误代码：%d";
inline constexpr const char* kLeaveFixedCurrentError = "退出固定电流模式出错，错误代码：%d";

// Fixes the output at `milliamperes` (command 40) and records the point:
// "输出已固定", or the error as the window shows it.
CommStatus FixLoopTestCurrent(ParamContext& context, float milliamperes);
// Returns the output to normal and records it the same way.
CommStatus LeaveLoopTest(ParamContext& context);

}  // namespace kvx
