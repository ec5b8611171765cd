/*
 * Describes every gateway parameter index through a table of rows, each covering `count` indices
 * spaced `stride` apart, and validates wire values written to them. findGatewayParam finds the row
 * for an index. widthOf gives its size on the wire, and checkParamValue checks a raw value against
 * the row's limits or the accepted variable-class list. GatewaySettings keeps a raw 32-bit value
 * for each of the 256 indices, with floats stored as their bit patterns. It does no checking of
 * its own, so any validation has to happen before setRaw or setReal.
 */
#include "sim/gateway_params.h"

#include <cmath>

#include "sim/byte_order.h"

namespace kvx::sim {

namespace {

// This is the magnitude bound for the float parameters' ranges.
constexpr float kLimit = 1.0e7f;

// clang-format off
constexpr GatewayParam kParams[] = {
    // first stride count kind               check                  min      max      writable name
    {0,   1, 1, ParamKind::Enum1, ParamCheck::Range,         0,       8,       true,  "Modbus baud rate"},
    {1,   1, 1, ParamKind::Enum1, ParamCheck::Range,         0,       2,       true,  "Modbus parity"},
    {2,   1, 1, ParamKind::Enum1, ParamCheck::Range,         1,       2,       true,  "Modbus stop bits"},
    {3,   1, 1, ParamKind::Enum1, ParamCheck::Range,         0,       1,       true,  "operating mode"},
    {4,   1, 1, ParamKind::Enum1, ParamCheck::Range,         0,       1,       true,  "PV range source"},
    {5,   1, 1, ParamKind::Enum1, ParamCheck::Range,         0,       3,       true,  "float byte order"},
    {6,   1, 1, ParamKind::Enum1, ParamCheck::Range,         0,       1,       true,  "remote PV range operation"},
    {7,   1, 1, ParamKind::Enum1, ParamCheck::Range,         3,       4,       true,  "function reading the device variables"},
    {8,   1, 1, ParamKind::Enum1, ParamCheck::Range,         1,       2,       true,  "function reading the device status"},
    {9,   1, 6, ParamKind::Enum1, ParamCheck::VariableClass, 0,       0,       true,  "device variable class"},
    {15,  1, 6, ParamKind::Enum1, ParamCheck::Range,         0,       255,     true,  "device variable default unit"},
    {21,  1, 1, ParamKind::Enum1, ParamCheck::Range,         0,       16,      true,  "device status bits"},
    {28,  1, 1, ParamKind::Enum1, ParamCheck::Range,         0,       2,       true,  "calibration state"},
    {40,  1, 1, ParamKind::Uint2, ParamCheck::Range,         0,       65535,   true,  "register of the lower range value"},
    {41,  1, 1, ParamKind::Uint2, ParamCheck::Range,         0,       65535,   true,  "register of the upper range value"},
    {42,  1, 1, ParamKind::Uint2, ParamCheck::Range,         0,       65535,   true,  "register of the device status"},
    {58,  1, 6, ParamKind::Uint2, ParamCheck::Range,         0,       65535,   true,  "device variable register"},
    {80,  1, 1, ParamKind::Uint1, ParamCheck::Range,         1,       247,     true,  "Modbus address"},
    {81,  1, 1, ParamKind::Enum1, ParamCheck::Range,         1,       6,       true,  "number of valid device variables"},
    {100, 3, 6, ParamKind::Float, ParamCheck::Range,         -kLimit, kLimit,  true,  "upper sensor limit"},
    {101, 3, 6, ParamKind::Float, ParamCheck::Range,         -kLimit, kLimit,  true,  "lower sensor limit"},
    {102, 3, 6, ParamKind::Float, ParamCheck::Range,         0,       kLimit,  true,  "minimum span"},
    {118, 1, 6, ParamKind::Float, ParamCheck::Range,         -kLimit, kLimit,  true,  "scaling factor"},
    {230, 1, 1, ParamKind::Enum1, ParamCheck::Range,         0,       255,     false, "actuator control available"},
};
// clang-format on

// HART device variable classification codes the gateway accepts.
constexpr std::uint8_t kVariableClasses[] = {64, 65, 66, 67, 68, 69, 70, 71, 72,
                                             73, 74, 75, 77, 79, 83, 84, 85, 111};

// A linear scan over the list; because the code is compared as 32 bits, any value above 255 never
// matches.
bool isVariableClass(std::uint32_t code) {
    for (std::uint8_t c : kVariableClasses) {
        if (c == code) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The first row whose series contains the index wins. For example, index 103 is 3 past row 100,
// and 3 divides by stride 3 to give 1, which is below 6, so it is the upper limit of variable 1.
// Index 104 fails row 100 (4 % 3 is not 0) and matches row 101 at offset 3. Index 22 matches no
// row, so the result is nullptr.
const GatewayParam* findGatewayParam(std::uint8_t index) {
    for (const GatewayParam& row : kParams) {
        if (index < row.first) {
            continue;
        }
        // The continue above guarantees index is at least first here, so the subtraction cannot
        // wrap.
        const unsigned offset = index - row.first;
        if (offset % row.stride == 0 && offset / row.stride < row.count) {
            return &row;
        }
    }
    return nullptr;
}

std::size_t widthOf(ParamKind kind) {
    switch (kind) {
        case ParamKind::Enum1:
        case ParamKind::Uint1:
            return 1;
        case ParamKind::Uint2:
            return 2;
        case ParamKind::Float:
            return 4;
    }
    // This line is reached only for a value outside the four enumerators.
    return 1;
}

std::uint8_t checkParamValue(const GatewayParam& row, std::uint32_t raw) {
    // Variable-class rows ignore min and max (both 0) and answer 2 for any code not in the list.
    if (row.check == ParamCheck::VariableClass) {
        return isVariableClass(raw) ? 0 : 2;
    }
    // Float rows take the raw value as float bits; all other kinds convert the integer itself.
    const float value = row.kind == ParamKind::Float ? floatFromBits(raw) : static_cast<float>(raw);
    // Every comparison with NaN is false, so without this check a NaN would pass both range tests
    // and be accepted.
    if (std::isnan(value)) {
        return 2;
    }
    // For example, with the Modbus address row (1..247), 248 gives 3 and 0 gives 4.
    if (value > row.max) {
        return 3;
    }
    if (value < row.min) {
        return 4;
    }
    return 0;
}

// A uint8_t index can only be 0..255, so it is always inside the 256-entry array.
float GatewaySettings::real(std::uint8_t index) const {
    return floatFromBits(values_[index]);
}

void GatewaySettings::setReal(std::uint8_t index, float value) {
    values_[index] = floatBits(value);
}

}  // namespace kvx::sim
