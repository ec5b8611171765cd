/*
 * Converts parameter values between their text, stored-byte and wire forms and checks them before
 * a write. Typed text enters through ParseControlText, which picks a parser by the row's type and
 * returns a Candidate holding a value and a ValueProblem. CheckFits applies the same range and
 * text rules to a value from elsewhere. DecodeStored and StagingBytes read and build the byte
 * forms: least significant byte first for numbers, ANSI or packed ASCII for text. ValueChanged
 * decides whether a candidate differs from the current value, while FormatValue, ShownValue and
 * RefusedValueText render values and refusal messages.
 */
#include "model/param_value.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "engine/field_codecs.h"
#include "model/device_date.h"
#include "model/enum_tables.h"
#include "model/number_text.h"
#include "model/param_keys.h"
#include "model/storage_blocks.h"

namespace kvx {
namespace {

// The threshold is absolute: from 16 upward adjacent floats are at least about 1.9e-6 apart, so
// any two distinct floats there count as changed, while below it tiny differences are ignored.
constexpr double kFloatChangeThreshold = 1e-6;
// Below this revision a device type code of one byte is widened with the manufacturer byte; from
// it on the code is kept as read.
constexpr std::uint32_t kFirstExpandedRevision = 7;

std::size_t LengthOf(const ParamBinding& binding) {
    return binding.len > 0 ? static_cast<std::size_t>(binding.len) : 0;
}

// True when the number needs no more than the binding's `len` bytes.
bool FitsLength(const ParamBinding& binding, std::uint64_t number) {
    const std::size_t len = LengthOf(binding);
    // For len 2 the number must be below 65536. A len of 0 (or a negative len) admits only 0, and
    // len 8 or more admits everything, which keeps the shift under 64 bits.
    return len >= 8 || (number >> (8 * len)) == 0;
}

// A part of the device's date within the range the wire carries; any other
// number passes.
bool FitsDatePart(const ParamBinding& binding, std::uint64_t number) {
    const std::optional<DatePart> part = DatePartOf(binding);
    return !part || DatePartInRange(*part, number);
}

Candidate Refused(ValueProblem problem) {
    Candidate candidate;
    candidate.problem = problem;
    return candidate;
}

// A whole decimal number that a float holds.
Candidate ParseFloat(std::string_view text) {
    const std::optional<double> number = WholeDecimal(text);
    if (!number) {
        return Refused(ValueProblem::NotANumber);
    }
    // The negated <= also refuses a NaN. For example, 1e39 is refused, while 3e38 passes and is
    // rounded to the nearest float.
    if (!(std::fabs(*number) <= std::numeric_limits<float>::max())) {
        return Refused(ValueProblem::OutOfRange);
    }
    Candidate candidate;
    candidate.value.setFloat(static_cast<float>(*number));
    return candidate;
}

// A whole decimal integer; the field holds no negative number.
Candidate ParseUnsigned(const ParamBinding& binding, std::string_view text,
                        const AnsiCodec& codec) {
    const std::optional<std::int64_t> number = WholeInteger(text);
    if (!number) {
        return Refused(ValueProblem::NotANumber);
    }
    // A negative number is OutOfRange, not NotANumber. Other numbers go through CheckFits, so the
    // len limit and any date range apply: 300 for a len-1 revision row is refused.
    if (*number < 0) {
        return Refused(ValueProblem::OutOfRange);
    }
    Candidate candidate;
    candidate.value.value = static_cast<std::uint64_t>(*number);
    candidate.problem = CheckFits(binding, candidate.value, codec);
    return candidate;
}

Candidate ParseCode(const ParamBinding& binding, std::string_view text) {
    const std::int32_t code = EnumFromText(text, static_cast<std::int32_t>(binding.enumTable));
    // A negative code means the text names no entry of the row's table. The code must then fit
    // len, so with len 1 a listed code above 255 would still be refused.
    if (code < 0) {
        return Refused(ValueProblem::NotInList);
    }
    if (!FitsLength(binding, static_cast<std::uint32_t>(code))) {
        return Refused(ValueProblem::OutOfRange);
    }
    Candidate candidate;
    candidate.value.value = static_cast<std::uint32_t>(code);
    return candidate;
}

// Packed ASCII carries the characters 0x20..0x5F; lower-case letters travel
// as their capitals.
bool IsPackable(char c) {
    return (c >= 0x20 && c <= 0x5F) || (c >= 'a' && c <= 'z');
}

ValueProblem CheckText(const ParamBinding& binding, const std::string& text,
                       const AnsiCodec& codec) {
    // Packed text is checked on its UTF-8 bytes, so any non-ASCII byte fails. Its length is
    // counted against len*4/3, e.g. 8 characters for len 6.
    if (binding.type == kTypePackedText) {
        for (char c : text) {
            if (!IsPackable(c)) {
                return ValueProblem::BadCharacters;
            }
        }
        return text.size() > TextCapacity(binding) ? ValueProblem::TooLong : ValueProblem::None;
    }
    // Round trip through ANSI: a character the codec cannot represent comes back different and is
    // refused before the length is measured. The length counts ANSI bytes, so a double-byte
    // character uses two of a len-32 field's 32.
    const std::string ansi = codec.toAnsi(text);
    if (codec.fromAnsi(ansi) != text) {
        return ValueProblem::BadCharacters;
    }
    return ansi.size() > TextCapacity(binding) ? ValueProblem::TooLong : ValueProblem::None;
}

// What is wrong with a typed value, in each language.
// clang-format off
constexpr std::array<std::array<std::string_view, kLanguageCount>, 7> kProblemTexts = {{
    {"不是数字", "is not a number"},
    {"超出范围", "is out of range"},
    {"不在列表中", "is not in the list"},
    {"太长", "is too long"},
    {"含有不能写入的字符", "has characters that cannot be written"},
    {"使日期不存在", "makes a date that does not exist"},
    {"无法核对：该参数尚未从设备读出", "cannot be checked: the parameter was not read from the device"},
}};
// clang-format on
static_assert(kProblemTexts.size() == static_cast<std::size_t>(ValueProblem::NotRead));

// Rows of kProblemTexts in ValueProblem's order, after None.
std::string_view ProblemText(ValueProblem problem, Language language) {
    const auto index = static_cast<std::size_t>(problem);
    // NotRead equals the table's size, 7, so it maps to the last row; None and any value past
    // NotRead give an empty view.
    if (problem == ValueProblem::None || index - 1 >= kProblemTexts.size()) {
        return {};
    }
    return kProblemTexts[index - 1][ColumnOf(language)];
}

}  // namespace

std::string FormatValue(const ParamBinding& binding, const ParamValue& value) {
    std::array<char, 64> buffer{};
    switch (binding.type) {
        case kTypeFloat:
            // %f keeps six decimals, so 12.5 prints as "12.500000"; ShownValue takes ShownNumber
            // for floats instead.
            std::snprintf(buffer.data(), buffer.size(), "%f", static_cast<double>(value.asFloat()));
            return buffer.data();
        case kTypeUnsigned:
            // The low 32 bits print as signed: a stored 0xFFFFFFFF shows as -1.
            std::snprintf(buffer.data(), buffer.size(), "%d",
                          static_cast<std::int32_t>(static_cast<std::uint32_t>(value.value)));
            return buffer.data();
        case kTypeText:
        case kTypePackedText:
            return value.text;
        case kTypeEnum:
            return EnumToText(static_cast<std::uint32_t>(value.value),
                              static_cast<std::int32_t>(binding.enumTable), kNoUnitClass);
        default:
            return {};
    }
}

std::string ShownValue(const ParamBinding& binding, const ParamValue& value) {
    if (binding.type == kTypeFloat) {
        return ShownNumber(value.asFloat());
    }
    std::string text = FormatValue(binding, value);
    // A packed text's field is padded with blanks.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool DecodeStored(const ParamBinding& binding, std::span<const std::uint8_t> bytes,
                  const AnsiCodec& codec, ParamValue& value) {
    // Numbers and texts are cut to len bytes; a float below instead takes its first 4 bytes
    // whatever len says.
    const auto field = bytes.first(std::min(LengthOf(binding), bytes.size()));
    switch (binding.type) {
        case kTypeFloat:
            if (bytes.size() < sizeof(float)) {
                return false;
            }
            value.value = ReadLittleEndian(bytes.first(sizeof(float)));
            return true;
        case kTypeUnsigned:
        case kTypeEnum:
            // Integers and codes use at most 8 of the len bytes, least significant first.
            value.value = ReadLittleEndian(field.first(std::min<std::size_t>(field.size(), 8)));
            return true;
        case kTypeText:
            value.text = codec.fromAnsi(ReadZeroEndedText(field));
            return true;
        case kTypePackedText:
            value.text = codec.fromAnsi(UnpackAscii(field));
            return true;
        default:
            return false;
    }
}

std::uint32_t ExpandDeviceTypeCode(std::uint32_t code, std::uint32_t hartRevision,
                                   std::uint32_t manufacturer) {
    // Only the manufacturer's low byte is used: code 0x12, revision 5 and manufacturer 0x1A4 give
    // (0xA4 << 8) | 0x12 = 0xA412.
    if (hartRevision >= kFirstExpandedRevision || code > 0xFF) {
        return code;
    }
    return ((manufacturer & 0xFF) << 8) | code;
}

Candidate ParseControlText(const ParamBinding& binding, std::string_view text,
                           const AnsiCodec& codec) {
    switch (binding.type) {
        case kTypeFloat:
            return ParseFloat(text);
        case kTypeUnsigned:
            return ParseUnsigned(binding, text, codec);
        case kTypeEnum:
            return ParseCode(binding, text);
        case kTypeText:
        case kTypePackedText: {
            Candidate candidate;
            candidate.value.text = std::string(text);
            candidate.problem = CheckText(binding, candidate.value.text, codec);
            return candidate;
        }
        default:
            // Types with no parser, the end row's type 8 among them, are refused as NotANumber.
            return Refused(ValueProblem::NotANumber);
    }
}

ValueProblem CheckFits(const ParamBinding& binding, const ParamValue& value,
                       const AnsiCodec& codec) {
    switch (binding.type) {
        case kTypeFloat:
            // NaN is tested before infinity, so a NaN reports NotANumber rather than OutOfRange.
            if (std::isnan(value.asFloat())) {
                return ValueProblem::NotANumber;
            }
            return std::isinf(value.asFloat()) ? ValueProblem::OutOfRange : ValueProblem::None;
        case kTypeUnsigned:
            // The date test applies only where DatePartOf maps the row to a part of the device's
            // date.
            return FitsLength(binding, value.value) && FitsDatePart(binding, value.value)
                       ? ValueProblem::None
                       : ValueProblem::OutOfRange;
        case kTypeEnum:
            return FitsLength(binding, value.value) ? ValueProblem::None : ValueProblem::OutOfRange;
        case kTypeText:
        case kTypePackedText:
            return CheckText(binding, value.text, codec);
        default:
            return ValueProblem::None;
    }
}

bool ValueChanged(const ParamBinding& binding, const ParamValue& candidate,
                  const ParamValue& current) {
    switch (binding.type) {
        case kTypeFloat: {
            const double difference =
                static_cast<double>(candidate.asFloat()) - static_cast<double>(current.asFloat());
            // The negated comparison makes a NaN difference count as a change.
            return !(std::fabs(difference) <= kFloatChangeThreshold);
        }
        case kTypeText:
        case kTypePackedText:
            return candidate.text != current.text;
        default:
            return candidate.value != current.value;
    }
}

StoreBytes StagingBytes(const ParamBinding& binding, const ParamValue& candidate,
                        const AnsiCodec& codec) {
    const std::size_t len = LengthOf(binding);
    // A len of zero or above kVarValueCapacity gives an empty StoreBytes for every type.
    if (len == 0 || len > kVarValueCapacity) {
        return {};
    }
    switch (binding.type) {
        case kTypeUnsigned:
        case kTypeEnum: {
            StoreBytes bytes(len);
            // The value goes in least significant byte first: for D_ASSEM_NUM's len 3 the low 3
            // bytes are staged.
            WriteLittleEndian(bytes.span().first(std::min<std::size_t>(len, 8)), candidate.value);
            return bytes;
        }
        case kTypeFloat: {
            StoreBytes bytes(sizeof(float));
            // A float takes 4 bytes whatever len says.
            WriteLittleEndian(bytes.span(), static_cast<std::uint32_t>(candidate.value));
            return bytes;
        }
        case kTypeText: {
            StoreBytes bytes(len);
            // toAnsi cuts the text to len bytes, and no byte is kept for a zero end, unlike the
            // storage field's len+1.
            const std::string ansi = codec.toAnsi(candidate.text, len);
            std::copy_n(ansi.begin(), std::min(ansi.size(), len), bytes.span().begin());
            return bytes;
        }
        case kTypePackedText: {
            StoreBytes bytes(len);
            // The whole ANSI text is handed over; PackAscii is given the len-byte span to fill.
            PackAscii(codec.toAnsi(candidate.text), bytes.span());
            return bytes;
        }
        default:
            return {};
    }
}

std::size_t TextCapacity(const ParamBinding& binding) {
    switch (binding.type) {
        case kTypeText:
            return LengthOf(binding);
        case kTypePackedText:
            // Packing puts 4 characters into 3 bytes: len 12 holds 16 characters and len 6 holds
            // 8.
            return LengthOf(binding) * 4 / 3;
        default:
            return 0;
    }
}

std::string RefusedValueText(const ParamBinding& binding, std::string_view typed,
                             ValueProblem problem, Language language) {
    if (language == Language::English) {
        // For a binding in ParamTable this is its row index; an index outside ParamRows falls back
        // to varName.
        const auto row = static_cast<std::size_t>(&binding - ParamTable.data());
        const std::string key = row < ParamRows().size() ? ParamKey(row) : std::string();
        return (key.empty() ? std::string(binding.varName) : key) + ": the value \"" +
               std::string(typed) + "\" " + std::string(ProblemText(problem, language)) +
               "; not written";
    }
    // The Chinese message names the row by its table caption, not by ParamLabel, so the poll and
    // Modbus addresses both read "地址" here.
    const std::string_view name = binding.label.empty() ? binding.varName : binding.label;
    std::string text(name);
    text += "：输入的值“";
    text += typed;
    text += "”";
    text += ProblemText(problem, language);
    text += "，未写入";
    return text;
}

}  // namespace kvx
