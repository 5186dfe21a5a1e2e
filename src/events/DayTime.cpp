#include "events/DayTime.h"

#include <cmath>

TDayTime SplitDays(double days)
{
    // Before the epoch the day count is negative and the time of day still
    // counts away from zero: -1.25 is 1899-12-29 06:00.
    const double whole = std::trunc(days);
    auto day = static_cast<std::int64_t>(whole);
    auto millisecond = static_cast<int>(std::llround(std::fabs(days - whole) * MillisecondsPerDay));
    if (millisecond >= MillisecondsPerDay) {
        millisecond -= MillisecondsPerDay;
        ++day;
    }
    return {day, millisecond};
}

double JoinDays(std::int64_t day, int millisecond)
{
    const double fraction = millisecond / double(MillisecondsPerDay);
    const auto days = static_cast<double>(day);
    return day < 0 ? days - fraction : days + fraction;
}
