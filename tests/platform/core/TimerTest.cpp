/*
 * Tests the timer and clock abstractions: Qt timers made by CreateQtTimer or a QtTimerFactory,
 * TManualTimer and its factory, DateTimeToDays, SystemClock and TManualClock. The Qt tests enable
 * a timer inside RunUntilFired, which spins a local event loop until the handler quits it, and
 * they check which thread the handler ran on. The manual tests fire timers only through Trigger.
 * They also follow the factory's list of live timers as timers are made and destroyed. The clock
 * tests compare against Qt's current local time and the steady clock.
 */
#include "platform/core/Timer.h"
#include "support/ManualClock.h"
#include "support/ManualTimer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

// Runs an event loop until the timer fires or a generous guard runs out;
// true when it fired. Proves delivery, measures nothing.
bool RunUntilFired(ITimer& timer, QThread** firedOn = nullptr)
{
    QEventLoop loop;
    bool fired = false;
    // On its first call the handler records the thread it ran on and quits the loop, so callers
    // can compare that thread with the one that made the timer.
    timer.SetOnTimer([&] {
        fired = true;
        if (firedOn) *firedOn = QThread::currentThread();
        loop.quit();
    });
    // This 10,000 ms guard is parented to the loop. If the timer never fires, the guard quits the
    // loop and fired stays false.
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    timer.SetEnabled(true);
    loop.exec();
    // The timer is disabled before returning because the handler still refers to loop and fired,
    // which end with this call.
    timer.SetEnabled(false);
    return fired;
}

}  // namespace

// A new Qt timer is off, with an interval of 1000. At interval 1 it fires within the guard, on the
// application's thread, which is the one this test made it on.
TEST(Timer, QtTimerStartsDisabledAndFiresOnceEnabled)
{
    const auto timer = CreateQtTimer();
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1000);

    timer->SetInterval(1);
    QThread* firedOn = nullptr;
    EXPECT_TRUE(RunUntilFired(*timer, &firedOn));
    EXPECT_EQ(firedOn, QCoreApplication::instance()->thread());
}

TEST(Timer, QtTimerFiresOnTheThreadThatMadeIt)
{
    QThread* firedOn = nullptr;
    bool fired = false;
    // The timer is made, run and destroyed inside the worker. The worker's own QEventLoop in
    // RunUntilFired delivers the call, so firedOn must be the worker's QThread.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const auto timer = QtTimerFactory()();
        timer->SetInterval(1);
        fired = RunUntilFired(*timer, &firedOn);
    }));
    worker->start();
    // wait joins the worker before fired and firedOn, which are written there, are read here.
    worker->wait();

    EXPECT_TRUE(fired);
    EXPECT_EQ(firedOn, worker.get());
}

TEST(Timer, QtTimerWithZeroIntervalStaysIdleWhileEnabled)
{
    // A zero QTimer would fire on every pass of the event loop.
    const auto timer = CreateQtTimer();
    int fired = 0;
    timer->SetOnTimer([&] { ++fired; });
    timer->SetInterval(0);
    timer->SetEnabled(true);
    // Each of these five event-loop passes would fire a real zero-interval QTimer. The count must
    // stay 0, while Enabled and Interval still report what was set.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 0);
    EXPECT_EQ(fired, 0);

    // Changing to interval 1 starts it firing, which shows the timer stayed enabled at interval 0.
    timer->SetInterval(1);
    EXPECT_TRUE(RunUntilFired(*timer));
}

TEST(Timer, ManualTimerTriggersOnlyWhenItWouldRun)
{
    struct TCase {
        bool Enabled;
        int Interval;
        bool Fires;
    };
    // A timer fires only when it is enabled with a positive interval. When disabled, or with an
    // interval of 0 or -5, Trigger returns false and the handler is not called, yet the interval
    // still reads back as set.
    const TCase cases[] = {{true, 100, true}, {false, 100, false}, {true, 0, false}, {true, -5, false}};
    for (const TCase& c : cases) {
        TManualTimer timer;
        int fired = 0;
        timer.SetOnTimer([&] { ++fired; });
        timer.SetInterval(c.Interval);
        timer.SetEnabled(c.Enabled);

        EXPECT_EQ(timer.Trigger(), c.Fires) << c.Enabled << " " << c.Interval;
        EXPECT_EQ(fired, c.Fires ? 1 : 0) << c.Enabled << " " << c.Interval;
        EXPECT_EQ(timer.Interval(), c.Interval);
    }
}

