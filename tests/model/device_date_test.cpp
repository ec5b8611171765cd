// The device's date: which rows hold its parts and which dates exist.
#include "model/device_date.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx {
namespace {

// Exactly three rows carry a date part: row 5 the year, row 6 the month and row 7 the day.
TEST(DeviceDate, ThreeRowsHoldItsParts) {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < ParamRows().size(); ++row) {
        if (DatePartOf(ParamTable[row])) {
            rows.push_back(row);
        }
    }
    EXPECT_EQ(rows, (std::vector<std::size_t>{5, 6, 7}));
    EXPECT_EQ(DatePartOf(ParamTable[5]), DatePart::Year);
    EXPECT_EQ(DatePartOf(ParamTable[6]), DatePart::Month);
    EXPECT_EQ(DatePartOf(ParamTable[7]), DatePart::Day);
}

// Years 1900 to 2155 only, with the Gregorian leap rule: 2000 is a leap year, but 1900 and 2100
// are not. Zero days and months, and day 31 in 30-day months, are rejected. Month 257 would be 1
// if cut to a byte, so its rejection shows that the values are checked whole.
TEST(DeviceDate, OnlyCalendarDatesTheWireCarriesExist) {
    struct Case {
        std::uint64_t day;
        std::uint64_t month;
        std::uint64_t year;
        bool exists;
    };
    const Case cases[] = {
        {1, 1, 1900, true},    {31, 12, 2155, true},      {1, 1, 1899, false},
        {31, 12, 2156, false}, {29, 2, 2024, true},       {29, 2, 2023, false},
        {28, 2, 2023, true},   {29, 2, 2000, true},       {29, 2, 1900, false},
        {29, 2, 2100, false},  {30, 4, 2024, true},       {31, 4, 2024, false},
        {31, 6, 2024, false},  {31, 7, 2024, true},       {0, 1, 2024, false},
        {32, 1, 2024, false},  {1, 0, 2024, false},       {1, 13, 2024, false},
        {256, 1, 2024, false}, {1, 256 + 1, 2024, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateExists({c.day, c.month, c.year}), c.exists)
            << c.year << "-" << c.month << "-" << c.day;
    }
}

}  // namespace
}  // namespace kvx
