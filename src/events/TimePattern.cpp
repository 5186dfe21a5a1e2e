#include "events/TimePattern.h"

#include "events/DayTime.h"

#include <QDate>

#include <cstdint>

namespace {

// The Gregorian calendar with its weekdays repeats after this many days.
constexpr std::int64_t CycleDays = 146'097;
constexpr std::int64_t EpochJulianDay = 2'415'019;  // 1899-12-30
constexpr int SecondsPerDay = 24 * 60 * 60;

template <std::size_t N>
std::bitset<N> CutToRange(const TByteSet& set, std::size_t first)
{
    std::bitset<N> cut;
    for (std::size_t value = first; value < N; ++value)
        cut[value] = set.Values[value];
    return cut;
}

// The longest each month can be, February in a leap year.
constexpr int LongestMonth[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

TTimePattern::TTimePattern(const TByteSet& month, const TByteSet& day, const TByteSet& weekday, const TByteSet& hour,
                           const TByteSet& minute, const TByteSet& second)
    : Month(CutToRange<13>(month, 1)),
      Day(CutToRange<32>(day, 1)),
      Weekday(CutToRange<8>(weekday, 1)),
      Hour(CutToRange<24>(hour, 0)),
      Minute(CutToRange<60>(minute, 0)),
      Second(CutToRange<60>(second, 0))
{
}

namespace {

// Whether some month of the pattern has some day of it at all; without one
// (day 31 in 30-day months only, day 30 in February) nothing ever matches,
// and the search need not walk the cycle to find that out.
bool SomeMonthHasADay(const TTimePattern& pattern)
{
    for (int month = 1; month <= 12; ++month)
        if (pattern.Month[std::size_t(month)])
            for (int day = 1; day <= LongestMonth[month]; ++day)
                if (pattern.Day[std::size_t(day)])
                    return true;
    return false;
}

// The first second of the day from `from` to `to` whose hour, minute and
// second match, or -1.
int FirstSecondOfDay(const TTimePattern& pattern, int from, int to)
{
    for (int hour = from / 3600; hour < 24; ++hour) {
        if (!pattern.Hour[std::size_t(hour)])
            continue;
        const int hourStart = hour * 3600;
        for (int minute = hourStart >= from ? 0 : (from - hourStart) / 60; minute < 60; ++minute) {
            if (!pattern.Minute[std::size_t(minute)])
                continue;
            const int minuteStart = hourStart + minute * 60;
            for (int second = minuteStart >= from ? 0 : from - minuteStart; second < 60; ++second)
                if (pattern.Second[std::size_t(second)])
                    return minuteStart + second <= to ? minuteStart + second : -1;
        }
    }
    return -1;
}

}  // namespace

double TTimePattern::NextTime(double now) const
{
    return Search(now, 1);
}

double TTimePattern::TimeFrom(double now) const
{
    return Search(now, 0);
}

double TTimePattern::Search(double now, int firstStep) const
{
    if (Month.none() || Day.none() || Weekday.none() || Hour.none() || Minute.none() || Second.none() ||
        !SomeMonthHasADay(*this))
        return -1;

    // The candidates are now plus whole seconds, up to now plus one cycle,
    // all with now's fraction of a second.
    const TDayTime start = SplitDays(now);
    const int nowSecond = start.Millisecond / 1000;
    const int fraction = start.Millisecond % 1000;
    const std::int64_t lastDay = start.Day + CycleDays;
    int from = nowSecond + firstStep;

    std::int64_t day = start.Day;
    while (day <= lastDay) {
        const QDate date = QDate::fromJulianDay(EpochJulianDay + day);
        const int daysInMonth = date.daysInMonth();
        if (!Month[std::size_t(date.month())]) {
            day += daysInMonth - date.day() + 1;
            from = 0;
            continue;
        }
        int weekday = date.dayOfWeek();
        for (int dayOfMonth = date.day(); dayOfMonth <= daysInMonth && day <= lastDay; ++dayOfMonth) {
            if (Day[std::size_t(dayOfMonth)] && Weekday[std::size_t(weekday)]) {
                const int second = FirstSecondOfDay(*this, from, day == lastDay ? nowSecond : SecondsPerDay - 1);
                if (second >= 0)
                    return JoinDays(day, second * 1000 + fraction);
            }
            from = 0;
            ++day;
            weekday = weekday % 7 + 1;
        }
    }
    return -1;
}
