#pragma once

#include <QString>

// Shortcut codes as the configuration file stores them: the Windows
// virtual-key code in the low byte, plus 8192 for Shift, 16384 for Ctrl and
// 32768 for Alt.
enum : int { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };

// The name of a virtual-key code as shortcut captions show it ("F5", "A",
// "Num *", "Enter"; the keypad's digits as plain digits; the keys whose
// character depends on the layout as the installed key names give them,
// "Ö" on a German keyboard where a US one has ";"); an empty text for a key
// without a name.
QString VirtualKeyName(int key);

// The caption of a shortcut code: "Shift+", "Ctrl+", "Alt+" in that order,
// then the key's name; an empty text for 0 or a key without a name.
QString ShortCutToText(int shortcut);
