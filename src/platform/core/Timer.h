#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>

// A repeating timer as the components use it: an interval, an enabled
// switch and a handler, run on the main thread. Components take a factory,
// so tests fire the timer by hand instead of waiting for it.
// A new timer is disabled with an interval of 1000 ms. Switching it on, or
// changing the interval while it is on, starts the interval afresh; setting
// the value it already has changes nothing. An interval of 0 or below keeps
// the timer from running although it stays enabled.
class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void SetInterval(int milliseconds) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    void SetOnTimer(std::function<void()> handler) { FOnTimer = std::move(handler); }

protected:
    // What the handler raises goes to the error sink: a timer keeps running.
    void Fire();

private:
    std::function<void()> FOnTimer;
};

using TTimerFactory = std::function<std::unique_ptr<ITimer>()>;

// The timer of a running program: a QTimer on the calling thread.
std::unique_ptr<ITimer> CreateQtTimer();
TTimerFactory QtTimerFactory();

// A wall clock: the current local date-time as days since 1899-12-30, and a
// monotonic count of 100 ns ticks for measuring spans.
class IClock {
public:
    virtual ~IClock() = default;
    virtual double Now() const = 0;
    virtual std::int64_t MonotonicTicks() const = 0;
};

const IClock& SystemClock();

// A local date-time as days since 1899-12-30 00:00, the time of day as the
// fraction.
double DateTimeToDays(const QDateTime& local);
