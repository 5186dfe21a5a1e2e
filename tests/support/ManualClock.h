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

// A clock that moves on by a millisecond at each reading of its monotonic
// count, as if every piece of work between two readings took that long.
class TTickingClock final : public IClock {
public:
    double Now() const override { return 0.0; }
    std::int64_t MonotonicTicks() const override { return FTicks.fetch_add(10'000) + 10'000; }

private:
    mutable std::atomic<std::int64_t> FTicks{0};
};
