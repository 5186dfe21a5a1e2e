#pragma once

#include "platform/pascalscript/PascalScript.h"

#include <QString>
#include <QStringList>

// A script component with four procedures that record their calls:
// "Tick", "Say(text)", "Put(number,flag)" and "Fail", which raises "Broken"
// after it is recorded.
class TRecordingScript {
public:
    TRecordingScript();

    // Compiles and, when that succeeds, runs the text (lines split at "\n");
    // returns the error text, empty on success.
    QString Run(const QString& text);

    TPascalScript Script;
    QStringList Calls;
};
