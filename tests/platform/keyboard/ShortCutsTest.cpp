/*
 * Checks ShortCutToText over a table of stored shortcut codes, each a key code combined with the
 * scShift, scCtrl and scAlt flags. Modifiers are named in the order Shift, Ctrl, Alt, followed by
 * the key.
 */
#include "platform/keyboard/ShortCuts.h"

#include <gtest/gtest.h>

namespace {

struct TShortCutCase {
    int shortcut;
    const char* text;
};

// Modifiers alone, codes without a name (0x07, 0x88, 0xFF) and a modifier on such a code all give
// an empty text. 16500 is scCtrl plus key 0x74, shown as Ctrl+F5. Number-pad digits (0x60 to 0x69)
// show as plain digits.
const TShortCutCase ShortCutCases[] = {
    {0, ""},
    {scCtrl, ""},
    {scShift | scCtrl | scAlt, ""},
    {16500, "Ctrl+F5"},
    {0x74, "F5"},
    {0x70, "F1"},
    {0x87, "F24"},
    {0x88, ""},
    {0x41, "A"},
    {0x5A, "Z"},
    {0x30, "0"},
    {0x39, "9"},
    {0x60, "0"},
    {0x61, "1"},
    {0x69, "9"},
    {scShift | 0x41, "Shift+A"},
    {scAlt | 0x41, "Alt+A"},
    {scShift | scCtrl | scAlt | 0x0D, "Shift+Ctrl+Alt+Enter"},
    {scAlt | scShift | 0x2E, "Shift+Alt+Del"},
    {0x08, "BkSp"},
    {0x09, "Tab"},
    {0x0D, "Enter"},
    {0x1B, "Esc"},
    {0x20, "Space"},
    {0x21, "PgUp"},
    {0x22, "PgDn"},
    {0x23, "End"},
    {0x24, "Home"},
    {0x25, "Left"},
    {0x26, "Up"},
    {0x27, "Right"},
    {0x28, "Down"},
    {0x2D, "Ins"},
    {0x2E, "Del"},
    {0x10, "Shift"},
    {0x11, "Ctrl"},
    {0x12, "Alt"},
    {0x13, "Pause"},
    {0x14, "Caps Lock"},
    {0x2C, "Prnt Scrn"},
    {0x90, "Num Lock"},
    {0x91, "Scroll Lock"},
    {0x6A, "Num *"},
    {0x6B, "Num +"},
    {0x6D, "Num -"},
    {0x6E, "Num Del"},
    {0x6F, "Num /"},
    {0x5B, "Left Windows"},
    {0x5D, "Application"},
    {0xBA, ";"},
    {0xBB, "="},
    {0xBC, ","},
    {0xBD, "-"},
    {0xBE, "."},
    {0xBF, "/"},
    {0xC0, "`"},
    {0xDB, "["},
    {0xDC, "\\"},
    {0xDD, "]"},
    {0xDE, "'"},
    {0xE2, "\\"},
    {scCtrl | 0xBB, "Ctrl+="},
    {0x07, ""},
    {0xFF, ""},
    {scShift | 0xFF, ""},
};

TEST(ShortCuts, NamesKeysWithModifiers)
{
    for (const TShortCutCase& c : ShortCutCases) {
        SCOPED_TRACE(c.shortcut);
        EXPECT_EQ(ShortCutToText(c.shortcut), QString::fromUtf8(c.text));
    }
}

}  // namespace
