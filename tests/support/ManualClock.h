#pragma once

#include "platform/core/Timer.h"

#include <atomic>
#include <cstdint>

// A clock that stands still until the test moves it. Readable from any
// thread, so a component's worker may read it while the test advances it.
class TManualClock final : public IClock {
public:
    double Now() const override { return FNow.load(); }
    std::int64_t MonotonicTicks() const override { return FTicks.load(); }

    void SetNow(double days) { FNow.store(days); }
    void SetMonotonicTicks(std::int64_t ticks) { FTicks.store(ticks); }
    // Moves both the date-time and the monotonic count forward.
    void Advance(std::int64_t milliseconds);

private:
    std::atomic<double> FNow{0.0};
    std::atomic<std::int64_t> FTicks{0};
};
