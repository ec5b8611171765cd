#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kvx {

// Numbers typed into edit boxes.
//
// Two readings exist. The lenient ones read what a C library's atoi / atof
// would: blanks, a sign, then as many digits as follow; no digits give 0. The
// strict ones take the whole text or nothing, as the platform's number check
// of a dialog field does: blanks around a decimal number are all it allows.
// Both read the decimal point as '.', whatever the user's locale says.

// The refusals of the strict checks.
inline constexpr std::string_view kNotANumberText = "请输入一个数字。";
inline constexpr std::string_view kRegisterAddressText = "请输入一个介于 0 和 65535 之间的整数。";

// Blanks, an optional sign and the digits after them; beyond the 64-bit
// range the value stops at its limit.
std::int64_t LeadingInteger(std::string_view text);
// Blanks, an optional sign and the longest decimal number after them
// (digits, a point, an exponent); no digits give 0, a number beyond the
// double range gives an infinity.
double LeadingDecimal(std::string_view text);

// A whole decimal integer within [min, max], blanks around it allowed.
std::optional<std::int64_t> StrictInteger(std::string_view text, std::int64_t min,
                                          std::int64_t max);
// A whole decimal number that a 32-bit float holds (finite, within its
// range), blanks around it allowed.
std::optional<double> StrictNumber(std::string_view text);

}  // namespace kvx
