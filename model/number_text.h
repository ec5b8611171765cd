#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

// Numbers typed into edit boxes: the parameters' fields and the dialogs'.
//
// One reading serves them all: blanks, an optional sign, then a decimal
// integer (digits) or a decimal number (digits with a point and an exponent),
// the decimal point being '.' whatever the user's locale says. The whole
// readings take the text only when nothing but blanks follows the number; the
// leading ones read what a C library's atoi / atof would and ignore the rest,
// as a few dialogs are specified to.

// A whole decimal integer, blanks around it allowed; beyond the 64-bit range
// the value stops at its limit. Nothing for any other text.
std::optional<std::int64_t> WholeInteger(std::string_view text);
// A whole decimal number, blanks around it allowed; a number beyond the
// double range gives an infinity, one too small for it 0. Nothing for any
// other text ("inf" and "nan" included).
std::optional<double> WholeDecimal(std::string_view text);

// The integer at the start of the text; no digits give 0.
std::int64_t LeadingInteger(std::string_view text);
// The decimal number at the start of the text; no digits give 0.
double LeadingDecimal(std::string_view text);

// A whole decimal integer within [min, max].
std::optional<std::int64_t> StrictInteger(std::string_view text, std::int64_t min,
                                          std::int64_t max);
// A whole decimal number that a 32-bit float holds (finite, within its range).
std::optional<double> StrictNumber(std::string_view text);

// A number as a report or a summary shows it: the shortest text that reads
// back as the same number (a float's own digits, not its six-decimal "%f"
// padding: 100 for 100.000000, 4.5 for 4.500000), never with more decimals
// than a page's "%f" shows, and in exponent form beyond that text's reach
// (below 1e-6 and from 1e9 on).
std::string ShownNumber(float value);
std::string ShownNumber(double value);

// The refusal of a text that is no number.
inline constexpr std::string_view kNotANumberText = "请输入一个数字。";

}  // namespace kvx
