#include "platform/bass/SilentClock.h"

#include "platform/bass/EngineThread.h"

#include <chrono>

namespace {

// An audio period as sound cards have them: each report wakes a thread, and
// nothing is heard that a finer step would make more exact.
constexpr std::chrono::milliseconds ReportInterval{20};

using TTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

}  // namespace

TSteadySilentClock::~TSteadySilentClock()
{
    Stop();
}

void TSteadySilentClock::Start(TElapsed onElapsed)
{
    Stop();
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStopping = false;
        FWoken = false;
    }
    FThread = std::thread([this, onElapsed = std::move(onElapsed)] {
        SetUpEngineThread("brondalo-clock", true);
        Run(onElapsed);
    });
}

void TSteadySilentClock::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TSteadySilentClock::Wake()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FWoken = true;
    }
    FWake.notify_all();
}

void TSteadySilentClock::Run(TElapsed onElapsed)
{
    // Reports are measured from one start point, so that rounding of the
    // single intervals never adds up to drift.
    auto start = std::chrono::steady_clock::now();
    std::int64_t reported = 0;
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FWake.wait_for(lock, ReportInterval, [this] { return FStopping; })) {
        const std::int64_t passed =
            std::chrono::duration_cast<TTicks>(std::chrono::steady_clock::now() - start).count();
        const std::int64_t ticks = passed - reported;
        reported = passed;
        // A wake during the report keeps the clock going.
        FWoken = false;
        lock.unlock();
        const bool wanted = onElapsed(ticks);
        lock.lock();
        if (wanted) continue;
        // An idle device wakes nobody: each wake-up costs a thread's time.
        FWake.wait(lock, [this] { return FStopping || FWoken; });
        start = std::chrono::steady_clock::now();
        reported = 0;
    }
}