TEST(Timer, ManualTimerFactoryReachesLiveTimersThroughCopies)
{
    TManualTimerFactory factory;
    // The factory is copied into a TTimerFactory. Timers made through the copy still appear in the
    // original's Timers list, in order of creation.
    const TTimerFactory handedOut = factory;

    auto first = handedOut();
    auto second = handedOut();
    ASSERT_EQ(factory.Timers().size(), 2u);
    EXPECT_EQ(factory.Timers()[0], first.get());
    EXPECT_EQ(factory.Timers()[1], second.get());

    // Destroying a timer removes it from Timers, while CreatedCount keeps counting every timer
    // made, here 2.
    first.reset();
    ASSERT_EQ(factory.Timers().size(), 1u);
    EXPECT_EQ(factory.Timers()[0], second.get());
    EXPECT_EQ(factory.CreatedCount(), 2u);
}

TEST(Timer, ManualTimerMayOutliveItsFactory)
{
    std::unique_ptr<ITimer> timer;
    {
        TManualTimerFactory factory;
        timer = factory();
    }
    // The timer is destroyed after its factory has left scope; the test passes by not crashing.
    timer.reset();
    SUCCEED();
}

TEST(Timer, ManualTimerHandlerMayDestroyAnotherTimer)
{
    TManualTimerFactory factory;
    auto ticking = factory();
    auto other = factory();
    ticking->SetEnabled(true);
    ticking->SetOnTimer([&] { other.reset(); });

    // The first timer's handler destroys the second while Trigger runs. Trigger must still report
    // the call, and Timers must then hold only the remaining timer.
    EXPECT_TRUE(factory.Timers()[0]->Trigger());
    EXPECT_EQ(factory.Timers().size(), 1u);
}

TEST(Timer, DateTimeToDaysCountsFromTheEpoch)
{
    struct TCase {
        QDateTime Local;
        double Days;
    };
    // Days are counted from midnight of 30 December 1899, with the time of day as the fraction.
    // For 1900-03-01, 2 days of December, 31 of January and 28 of February (1900 is not a leap
    // year) give 61. Before the epoch the fraction still counts away from zero: 29 December at
    // 6:00 gives -1.25, not -0.75.
    const TCase cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 3, 1), QTime(0, 0)), 61.0},
        {QDateTime(QDate(2000, 1, 1), QTime(12, 0)), 36526.5},
        {QDateTime(QDate(2024, 2, 29), QTime(18, 0)), 45351.75},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
    };
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(DateTimeToDays(c.Local), c.Days) << c.Local.toString(Qt::ISODate).toStdString();
}

TEST(Timer, SystemClockGivesLocalTimeAndSteadyTicks)
{
    // Now must fall between two readings of the current local time converted the same way, so it
    // too is local time in days.
    const double before = DateTimeToDays(QDateTime::currentDateTime());
    const double now = SystemClock().Now();
    const double after = DateTimeToDays(QDateTime::currentDateTime());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);

    // The ticks are the steady clock's time in units of 100 ns.
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const auto steadyTicks = [] {
        return std::chrono::floor<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const std::int64_t earliest = steadyTicks();
    const std::int64_t ticks = SystemClock().MonotonicTicks();
    // The reading taken after MonotonicTicks gets one tick of slack above it.
    const std::int64_t latest = steadyTicks() + 1;
    EXPECT_LE(earliest, ticks);
    EXPECT_LE(ticks, latest);
}

TEST(Timer, ManualClockAdvancesBothCounts)
{
    TManualClock clock;
    clock.SetNow(45000.5);
    clock.SetMonotonicTicks(7);

    // Advance takes milliseconds. Six hours is 21,600,000 ms, which is a quarter day added to Now
    // (45000.5 becomes 45000.75) and 216,000,000,000 ticks of 100 ns added to the monotonic count
    // of 7.
    clock.Advance(6 * 60 * 60 * 1000);

    EXPECT_DOUBLE_EQ(clock.Now(), 45000.75);
    EXPECT_EQ(clock.MonotonicTicks(), 7 + std::int64_t{6} * 60 * 60 * 1000 * 10'000);
}
