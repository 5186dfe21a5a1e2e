#pragma once

#include "platform/keyboard/KeyNames.h"

// The key names of the layout the operator types with: on an X server the
// server's keymap in its current group; elsewhere the layout the XKB
// environment names (XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT, the first
// of a list); without either, the US names. Needs the application object.
TKeyNames OperatorKeyNames();
