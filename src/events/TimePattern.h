#pragma once

#include "events/ByteSet.h"

#include <bitset>

// The six time fields of a scheduled event, each cut to its calendar range:
// members outside it can never match and are dropped.
struct TTimePattern {
    TTimePattern(const TByteSet& month, const TByteSet& day, const TByteSet& weekday, const TByteSet& hour,
                 const TByteSet& minute, const TByteSet& second);

    std::bitset<13> Month;   // 1 to 12
    std::bitset<32> Day;     // 1 to 31
    std::bitset<8> Weekday;  // 1 (Monday) to 7 (Sunday)
    std::bitset<24> Hour;
    std::bitset<60> Minute;
    std::bitset<60> Second;

    // The first whole second strictly after now at which every field
    // matches, with now's fraction of a second, or -1 when none does within
    // the 400 years after now (a whole calendar cycle, weekdays included, so
    // none ever will). Times are local wall-clock date-time values.
    double NextTime(double now) const;
    // The same search with now's own second as its first candidate, so that
    // now itself is the result when its second matches.
    double TimeFrom(double now) const;

private:
    // The first matching candidate from now plus firstStep seconds on.
    double Search(double now, int firstStep) const;
};
