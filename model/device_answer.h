#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/comm_status.h"
#include "engine/language.h"

namespace kvx {

// A device's answer to a command, in words a technician can act on: the
// engine's text where its table knows the command and code, otherwise the
// meaning HART gives the code (for the commands whose codes mean something
// of their own, that meaning). Always names the code, e.g. "响应码 9：日期无效",
// "response code 9: invalid date".
std::string DeviceAnswerText(std::int32_t command, CommStatus code,
                             Language language = Language::Chinese);
// The meaning alone; empty when neither table has one.
std::string_view DeviceAnswerMeaning(std::int32_t command, CommStatus code,
                                     Language language = Language::Chinese);

// True when the code says the device carried the command out and adds a
// remark (a warning), rather than refusing it.
bool IsWarningAnswer(std::int32_t command, CommStatus code);

}  // namespace kvx
