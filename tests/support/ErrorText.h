#pragma once

#include "platform/core/Errors.h"

#include <QString>

// The message of the EBrondalo that action raises, or "(no error)".
template <typename Action>
QString ErrorText(Action&& action)
{
    try {
        action();
    } catch (const EBrondalo& error) {
        return error.Message();
    }
    return QStringLiteral("(no error)");
}
