#pragma once

#include "platform/keyboard/KeyNames.h"

#include <gtest/gtest.h>

// Names the keys by an XKB layout for the life of the object, the US names
// afterwards (what the tests run with otherwise).
class TKeyNamesScope {
public:
    explicit TKeyNamesScope(const QString& layout)
    {
        if (const std::optional<TKeyNames> names = TKeyNames::ForLayout(layout))
            SetKeyNames(*names);
        else
            ADD_FAILURE() << "no keymap for layout " << layout.toStdString() << " (xkb-data missing?)";
    }
    ~TKeyNamesScope() { SetKeyNames(TKeyNames()); }
    TKeyNamesScope(const TKeyNamesScope&) = delete;
    TKeyNamesScope& operator=(const TKeyNamesScope&) = delete;
};
