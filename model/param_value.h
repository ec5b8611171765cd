#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/language.h"
#include "engine/variable_store.h"
#include "model/ansi_codec.h"
#include "model/param_table.h"

namespace kvx {

// Conversions of one parameter's value between the forms it takes: the bytes
// of the engine's store, the text of its control and the bytes a write stages.
// Numbers and codes are held least significant byte first in the store.

// Why a value cannot be written to the device.
enum class ValueProblem : std::uint8_t {
    None,
    NotANumber,     // a numeric field whose text holds no number
    OutOfRange,     // a number the field cannot hold
    NotInList,      // a text that is no item of the enumeration
    TooLong,        // a text longer than its field
    BadCharacters,  // characters the field's encoding cannot carry
    NoSuchDate,     // a part of the device's date that makes a day no calendar has
    NotRead,        // a parameter the tool has not read from the device: a page's
                    // value for it would not be the user's choice over the device's
};

// A value about to be written, and whether it fits the binding's field.
struct Candidate {
    ParamValue value;
    ValueProblem problem = ValueProblem::None;

    bool fits() const { return problem == ValueProblem::None; }
};

// The text a control shows: "%f" for floats, "%d" for integers, the
// enumeration text for codes, the text itself for texts.
std::string FormatValue(const ParamBinding& binding, const ParamValue& value);
// The text a report shows: FormatValue's, with a float's own digits
// (ShownNumber: 100 rather than 100.000000) and no blanks padding a text.
std::string ShownValue(const ParamBinding& binding, const ParamValue& value);

// Decodes the bytes the store holds for the binding's variable into `value`:
// floats, integers and codes from `len` bytes least significant first; texts
// up to `len` bytes or a zero byte, read as ANSI; packed texts unpacked.
// Every multi-byte code the store holds comes from the identity reply, which
// declares it as an unsigned number, so it is held least significant byte
// first like every other number. False, and nothing changed, for a type
// without a value.
bool DecodeStored(const ParamBinding& binding, std::span<const std::uint8_t> bytes,
                  const AnsiCodec& codec, ParamValue& value);

// Identity replies before HART revision 7 carry a one-byte device type; the
// expanded code is then the manufacturer code followed by that byte, the same
// form that revision 7 reports.
std::uint32_t ExpandDeviceTypeCode(std::uint32_t code, std::uint32_t hartRevision,
                                   std::uint32_t manufacturer);

// Reads a control's text as a value of the binding's type and checks that it
// fits the field: a whole number (blanks around it allowed, anything else
// after it refuses the text), a list item of the enumeration, a text that its
// field can carry. A number is then checked like a value from a block.
Candidate ParseControlText(const ParamBinding& binding, std::string_view text,
                           const AnsiCodec& codec);

// Whether a value taken from a storage block (a configuration file) fits the
// binding's field; a part of the device's date must also lie in the range its
// wire form carries (DatePartInRange).
ValueProblem CheckFits(const ParamBinding& binding, const ParamValue& value,
                       const AnsiCodec& codec);

// Floats differ by more than 1e-6 (a NaN always differs), numbers and codes
// by value, texts exactly.
bool ValueChanged(const ParamBinding& binding, const ParamValue& candidate,
                  const ParamValue& current);

// Bytes for the store: never more than a variable holds, so they need no
// allocation (a download stages every row of the table).
class StoreBytes {
  public:
    StoreBytes() = default;
    // `size` zero bytes, at most a variable's capacity.
    explicit StoreBytes(std::size_t size) : size_(std::min(size, kVarValueCapacity)) {}

    std::span<std::uint8_t> span() { return std::span(bytes_).first(size_); }
    std::span<const std::uint8_t> span() const { return std::span(bytes_).first(size_); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t operator[](std::size_t i) const { return span()[i]; }

    friend bool operator==(const StoreBytes& a, const StoreBytes& b) {
        return std::ranges::equal(a.span(), b.span());
    }

  private:
    std::array<std::uint8_t, kVarValueCapacity> bytes_{};
    std::size_t size_ = 0;
};

// The `len` bytes a write puts into the store: numbers and codes least
// significant first, a float's four bytes, a text in ANSI padded with zero
// bytes, a packed text packed. Empty for a type without a value and for a
// field larger than a variable.
StoreBytes StagingBytes(const ParamBinding& binding, const ParamValue& candidate,
                        const AnsiCodec& codec);

// Characters (type 7) or ANSI bytes (type 6) a text field holds; 0 for others.
std::size_t TextCapacity(const ParamBinding& binding);

// The log line telling the technician which field's value was not written:
// "阻尼：输入的值“abc”不是数字，未写入", or in English by the parameter's key,
// 'pv.damping: the value "abc" is not a number; not written'.
std::string RefusedValueText(const ParamBinding& binding, std::string_view typed,
                             ValueProblem problem, Language language = Language::Chinese);

}  // namespace kvx
