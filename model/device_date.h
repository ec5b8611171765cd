#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/hart_engine.h"
#include "model/param_table.h"
#include "model/param_value.h"

namespace kvx {

// The device's date. Three parameters hold it apart (D_DAY, D_MONTH and
// D_YEAR, the full year); HART commands 13 and 18 carry it as three bytes:
// day, month and the year less 1900. Command 18 sends the three parts the
// engine's store holds, so a write of one part sends it with the other two.

enum class DatePart : std::uint8_t { Day, Month, Year };

struct DeviceDate {
    std::uint64_t day = 0;
    std::uint64_t month = 0;
    std::uint64_t year = 0;

    std::uint64_t& operator[](DatePart part);
};

// The part of the date a binding holds; nothing for every other binding.
std::optional<DatePart> DatePartOf(const ParamBinding& binding);

// A part that a date on the wire can carry: a year from 1900 to 2155, a
// month from 1 to 12, a day from 1 to 31.
bool DatePartInRange(DatePart part, std::uint64_t value);
// The first and last values of that range.
std::pair<std::uint64_t, std::uint64_t> DatePartRange(DatePart part);

// Every part in range and the day within its month of that year (29 February
// in leap years only).
bool DateExists(const DeviceDate& date);

// For a part of the date: NoSuchDate when the date a write of `candidate`
// sends (the candidate with the other two parts as the store holds them) does
// not exist. None for every other binding, and while the store lacks a part:
// the write's request cannot be built then.
ValueProblem CheckDateToSend(const HartEngine& engine, const ParamBinding& binding,
                             const ParamValue& candidate);

// Parts of the date a write brings, by DatePart; the others travel as the
// store holds them.
using PlannedDate = std::array<std::optional<std::uint64_t>, 3>;

// The same for several parts sent together: the date they make with the
// parts the store holds. A date is one value: it exists whole or is refused
// whole.
ValueProblem CheckDateToSend(const HartEngine& engine, const PlannedDate& planned);

}  // namespace kvx
