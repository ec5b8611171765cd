#pragma once

#include <cstdint>
#include <string>

#include "engine/comm_status.h"

namespace kvx {

// A user text with one "%d" (the texts that end in "错误代码：%d"), filled
// with a status.
std::string FormatStatus(const char* format, int status);

// The same, for the status a command ended with, followed by what the status
// means for that command where that is known:
// "校准出错，错误代码：3（Passed Parameter too Large）".
std::string FormatStatus(const char* format, std::int32_t command, CommStatus status);

}  // namespace kvx
