#include "platform/bass/SilentDevice.h"

namespace {

constexpr std::int64_t TicksPerSecond = 10'000'000;

// Frames in a span of time, split into whole seconds and the rest, so that
// months of running cannot overflow the product with the rate.
std::int64_t FramesIn(std::int64_t ticks, std::uint32_t rate)
{
    return ticks / TicksPerSecond * rate + ticks % TicksPerSecond * rate / TicksPerSecond;
}

}  // namespace

TSilentDevice::TSilentDevice(std::unique_ptr<ISilentClock> clock) : FClock(std::move(clock)) {}

TSilentDevice::~TSilentDevice()
{
    Stop();
}

void TSilentDevice::Start(std::uint32_t rate, TConsumer consumer)
{
    FClock->Stop();
    FRate = rate;
    FConsumer = std::move(consumer);
    FElapsedTicks = 0;
    FFramesConsumed = 0;
    FClock->Start([this](std::int64_t ticks) { return Advance(ticks); });
}

void TSilentDevice::Stop()
{
    FClock->Stop();
}

void TSilentDevice::Wake()
{
    FClock->Wake();
}

bool TSilentDevice::Advance(std::int64_t ticks)
{
    if (ticks <= 0) return true;
    FElapsedTicks += ticks;
    const std::int64_t consumed = FramesIn(FElapsedTicks, FRate);
    const std::int64_t frames = consumed - FFramesConsumed.exchange(consumed);
    return !FConsumer || frames <= 0 || FConsumer(frames);
}
