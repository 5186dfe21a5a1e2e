#pragma once

#include "platform/core/Timer.h"

#include <cstddef>
#include <memory>
#include <vector>

class TManualTimerRegistry;

// A timer that fires only when the test says so: Trigger() runs the handler
// when the timer is enabled (and its interval would let it run), as one tick
// of a real timer would.
class TManualTimer final : public ITimer {
public:
    TManualTimer() = default;
    explicit TManualTimer(std::shared_ptr<TManualTimerRegistry> registry);
    ~TManualTimer() override;

    TManualTimer(const TManualTimer&) = delete;
    TManualTimer& operator=(const TManualTimer&) = delete;

    void SetInterval(int milliseconds) override { FInterval = milliseconds; }
    int Interval() const override { return FInterval; }
    void SetEnabled(bool enabled) override { FEnabled = enabled; }
    bool Enabled() const override { return FEnabled; }

    // True when the handler ran.
    bool Trigger();

private:
    std::shared_ptr<TManualTimerRegistry> FRegistry;
    int FInterval = 1000;
    bool FEnabled = false;
};

// A timer factory for components under test. Copies share one registry, so
// the test keeps its factory and hands copies to the components; Timers()
// then reaches every timer still alive that any copy made, in the order
// they were made. A timer leaves the registry when it is destroyed.
class TManualTimerFactory {
public:
    TManualTimerFactory();

    std::unique_ptr<ITimer> operator()() const;

    std::vector<TManualTimer*> Timers() const;
    // Every timer made, including those destroyed since.
    std::size_t CreatedCount() const;

private:
    std::shared_ptr<TManualTimerRegistry> FRegistry;
};
