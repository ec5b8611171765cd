#pragma once

#include <string_view>

#include "model/number_text.h"

namespace kvx {

// The refusals of the dialogs' strict number checks.
inline constexpr std::string_view kNotANumberText = "请输入一个数字。";
inline constexpr std::string_view kRegisterAddressText = "请输入一个介于 0 和 65535 之间的整数。";

}  // namespace kvx
