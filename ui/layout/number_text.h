#pragma once

#include <string_view>

#include "model/number_text.h"

namespace kvx {

// The refusal of the register address dialogs' strict check.
inline constexpr std::string_view kRegisterAddressText = "请输入一个介于 0 和 65535 之间的整数。";

}  // namespace kvx
