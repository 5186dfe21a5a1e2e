#pragma once

#include "platform/bass/SilentClock.h"

// A clock that reports only when the test advances it, on the test's thread.
class TManualSilentClock final : public ISilentClock {
public:
    void Start(TElapsed onElapsed) override { FOnElapsed = std::move(onElapsed); }
    void Stop() override { FOnElapsed = nullptr; }
    // The test decides when time passes, whether a device rests or not.
    void Wake() override {}

    bool Running() const { return static_cast<bool>(FOnElapsed); }
    void Advance(std::int64_t ticks)
    {
        if (FOnElapsed) FOnElapsed(ticks);
    }

private:
    TElapsed FOnElapsed;
};
