#pragma once

#include "platform/core/Timer.h"
#include "platform/pascalscript/PascalAst.h"

#include <cstdint>

// What one run of a script may spend. Scripts run unattended on the thread
// that plays the station, so every run ends within these bounds whatever
// its loops and texts: the steps and the cost give the same stop at the
// same place on every machine, the time is the last resort on a slow one.
struct TScriptLimits {
    // Each statement and each pass of a loop.
    int MaxSteps = 100000;
    // The work besides the steps: one unit for each character a string
    // operation reads or makes and for each operand an operator takes, and
    // what registered procedures charge for the work they do.
    std::int64_t MaxCost = 20'000'000;
    // Time on the calling thread from the start of the run, the compiling
    // that precedes it included, checked at the steps, inside long
    // operations and as the text is read.
    int MaxMilliseconds = 250;
    // The longest text of a script, in characters, a line break counting as
    // one: a longer one is refused before it is read, since compiling it
    // could take more than the time of a run.
    int MaxLength = 1024 * 1024;
};

// The spending of one run against its limits. A limit passed raises
// TScriptError "Script stopped after ..." at the given place (line 0 where
// the caller does not know it and places the error itself).
//
// The clock is read at the first step or work after a registered procedure
// returned, since a procedure may take long, and otherwise whenever the
// work since the last reading reaches ChunkUnits, a step counting as
// StepUnits: reading it at every step would cost more than the step.
class TScriptBudget {
public:
    // Starts the time of the run.
    TScriptBudget(const TScriptLimits& limits, const IClock& clock);
    // Times the run from start, a reading of the clock's monotonic count.
    TScriptBudget(const TScriptLimits& limits, const IClock& clock, std::int64_t start);

    // One step; checks every limit.
    void Step(TSourcePosition at);
    // Work an operation is about to do; long operations charge as they go,
    // so that the time is checked inside them too.
    void Charge(std::int64_t units, TSourcePosition at = {0, 0});
    // Work a registered procedure did; it is not stopped halfway, and the
    // next step tells whether the run may go on.
    void Add(std::int64_t units);
    // A registered procedure, or other code of the owner, returned: the
    // next step or piece of work reads the clock.
    void Returned() { FClockDue = true; }
    // Work that takes time but is none of the run's cost (reading the text
    // of the script): only the time is checked, as often as for charged
    // work.
    void Worked(std::int64_t units, TSourcePosition at);

    // How much work passes between two readings of the clock at the most,
    // in units of cost: about a character's worth each.
    static constexpr std::int64_t ChunkUnits = 1 << 16;
    static constexpr std::int64_t StepUnits = 64;

private:
    void CheckCost(TSourcePosition at) const;
    void CheckTime(TSourcePosition at);
    [[noreturn]] static void Stop(TSourcePosition at, const QString& message);

    const TScriptLimits FLimits;
    const IClock& FClock;
    const std::int64_t FStart;
    std::int64_t FSteps = 0;
    std::int64_t FCost = 0;
    std::int64_t FUncheckedUnits = 0;
    bool FClockDue = false;
};
