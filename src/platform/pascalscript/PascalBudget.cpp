/*
 * Tracks the steps, cost and elapsed time of one run and throws TScriptError once a limit passes.
 * Step and Charge check the counters at once. Worked reads the clock only when the unchecked units
 * reach ChunkUnits or Returned has set FClockDue, and each reading resets both.
 */
#include "platform/pascalscript/PascalBudget.h"

#include "platform/text/TextUtils.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int64_t TicksPerMillisecond = 10'000;

std::int64_t SaturatedSum(std::int64_t total, std::int64_t units)
{
    std::int64_t sum = 0;
    // Saturates at the int64 maximum, so a huge charge stops the run instead of wrapping into a
    // negative cost.
    if (__builtin_add_overflow(total, units, &sum)) return std::numeric_limits<std::int64_t>::max();
    return sum;
}

}  // namespace

TScriptBudget::TScriptBudget(const TScriptLimits& limits, const IClock& clock)
    : TScriptBudget(limits, clock, clock.MonotonicTicks())
{
}

TScriptBudget::TScriptBudget(const TScriptLimits& limits, const IClock& clock, std::int64_t start)
    : FLimits(limits), FClock(clock), FStart(start)
{
}

void TScriptBudget::Step(TSourcePosition at)
{
    // Steps are checked before cost, so a run that passes both limits reports its steps.
    if (++FSteps > FLimits.MaxSteps)
        Stop(at, Format(QStringLiteral("Script stopped after %d steps"), {int64_t(FLimits.MaxSteps)}));
    CheckCost(at);
    // A due clock is read now; that reading resets the chunk, so this step's units are not added.
    if (FClockDue)
        CheckTime(at);
    else
        Worked(StepUnits, at);
}

void TScriptBudget::Charge(std::int64_t units, TSourcePosition at)
{
    Add(units);
    CheckCost(at);
    Worked(units, at);
}

void TScriptBudget::Add(std::int64_t units)
{
    FCost = SaturatedSum(FCost, std::max<std::int64_t>(units, 0));
}

void TScriptBudget::CheckCost(TSourcePosition at) const
{
    if (FCost > FLimits.MaxCost)
        Stop(at, Format(QStringLiteral("Script stopped after %d units of work"), {FLimits.MaxCost}));
}

// Reads the clock once the work since the last reading reaches a chunk.
void TScriptBudget::Worked(std::int64_t units, TSourcePosition at)
{
    FUncheckedUnits = SaturatedSum(FUncheckedUnits, std::max<std::int64_t>(units, 0));
    if (FClockDue || FUncheckedUnits >= ChunkUnits) CheckTime(at);
}

void TScriptBudget::CheckTime(TSourcePosition at)
{
    FUncheckedUnits = 0;
    FClockDue = false;
    // The limit is measured in clock ticks: 250 ms times 10,000 gives 2,500,000 ticks of 100 ns.
    if (FClock.MonotonicTicks() - FStart > std::int64_t(FLimits.MaxMilliseconds) * TicksPerMillisecond)
        Stop(at, Format(QStringLiteral("Script stopped after %d ms"), {int64_t(FLimits.MaxMilliseconds)}));
}

void TScriptBudget::Stop(TSourcePosition at, const QString& message)
{
    throw TScriptError{at.Line, at.Column, message};
}
