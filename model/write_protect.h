#pragma once

#include "model/param_context.h"

namespace kvx {

// What the pages tell a technician while the connected device reports write
// protection (its switch or jumper): the values can be read, not written.
inline constexpr const char* kWriteProtectedText =
    "设备处于写保护状态，参数不能写入。请先解除设备的写保护。";

// The connected device's last read of its write-protect code says
// "写保护" (1). Any thread.
bool DeviceWriteProtected(ParamContext& context);

}  // namespace kvx
