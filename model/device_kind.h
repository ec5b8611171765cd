#pragma once

#include <string>

#include "model/param_context.h"

namespace kvx {

// What the connected device is, as its answers showed: a gateway, or a HART
// device that answers 64 (not implemented) to the gateway's own commands, of
// which only the universal and common-practice parameters can be shown.

// The start-up read found the gateway's commands unknown, or (false) a new
// connection starts. Any thread.
void NoteGatewayCommandsUnknown(ParamContext& context, bool unknown);

// True unless a device is connected whose gateway commands are unknown.
// Any thread.
bool DeviceIsGateway(ParamContext& context);

// The line that says what the device is, with the manufacturer and device
// type of its identity, e.g. "该设备不是KVX-2208网关（制造商 0x3E，设备类型
// 0x01）：只显示通用参数".
std::string NotGatewayText(ParamContext& context);

}  // namespace kvx
