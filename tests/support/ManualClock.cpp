#include "support/ManualClock.h"

void TManualClock::Advance(std::int64_t milliseconds)
{
    constexpr double millisecondsPerDay = 24.0 * 60 * 60 * 1000;
    constexpr std::int64_t ticksPerMillisecond = 10'000;
    // Written by the test thread only, so load and store need no loop.
    FNow.store(FNow.load() + static_cast<double>(milliseconds) / millisecondsPerDay);
    FTicks.fetch_add(milliseconds * ticksPerMillisecond);
}
