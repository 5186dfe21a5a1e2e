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
// count, as if every piece of work between two readings took that long,
// unless told to stand still. Its date-time moves only when the test sets it.
class TTickingClock final : public IClock {
public:
    double Now() const override { return FNow.load(); }
    std::int64_t MonotonicTicks() const override
    {
        const std::int64_t step = FTicking.load() ? 10'000 : 0;
        return FTicks.fetch_add(step) + step;
    }

    void SetNow(double days) { FNow.store(days); }
    void SetTicking(bool ticking) { FTicking.store(ticking); }

private:
    std::atomic<double> FNow{0.0};
    std::atomic<bool> FTicking{true};
    mutable std::atomic<std::int64_t> FTicks{0};
};
