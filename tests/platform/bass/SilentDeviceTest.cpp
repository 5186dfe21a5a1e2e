/*
 * Tests a silent output device that turns a clock's elapsed ticks into a count of frames consumed,
 * and the steady clock that drives it. The fixture gives the device a manually advanced clock
 * through a unique_ptr and keeps a raw pointer to the same clock, so the tests can move time by
 * hand. The device's tests check when counting runs, that it does not drift, and that it stays
 * exact over long spans. The steady clock's tests check its reporting thread, resting and waking.
 */
#include "platform/bass/SilentDevice.h"
#include "support/ManualSilentClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace {

// Ticks in one second, so one tick is 100 ns, as the microseconds-times-ten bound in the last test
// also takes it.
constexpr std::int64_t Second = 10'000'000;

struct TSilentDeviceFixture : ::testing::Test {
    // Declared before Device because members are built in declaration order and Device takes
    // ownership of this clock, so the pointer stays valid as long as Device lives.
    TManualSilentClock* Clock = new TManualSilentClock;
    TSilentDevice Device{std::unique_ptr<ISilentClock>(Clock)};
};

}  // namespace

using BassSilentDevice = TSilentDeviceFixture;

TEST_F(BassSilentDevice, ConsumesNothingBeforeStart)
{
    Clock->Advance(Second);
    EXPECT_EQ(Device.FramesConsumed(), 0);
    EXPECT_FALSE(Clock->Running());
}

TEST_F(BassSilentDevice, ConsumesTheElapsedTimeWithoutDrift)
{
    Device.Start(44100);
    // Thirds of a second rounded separately would lose frames.
    Clock->Advance(3'333'333);
    Clock->Advance(3'333'333);
    Clock->Advance(3'333'334);
    // The three advances add up to 10,000,000 ticks, exactly one second, so 44100 frames; flooring
    // each third on its own would give 14699 three times, 44097.
    EXPECT_EQ(Device.FramesConsumed(), 44100);
    Clock->Advance(Second / 2);
    // Half a second more adds 22050 frames: 44100 + 22050 = 66150.
    EXPECT_EQ(Device.FramesConsumed(), 66150);
}

TEST_F(BassSilentDevice, CountsMonthsOfRunningExactly)
{
    Device.Start(768'000);
    const std::int64_t days = 30;
    // 30 days is 25,920,000,000,000 ticks, and times 768000 that is about 2e19, above the int64
    // range; the extra tick is less than one frame, so the count must be exactly
    // 1,990,656,000,000.
    Clock->Advance(days * 86'400 * Second + 1);
    EXPECT_EQ(Device.FramesConsumed(), days * 86'400 * 768'000);
}

TEST_F(BassSilentDevice, StopEndsThePacingAndStartBeginsAgainAtZero)
{
    Device.Start(48000);
    Clock->Advance(Second);
    Device.Stop();
    EXPECT_FALSE(Clock->Running());
    Clock->Advance(Second);
    EXPECT_EQ(Device.FramesConsumed(), 48000);

    Device.Start(8000);
    EXPECT_EQ(Device.FramesConsumed(), 0);
    Clock->Advance(Second);
    EXPECT_EQ(Device.FramesConsumed(), 8000);
}

TEST(BassSteadySilentClock, ReportsFromItsOwnThreadUntilStopped)
{
    TSteadySilentClock clock;
    std::promise<std::thread::id> firstReport;
    std::atomic<int> reports{0};
    // Returning true asks the clock to keep reporting; the promise records which thread sent the
    // first report.
    clock.Start([&](std::int64_t ticks) {
        EXPECT_GT(ticks, 0);
        if (reports++ == 0) firstReport.set_value(std::this_thread::get_id());
        return true;
    });
    std::future<std::thread::id> reporter = firstReport.get_future();
    ASSERT_EQ(reporter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(reporter.get(), std::this_thread::get_id());

    clock.Stop();
    const int afterStop = reports;
    // A second Stop must not add reports to the count read after the first one.
    clock.Stop();
    EXPECT_EQ(reports, afterStop);
}

TEST(BassSteadySilentClock, RestsWhileNoReportIsWantedAndLeavesTheRestUnreported)
{
    using TSteady = std::chrono::steady_clock;
    TSteadySilentClock clock;
    std::mutex lock;
    std::condition_variable reported;
    int reports = 0;
    bool wanted = false;
    std::int64_t lastTicks = 0;
    TSteady::time_point lastAt;
    clock.Start([&](std::int64_t ticks) {
        const std::lock_guard<std::mutex> guard(lock);
        ++reports;
        lastTicks = ticks;
        lastAt = TSteady::now();
        reported.notify_all();
        // False on the first report asks the clock to rest until Wake.
        return wanted;
    });
    const auto reportsReach = [&](int count) {
        std::unique_lock<std::mutex> guard(lock);
        return reported.wait_for(guard, std::chrono::seconds(30), [&] { return reports >= count; });
    };
    ASSERT_TRUE(reportsReach(1));
    // Resting: a clock going on would report every period meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    TSteady::time_point woken;
    {
        const std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(reports, 1);
        wanted = true;
        // Taken before Wake, so the interval from here to the next report bounds the ticks that
        // report may carry.
        woken = TSteady::now();
    }
    clock.Wake();
    ASSERT_TRUE(reportsReach(2));
    const std::lock_guard<std::mutex> guard(lock);
    // The first report after the rest counts from the wake, not from the
    // report before it.
    EXPECT_LE(lastTicks, std::chrono::duration_cast<std::chrono::microseconds>(lastAt - woken).count() * 10);
    EXPECT_GT(lastTicks, 0);
}
