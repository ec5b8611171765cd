#include "model/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

namespace kvx {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    return at;
}

std::size_t SkipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    return at;
}

// A sign at `at`: true for a minus; `at` moves past it.
bool TakeSign(std::string_view text, std::size_t& at) {
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        return text[at++] == '-';
    }
    return false;
}

// The digits at `at` as a magnitude, stopping at the 64-bit limit of the
// sign; `at` moves past all of them.
std::int64_t TakeDigits(std::string_view text, std::size_t& at, bool negative) {
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
    std::uint64_t magnitude = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (negative) {
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(magnitude);
}

// The length of the unsigned decimal number at the start of `text`: digits,
// a point and digits, an exponent that has digits; 0 without a digit.
std::size_t DecimalLength(std::string_view text) {
    std::size_t at = SkipDigits(text, 0);
    bool digits = at > 0;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction = at + 1;
        at = SkipDigits(text, fraction);
        digits = digits || at > fraction;
    }
    if (!digits) {
        return 0;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        TakeSign(text, exponent);
        const std::size_t end = SkipDigits(text, exponent);
        if (end > exponent) {
            at = end;
        }
    }
    return at;
}

// The value of an unsigned decimal number as DecimalLength found it. Beyond
// the double range: an infinity when it is large, 0 when it is tiny.
double DecimalValue(std::string_view number) {
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(
        number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (result.ec != std::errc::result_out_of_range) {
        return value;
    }
    // Only the size of the number is needed: the power of ten of its first
    // significant digit, moved by the exponent.
    std::int64_t power = 0;
    bool significant = false;
    bool afterPoint = false;
    std::size_t at = 0;
    for (; at < number.size() && (IsDigit(number[at]) || number[at] == '.'); ++at) {
        if (number[at] == '.') {
            afterPoint = true;
        } else if (afterPoint && !significant) {
            --power;
            significant = number[at] != '0';
        } else if (significant) {
            power += afterPoint ? 0 : 1;
        } else {
            significant = number[at] != '0';
        }
    }
    if (at < number.size()) {
        ++at;  // the exponent's letter
        const bool negative = TakeSign(number, at);
        // Far beyond any number's length, so the sum cannot overflow.
        constexpr std::int64_t kFar = std::int64_t{1} << 40;
        power += std::clamp(TakeDigits(number, at, negative), -kFar, kFar);
    }
    return power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// A number read from the start of a text, after blanks and a sign.
template <typename T>
struct Scanned {
    T value{};
    std::size_t end = 0;  // just past the number
    bool found = false;   // false: no digits, no number
};

Scanned<std::int64_t> ScanInteger(std::string_view text) {
    std::size_t at = SkipBlanks(text, 0);
    const bool negative = TakeSign(text, at);
    const std::size_t digits = at;
    const std::int64_t value = TakeDigits(text, at, negative);
    return {value, at, at > digits};
}

Scanned<double> ScanDecimal(std::string_view text) {
    std::size_t at = SkipBlanks(text, 0);
    const bool negative = TakeSign(text, at);
    const std::string_view rest = text.substr(at);
    const std::size_t length = DecimalLength(rest);
    const double value = DecimalValue(rest.substr(0, length));
    return {negative ? -value : value, at + length, length > 0};
}

// The number when nothing but blanks follows it.
template <typename T>
std::optional<T> Whole(std::string_view text, const Scanned<T>& scanned) {
    if (!scanned.found || SkipBlanks(text, scanned.end) != text.size()) {
        return std::nullopt;
    }
    return scanned.value;
}

// The decimals a page's "%f" shows.
constexpr int kShownDecimals = 6;
constexpr double kFixedFrom = 1e-6;
constexpr double kFixedBelow = 1e9;

// Room for any float or double in either form.
using NumberBuffer = std::array<char, 400>;

std::string Trimmed(std::string text) {
    if (text.find('.') == std::string::npos) {
        return text;
    }
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

template <typename T>
std::string ShownNumberOf(T value) {
    if (value == 0 || !std::isfinite(value)) {
        // No "-0"; the rare infinity or NaN as printf writes it.
        return value == 0 ? "0" : (std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf"));
    }
    NumberBuffer buffer{};
    const double magnitude = std::fabs(static_cast<double>(value));
    const bool fixed = magnitude >= kFixedFrom && magnitude < kFixedBelow;
    const std::to_chars_result shortest =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                      fixed ? std::chars_format::fixed : std::chars_format::general);
    std::string text(buffer.data(), shortest.ptr);
    const std::size_t point = text.find('.');
    if (!fixed || point == std::string::npos || text.size() - point - 1 <= kShownDecimals) {
        return text;
    }
    // More digits than the page shows: the page's rounding, its zeros taken off.
    const std::to_chars_result rounded =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                      kShownDecimals);
    return Trimmed(std::string(buffer.data(), rounded.ptr));
}

}  // namespace

std::string ShownNumber(float value) {
    return ShownNumberOf(value);
}

std::string ShownNumber(double value) {
    return ShownNumberOf(value);
}

std::optional<std::int64_t> WholeInteger(std::string_view text) {
    return Whole(text, ScanInteger(text));
}

std::optional<double> WholeDecimal(std::string_view text) {
    return Whole(text, ScanDecimal(text));
}

std::int64_t LeadingInteger(std::string_view text) {
    return ScanInteger(text).value;
}

double LeadingDecimal(std::string_view text) {
    return ScanDecimal(text).value;
}

std::optional<std::int64_t> StrictInteger(std::string_view text, std::int64_t min,
                                          std::int64_t max) {
    const std::optional<std::int64_t> value = WholeInteger(text);
    if (!value || *value < min || *value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> StrictNumber(std::string_view text) {
    const std::optional<double> value = WholeDecimal(text);
    if (!value || !(std::fabs(*value) <= std::numeric_limits<float>::max())) {
        return std::nullopt;
    }
    return value;
}

}  // namespace kvx
