/*
 * Judges whether a write of the date's parts would send a real date. kDateParts gives each part
 * its store variable, its byte width and its wire range. A check takes the parts the write brings
 * and reads the others little-endian from the engine's store. It then tests the three together as
 * a calendar date, so a single part is judged along with the other two.
 */
#include "model/device_date.h"

#include <array>
#include <chrono>
#include <string_view>

#include "model/storage_blocks.h"

namespace kvx {
namespace {

// One part of the date: its variable name, how many leading bytes of the stored value hold it, and
// its first and last allowed values.
struct DatePartRow {
    DatePart part;
    std::string_view varName;
    std::size_t storeBytes;  // least significant first
    std::uint64_t first;
    std::uint64_t last;
};

// The wire carries the year less 1900 in one byte.
constexpr std::array<DatePartRow, 3> kDateParts = {{
    {DatePart::Day, "D_DAY", 1, 1, 31},
    {DatePart::Month, "D_MONTH", 1, 1, 12},
    {DatePart::Year, "D_YEAR", 2, 1900, 1900 + 255},
}};

// Indexes by the enum value, so kDateParts must stay in the order Day, Month, Year.
const DatePartRow& RowOf(DatePart part) {
    return kDateParts[static_cast<std::size_t>(part)];
}

}  // namespace

std::uint64_t& DeviceDate::operator[](DatePart part) {
    switch (part) {
        case DatePart::Day:
            return day;
        case DatePart::Month:
            return month;
        case DatePart::Year:
            break;
    }
    return year;
}

std::optional<DatePart> DatePartOf(const ParamBinding& binding) {
    for (const DatePartRow& row : kDateParts) {
        if (binding.varName == row.varName) {
            return row.part;
        }
    }
    return std::nullopt;
}

bool DatePartInRange(DatePart part, std::uint64_t value) {
    const DatePartRow& row = RowOf(part);
    return value >= row.first && value <= row.last;
}

std::pair<std::uint64_t, std::uint64_t> DatePartRange(DatePart part) {
    const DatePartRow& row = RowOf(part);
    return {row.first, row.last};
}

bool DateExists(const DeviceDate& date) {
    if (!DatePartInRange(DatePart::Day, date.day) ||
        !DatePartInRange(DatePart::Month, date.month) ||
        !DatePartInRange(DatePart::Year, date.year)) {
        return false;
    }
    // year_month_day::ok() rejects a day past its month's end: 29 February 1900 fails because 1900
    // is not a leap year, while 29 February 2000 passes.
    const std::chrono::year_month_day calendar{
        std::chrono::year{static_cast<int>(date.year)},
        std::chrono::month{static_cast<unsigned>(date.month)},
        std::chrono::day{static_cast<unsigned>(date.day)}};
    return calendar.ok();
}

ValueProblem CheckDateToSend(const HartEngine& engine, const ParamBinding& binding,
                             const ParamValue& candidate) {
    const std::optional<DatePart> changed = DatePartOf(binding);
    if (!changed) {
        return ValueProblem::None;
    }
    PlannedDate planned;
    // Only the changed part is set; the other two stay empty, so the overload below reads them
    // from the store.
    planned[static_cast<std::size_t>(*changed)] = candidate.value;
    return CheckDateToSend(engine, planned);
}

ValueProblem CheckDateToSend(const HartEngine& engine, const PlannedDate& planned) {
    DeviceDate date;
    for (const DatePartRow& row : kDateParts) {
        if (const std::optional<std::uint64_t> part = planned[static_cast<std::size_t>(row.part)]) {
            date[row.part] = *part;
            continue;
        }
        std::array<std::uint8_t, kVarValueCapacity> bytes{};
        if (!engine.GetVar(row.varName, bytes)) {
            return ValueProblem::None;
        }
        date[row.part] =
            ReadLittleEndian(std::span<const std::uint8_t>(bytes).first(row.storeBytes));
    }
    // E.g. writing D_MONTH = 2 while the store holds day 30 gives 30 February, so the result is
    // NoSuchDate.
    return DateExists(date) ? ValueProblem::None : ValueProblem::NoSuchDate;
}

}  // namespace kvx
