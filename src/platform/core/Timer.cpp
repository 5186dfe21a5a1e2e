#include "platform/core/Timer.h"

#include "platform/core/Errors.h"

#include <QTimer>

#include <chrono>

namespace {

// The enabled switch is kept apart from the QTimer's running state, because
// an enabled timer with an interval of 0 must stay idle (a QTimer would fire
// on every pass of the event loop).
class TQtTimer final : public ITimer {
public:
    TQtTimer()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Fire(); });
    }

    void SetInterval(int milliseconds) override
    {
        if (milliseconds == FInterval) return;
        FInterval = milliseconds;
        Restart();
    }

    int Interval() const override { return FInterval; }

    void SetEnabled(bool enabled) override
    {
        if (enabled == FEnabled) return;
        FEnabled = enabled;
        Restart();
    }

    bool Enabled() const override { return FEnabled; }

private:
    void Restart()
    {
        if (FEnabled && FInterval > 0)
            FTimer.start(FInterval);
        else
            FTimer.stop();
    }

    QTimer FTimer;
    int FInterval = 1000;
    bool FEnabled = false;
};

class TSystemClock final : public IClock {
public:
    double Now() const override { return DateTimeToDays(QDateTime::currentDateTime()); }

    std::int64_t MonotonicTicks() const override
    {
        using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
        return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

void ITimer::Fire()
{
    if (FOnTimer) RunLogged(FOnTimer);
}

std::unique_ptr<ITimer> CreateQtTimer()
{
    return std::make_unique<TQtTimer>();
}

TTimerFactory QtTimerFactory()
{
    return [] { return CreateQtTimer(); };
}

const IClock& SystemClock()
{
    static const TSystemClock clock;
    return clock;
}

double DateTimeToDays(const QDateTime& local)
{
    static const qint64 epochDay = QDate(1899, 12, 30).toJulianDay();
    constexpr double millisecondsPerDay = 24.0 * 60 * 60 * 1000;
    const auto days = static_cast<double>(local.date().toJulianDay() - epochDay);
    const double fraction = local.time().msecsSinceStartOfDay() / millisecondsPerDay;
    // Before the epoch the day count is negative and the time of day still
    // counts away from zero: 1899-12-29 06:00 is -1.25.
    return days < 0 ? days - fraction : days + fraction;
}
