#pragma once

#include "platform/bass/SilentClock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Device 0: plays nothing, but consumes audio frames at the pace of its
// clock, so that positions and end-of-stream behave as on a sound card.
class TSilentDevice {
public:
    // Receives the frames consumed since its previous call, in the clock's
    // context; returns whether the device has more to play. When it has
    // not, the device rests until Wake.
    using TConsumer = std::function<bool(std::int64_t frames)>;

    explicit TSilentDevice(std::unique_ptr<ISilentClock> clock);
    ~TSilentDevice();
    TSilentDevice(const TSilentDevice&) = delete;
    TSilentDevice& operator=(const TSilentDevice&) = delete;

    // Begins consuming rate frames per second from a frame count of 0,
    // handing them to consumer when one is given.
    void Start(std::uint32_t rate, TConsumer consumer = {});
    void Stop();
    // Something plays again: the frames are consumed from now on.
    void Wake();

    // The frames consumed since Start: exactly the elapsed time at the rate,
    // rounded down, however the time was reported.
    std::int64_t FramesConsumed() const { return FFramesConsumed.load(); }

private:
    bool Advance(std::int64_t ticks);

    std::unique_ptr<ISilentClock> FClock;
    std::uint32_t FRate = 0;
    TConsumer FConsumer;
    std::int64_t FElapsedTicks = 0;  // touched by the clock's reports only
    std::atomic<std::int64_t> FFramesConsumed{0};
};
