#pragma once

#include <string>

namespace kvx {

// A user text with one "%d" (the texts that end in "错误代码：%d"), filled
// with a status.
std::string FormatStatus(const char* format, int status);

}  // namespace kvx
