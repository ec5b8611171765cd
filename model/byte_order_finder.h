#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/register_reading.h"

namespace kvx {

// Which float byte order the gateway should decode a device variable's
// register pair with. The gateway's float formats are, in list order, the
// pass-through test's four float data types ("Float 0 1 2 3" ...), so a pair
// read raw shows what each format would make of it.

// The float format (0 to 3) whose digits are `digits`, with or without
// blanks ("2301", "2 3 0 1"); nothing for any other text.
std::optional<std::uint32_t> FloatFormatOfDigits(std::string_view digits);

// The formats whose reading of the pair can be a measurement, in list order.
// One alone names the order; none or several leave the choice to someone who
// knows what the instrument should read.
std::vector<std::uint32_t> PlausibleFloatFormats(const PairReading& pair);

}  // namespace kvx
