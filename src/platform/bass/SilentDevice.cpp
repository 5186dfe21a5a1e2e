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

void TSilentDevice::Start(std::uint32_t rate)
{
    FClock->Stop();
    FRate = rate;
    FElapsedTicks = 0;
    FFramesConsumed = 0;
    FClock->Start([this](std::int64_t ticks) { Advance(ticks); });
}

void TSilentDevice::Stop()
{
    FClock->Stop();
}

void TSilentDevice::Advance(std::int64_t ticks)
{
    if (ticks <= 0) return;
    FElapsedTicks += ticks;
    FFramesConsumed = FramesIn(FElapsedTicks, FRate);
}
