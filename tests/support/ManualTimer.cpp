/*
 * A test timer that ticks only through Trigger, and a factory whose copies share one registry of
 * the timers they make, so the test can reach and fire them.
 */
#include "support/ManualTimer.h"

#include <algorithm>

class TManualTimerRegistry {
public:
    std::vector<TManualTimer*> Live;
    std::size_t Created = 0;
};

TManualTimer::TManualTimer(std::shared_ptr<TManualTimerRegistry> registry) : FRegistry(std::move(registry))
{
    FRegistry->Live.push_back(this);
    ++FRegistry->Created;
}

TManualTimer::~TManualTimer()
{
    // A default-constructed timer has no registry and was never listed.
    if (FRegistry) std::erase(FRegistry->Live, this);
}

bool TManualTimer::Trigger()
{
    // A disabled timer, or one with an interval of 0 or below, is treated as one that does not
    // tick, so the handler does not run.
    if (!FEnabled || FInterval <= 0) return false;
    Fire();
    return true;
}

TManualTimerFactory::TManualTimerFactory() : FRegistry(std::make_shared<TManualTimerRegistry>()) {}

std::unique_ptr<ITimer> TManualTimerFactory::operator()() const
{
    return std::make_unique<TManualTimer>(FRegistry);
}

std::vector<TManualTimer*> TManualTimerFactory::Timers() const
{
    // Returns a copy of the list, so timers made later do not appear in it; its pointers are valid
    // only while their timers live.
    return FRegistry->Live;
}

std::size_t TManualTimerFactory::CreatedCount() const
{
    return FRegistry->Created;
}
