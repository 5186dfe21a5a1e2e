#pragma once

#include <QLocale>
#include <qnamespace.h>

#include <cstdint>

// Key presses become the Windows virtual-key codes that shortcut codes are
// made of, because the playout program reads the same configuration file.
// The code follows the key's place on the keyboard as the Windows layout
// tables give it (Shift+1 is the key '1' with Shift, not "!").

// The layout whose symbols are read back to keys when only Qt's key is known.
enum class TKeyboardLayout { US, German };

// One key press as the platform reports it.
struct TKeyPress {
    int Key = 0;  // Qt::Key
    Qt::KeyboardModifiers Modifiers;
    // The xkb keycode (the evdev code + 8, as X11 and Wayland give it); 0
    // where the platform gives none.
    uint32_t ScanCode = 0;
    // The X keysym of the press, with the modifiers applied; 0 when none.
    uint32_t Keysym = 0;
};

// German for a German-speaking locale, else US.
TKeyboardLayout KeyboardLayoutFor(const QLocale& locale);

// Shift, Ctrl, Alt and the like: keys that only modify another key.
bool IsModifierKey(int key);

// The virtual-key code of the pressed key; 0 for a modifier alone or a key
// without a code. The scan code decides where it is known; otherwise Qt's
// key is read, its symbols by the given layout first.
int VirtualKeyOf(const TKeyPress& press, TKeyboardLayout fallbackLayout);

// The shortcut bits (scShift, scCtrl, scAlt) of Qt's modifiers.
int ShortCutModifiers(Qt::KeyboardModifiers modifiers);

// The shortcut code of the press: its virtual-key code plus its modifiers;
// 0 when the key has no code.
int ShortCutOf(const TKeyPress& press, TKeyboardLayout fallbackLayout);
