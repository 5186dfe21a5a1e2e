#pragma once

#include <cstdint>

// A local date-time value (days since 1899-12-30, the time of day as the
// fraction) taken apart into whole numbers, so that calendar searches count
// days and milliseconds instead of adding small fractions to a double.
struct TDayTime {
    std::int64_t Day;  // days since 1899-12-30
    int Millisecond;   // of the day, 0 to 86,399,999
};

constexpr int MillisecondsPerDay = 24 * 60 * 60 * 1000;

// Rounds to the nearest millisecond, as the clock's values are made.
TDayTime SplitDays(double days);
// The inverse of SplitDays, computed as the clock computes its values, so a
// moment built here equals the clock's value for the same fields.
double JoinDays(std::int64_t day, int millisecond);
