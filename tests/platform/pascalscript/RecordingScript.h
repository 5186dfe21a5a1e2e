#pragma once

#include "platform/pascalscript/PascalScript.h"
#include "support/ManualClock.h"

#include <QString>
#include <QStringList>

// A script component with six procedures that record their calls:
// "Tick", "Say(text)", "Put(number,flag)", "Fail", which raises "Broken"
// after it is recorded, "Wait(milliseconds)", which moves the clock the
// script's time is measured on, and "Spend(units)", which charges the run
// for work. Unless given another, that clock is Clock, which stands still
// otherwise.
class TRecordingScript {
public:
    explicit TRecordingScript(const IClock* clock = nullptr);

    // Compiles and, when that succeeds, runs the text (lines split at "\n");
    // returns the error text, empty on success.
    QString Run(const QString& text);

    TManualClock Clock;
    TPascalScript Script;
    QStringList Calls;
};
