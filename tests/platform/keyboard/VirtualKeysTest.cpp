/*
 * Tests how a captured key press becomes a stored shortcut code and a caption. ShortCutOf takes a
 * TKeyPress (Qt key, modifiers, X11 scan code and keysym) and a fallback layout. When the scan
 * code and keysym are known they decide the code. Without them, the Qt key is read through the
 * fallback layout. KeyboardLayoutFor picks that fallback from a locale, and ShortCutToText turns
 * the code into the caption the user sees.
 */
#include "platform/keyboard/ShortCuts.h"
#include "platform/keyboard/VirtualKeys.h"

#include <gtest/gtest.h>

namespace {

// Short aliases keep each case in the tables below on a single line.
constexpr TKeyboardLayout US = TKeyboardLayout::US;
constexpr TKeyboardLayout DE = TKeyboardLayout::German;

// Modifier aliases; Keypad marks a press on the numeric keypad, which turns digits into number-pad
// codes such as 0x65 for 5.
constexpr Qt::KeyboardModifier None = Qt::NoModifier;
constexpr Qt::KeyboardModifier Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifier Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifier Alt = Qt::AltModifier;
constexpr Qt::KeyboardModifier Keypad = Qt::KeypadModifier;

// The xkb keycode of an evdev key code, as X11 reports it.
constexpr uint32_t Xk(uint32_t evdev)
{
    // X11 adds 8 to every evdev code, so evdev 2, the 1 key, arrives as keycode 10.
    return evdev + 8;
}

// One captured press and the code it must give; a shortcut of 0 means the press yields no shortcut
// at all.
struct TKeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    uint32_t scanCode;  // 0: the platform gives none
    uint32_t keysym;
    TKeyboardLayout layout;  // the fallback layout
    int shortcut;
};

// Fills a TKeyPress from each case and compares ShortCutOf's result; SCOPED_TRACE puts the case
// name on any failure.
void ExpectCodes(std::initializer_list<TKeyCase> cases)
{
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TKeyPress press;
        press.Key = c.key;
        press.Modifiers = c.modifiers;
        press.ScanCode = c.scanCode;
        press.Keysym = c.keysym;
        EXPECT_EQ(ShortCutOf(press, c.layout), c.shortcut);
    }
}

// The fallback layout must not matter where the scan code is known: the US
// cases run with the German fallback and the reverse.
TEST(HotkeyVirtualKeys, UsKeysByScanCode)
{
    // US presses checked with a German fallback. A letter whose keysym is not Latin (Qt key
    // 0x0419) still gives 'Q' from its scan code. Caps Lock remapped to Escape gives Escape, so
    // the keysym wins over the physical key there. Shift+Tab reported as Backtab gives scShift
    // plus Tab. Ctrl+Pause gives the Break code 0x03. F24 with keysym 0 still gives 0x87. Shift,
    // Control and Alt pressed alone give 0.
    ExpectCodes({
        {"Digit1", Qt::Key_1, None, Xk(2), 0x31, DE, '1'},
        {"ShiftDigit1", Qt::Key_Exclam, Shift, Xk(2), 0x21, DE, scShift | '1'},
        {"ShiftDigit2", Qt::Key_At, Shift, Xk(3), 0x40, DE, scShift | '2'},
        {"ShiftDigit8", Qt::Key_Asterisk, Shift, Xk(9), 0x2a, DE, scShift | '8'},
        {"ShiftDigit9", Qt::Key_ParenLeft, Shift, Xk(10), 0x28, DE, scShift | '9'},
        {"ShiftDigit0", Qt::Key_ParenRight, Shift, Xk(11), 0x29, DE, scShift | '0'},
        {"LetterQ", Qt::Key_Q, None, Xk(16), 0x71, DE, 'Q'},
        {"CtrlShiftLetterY", Qt::Key_Y, Ctrl | Shift, Xk(21), 0x59, DE, scCtrl | scShift | 'Y'},
        {"LetterWithoutLatinKeysym", 0x0419, None, Xk(16), 0x6ea, DE, 'Q'},
        {"Semicolon", Qt::Key_Semicolon, None, Xk(39), 0x3b, DE, 0xBA},
        {"ShiftColon", Qt::Key_Colon, Shift, Xk(39), 0x3a, DE, scShift | 0xBA},
        {"Equal", Qt::Key_Equal, None, Xk(13), 0x3d, DE, 0xBB},
        {"Comma", Qt::Key_Comma, None, Xk(51), 0x2c, DE, 0xBC},
        {"Minus", Qt::Key_Minus, None, Xk(12), 0x2d, DE, 0xBD},
        {"Period", Qt::Key_Period, None, Xk(52), 0x2e, DE, 0xBE},
        {"Slash", Qt::Key_Slash, None, Xk(53), 0x2f, DE, 0xBF},
        {"ShiftQuestion", Qt::Key_Question, Shift, Xk(53), 0x3f, DE, scShift | 0xBF},
        {"Grave", Qt::Key_QuoteLeft, None, Xk(41), 0x60, DE, 0xC0},
        {"BracketLeft", Qt::Key_BracketLeft, None, Xk(26), 0x5b, DE, 0xDB},
        {"Backslash", Qt::Key_Backslash, None, Xk(43), 0x5c, DE, 0xDC},
        {"BracketRight", Qt::Key_BracketRight, None, Xk(27), 0x5d, DE, 0xDD},
        {"Apostrophe", Qt::Key_Apostrophe, None, Xk(40), 0x27, DE, 0xDE},
        {"IsoKeyBesideShift", Qt::Key_Backslash, None, Xk(86), 0x5c, DE, 0xE2},
        {"F1", Qt::Key_F1, None, Xk(59), 0xffbe, DE, 0x70},
        {"CtrlF5", Qt::Key_F5, Ctrl, Xk(63), 0xffc2, DE, 16500},
        {"F12", Qt::Key_F12, None, Xk(88), 0xffc9, DE, 0x7B},
        {"F13AsToolsKey", Qt::Key_Tools, None, Xk(183), 0x1008ff81, DE, 0x7C},
        {"F24UnknownKeysym", Qt::Key_unknown, None, Xk(194), 0, DE, 0x87},
        {"Escape", Qt::Key_Escape, None, Xk(1), 0xff1b, DE, 0x1B},
        {"CapsLockRemappedToEscape", Qt::Key_Escape, None, Xk(58), 0xff1b, DE, 0x1B},
        {"Tab", Qt::Key_Tab, None, Xk(15), 0xff09, DE, 0x09},
        {"ShiftTabAsBacktab", Qt::Key_Backtab, Shift, Xk(15), 0xfe20, DE, scShift | 0x09},
        {"Return", Qt::Key_Return, None, Xk(28), 0xff0d, DE, 0x0D},
        {"Backspace", Qt::Key_Backspace, None, Xk(14), 0xff08, DE, 0x08},
        {"Space", Qt::Key_Space, None, Xk(57), 0x20, DE, 0x20},
        {"AltDelete", Qt::Key_Delete, Alt, Xk(111), 0xffff, DE, scAlt | 0x2E},
        {"Pause", Qt::Key_Pause, None, Xk(119), 0xff13, DE, 0x13},
        {"CtrlPauseIsBreak", Qt::Key_unknown, Ctrl, Xk(119), 0xff6b, DE, scCtrl | 0x03},
        {"LeftWindows", Qt::Key_Super_L, None, Xk(125), 0xffeb, DE, 0x5B},
        {"ControlAlone", Qt::Key_Control, Ctrl, Xk(29), 0xffe3, DE, 0},
        {"ShiftAlone", Qt::Key_Shift, None, Xk(42), 0xffe1, DE, 0},
        {"AltAlone", Qt::Key_Alt, Alt, Xk(56), 0xffe9, DE, 0}});
}

// German presses checked with a US fallback. The code follows the character the layout puts on the
// key, not the key's US position. Ü at evdev 26 gives 0xBA, and Minus at evdev 53 gives 0xBD,
// where the US keys there give 0xDB and 0xBF. Shifted characters still give their key's code:
// German Shift+2, which types a double quote, gives scShift plus '2'. AltGr alone gives 0.
TEST(HotkeyVirtualKeys, GermanKeysByScanCode)
{
    ExpectCodes({
        {"ShiftDigit2", Qt::Key_QuoteDbl, Shift, Xk(3), 0x22, US, scShift | '2'},
        {"ShiftDigit3", Qt::Key_section, Shift, Xk(4), 0xa7, US, scShift | '3'},
        {"ShiftDigit7", Qt::Key_Slash, Shift, Xk(8), 0x2f, US, scShift | '7'},
        {"ShiftDigit0", Qt::Key_Equal, Shift, Xk(11), 0x3d, US, scShift | '0'},
        {"LetterZBesideT", Qt::Key_Z, None, Xk(21), 0x7a, US, 'Z'},
        {"LetterYBesideShift", Qt::Key_Y, None, Xk(44), 0x79, US, 'Y'},
        {"UUmlaut", Qt::Key_Udiaeresis, None, Xk(26), 0xfc, US, 0xBA},
        {"ShiftUUmlaut", Qt::Key_Udiaeresis, Shift, Xk(26), 0xdc, US, scShift | 0xBA},
        {"OUmlaut", Qt::Key_Odiaeresis, None, Xk(39), 0xf6, US, 0xC0},
        {"AUmlaut", Qt::Key_Adiaeresis, None, Xk(40), 0xe4, US, 0xDE},
        {"SharpS", Qt::Key_ssharp, None, Xk(12), 0xdf, US, 0xDB},
        {"ShiftSharpS", Qt::Key_Question, Shift, Xk(12), 0x3f, US, scShift | 0xDB},
        {"Acute", Qt::Key_Dead_Acute, None, Xk(13), 0xfe51, US, 0xDD},
        {"Circumflex", Qt::Key_Dead_Circumflex, None, Xk(41), 0xfe52, US, 0xDC},
        {"ShiftCircumflexDegree", Qt::Key_degree, Shift, Xk(41), 0xb0, US, scShift | 0xDC},
        {"NumberSign", Qt::Key_NumberSign, None, Xk(43), 0x23, US, 0xBF},
        {"ShiftNumberSign", Qt::Key_Apostrophe, Shift, Xk(43), 0x27, US, scShift | 0xBF},
        {"Plus", Qt::Key_Plus, None, Xk(27), 0x2b, US, 0xBB},
        {"ShiftPlus", Qt::Key_Asterisk, Shift, Xk(27), 0x2a, US, scShift | 0xBB},
        {"Minus", Qt::Key_Minus, None, Xk(53), 0x2d, US, 0xBD},
        {"Comma", Qt::Key_Comma, None, Xk(51), 0x2c, US, 0xBC},
        {"ShiftPeriod", Qt::Key_Colon, Shift, Xk(52), 0x3a, US, scShift | 0xBE},
        {"Less", Qt::Key_Less, None, Xk(86), 0x3c, US, 0xE2},
        {"AltGrAlone", Qt::Key_AltGr, None, Xk(100), 0xfe03, US, 0}});
}

// Num Lock decides the code. With it on, keypad 7 gives 0x67; with it off, the same key sends Home
// and gives 0x24. The decimal key gives 0x6E whether it types a period or, under German, a comma.
// Keypad Enter gives 0x0D, the same as Return.
TEST(HotkeyVirtualKeys, KeypadKeysByScanCode)
{
    ExpectCodes({
        {"NumLock7", Qt::Key_7, Keypad, Xk(71), 0xffb7, US, 0x67},
        {"NoNumLock7IsHome", Qt::Key_Home, Keypad, Xk(71), 0xff95, US, 0x24},
        {"NumLock5", Qt::Key_5, Keypad, Xk(76), 0xffb5, US, 0x65},
        {"NoNumLock5IsClear", Qt::Key_Clear, Keypad, Xk(76), 0xff9d, US, 0x0C},
        {"NumLock0", Qt::Key_0, Keypad, Xk(82), 0xffb0, US, 0x60},
        {"NoNumLock0IsInsert", Qt::Key_Insert, Keypad, Xk(82), 0xff9e, US, 0x2D},
        {"NoNumLock3IsPageDown", Qt::Key_PageDown, Keypad, Xk(81), 0xff9b, US, 0x22},
        {"NumLockDecimal", Qt::Key_Period, Keypad, Xk(83), 0xffae, US, 0x6E},
        {"NumLockGermanDecimalComma", Qt::Key_Comma, Keypad, Xk(83), 0xffac, DE, 0x6E},
        {"NoNumLockDecimalIsDelete", Qt::Key_Delete, Keypad, Xk(83), 0xff9f, US, 0x2E},
        {"CtrlNumLock1", Qt::Key_1, Ctrl | Keypad, Xk(79), 0xffb1, US, scCtrl | 0x61},
        {"Multiply", Qt::Key_Asterisk, Keypad, Xk(55), 0xffaa, US, 0x6A},
        {"Subtract", Qt::Key_Minus, Keypad, Xk(74), 0xffad, US, 0x6D},
        {"Add", Qt::Key_Plus, Keypad, Xk(78), 0xffab, US, 0x6B},
        {"Divide", Qt::Key_Slash, Keypad, Xk(98), 0xffaf, US, 0x6F},
        {"KeypadEnter", Qt::Key_Enter, Keypad, Xk(96), 0xff8d, US, 0x0D}});
}

// The offscreen platform gives neither scan code nor keysym.
TEST(HotkeyVirtualKeys, QtKeysWithoutScanCode)
{
    // Without scan code or keysym, the Qt key and the fallback layout decide. Qt::Key_ParenLeft
    // means Shift+9 under US but Shift+8 under German. Ü still gives 0xBA and § gives Shift+3 even
    // with a US fallback. Backtab adds scShift even when the modifiers lack it. F25, unknown keys
    // and media keys give 0.
    ExpectCodes({
        {"LetterA", Qt::Key_A, None, 0, 0, US, 'A'},
        {"ShiftCtrlAltZ", Qt::Key_Z, Shift | Ctrl | Alt, 0, 0, DE, scShift | scCtrl | scAlt | 'Z'},
        {"Digit5", Qt::Key_5, None, 0, 0, US, '5'},
        {"KeypadDigit5", Qt::Key_5, Keypad, 0, 0, US, 0x65},
        {"UsShiftedDigit1", Qt::Key_Exclam, Shift, 0, 0, US, scShift | '1'},
        {"UsShiftedDigit2", Qt::Key_At, Shift, 0, 0, US, scShift | '2'},
        {"UsShiftedDigit6", Qt::Key_AsciiCircum, Shift, 0, 0, US, scShift | '6'},
        {"UsShiftedDigit7", Qt::Key_Ampersand, Shift, 0, 0, US, scShift | '7'},
        {"UsShiftedDigit9", Qt::Key_ParenLeft, Shift, 0, 0, US, scShift | '9'},
        {"UsShiftedDigit0", Qt::Key_ParenRight, Shift, 0, 0, US, scShift | '0'},
        {"GermanShiftedDigit2", Qt::Key_QuoteDbl, Shift, 0, 0, DE, scShift | '2'},
        {"GermanShiftedDigit3", Qt::Key_section, Shift, 0, 0, DE, scShift | '3'},
        {"GermanShiftedDigit6", Qt::Key_Ampersand, Shift, 0, 0, DE, scShift | '6'},
        {"GermanShiftedDigit7", Qt::Key_Slash, Shift, 0, 0, DE, scShift | '7'},
        {"GermanShiftedDigit8", Qt::Key_ParenLeft, Shift, 0, 0, DE, scShift | '8'},
        {"GermanShiftedDigit9", Qt::Key_ParenRight, Shift, 0, 0, DE, scShift | '9'},
        {"GermanShiftedDigit0", Qt::Key_Equal, Shift, 0, 0, DE, scShift | '0'},
        {"UsQuoteDblIsApostropheKey", Qt::Key_QuoteDbl, Shift, 0, 0, US, scShift | 0xDE},
        {"UsSlash", Qt::Key_Slash, None, 0, 0, US, 0xBF},
        {"UsEqual", Qt::Key_Equal, None, 0, 0, US, 0xBB},
        {"GermanNumberSign", Qt::Key_NumberSign, None, 0, 0, DE, 0xBF},
        {"UmlautWithUsFallback", Qt::Key_Udiaeresis, None, 0, 0, US, 0xBA},
        {"SectionWithUsFallback", Qt::Key_section, Shift, 0, 0, US, scShift | '3'},
        {"GermanOUmlaut", Qt::Key_Odiaeresis, None, 0, 0, DE, 0xC0},
        {"GermanSharpS", Qt::Key_ssharp, None, 0, 0, DE, 0xDB},
        {"GermanLess", Qt::Key_Less, None, 0, 0, DE, 0xE2},
        {"KeypadMultiply", Qt::Key_Asterisk, Keypad, 0, 0, DE, 0x6A},
        {"KeypadDecimal", Qt::Key_Period, Keypad, 0, 0, US, 0x6E},
        {"KeypadHome", Qt::Key_Home, Keypad, 0, 0, US, 0x24},
        {"CtrlF5", Qt::Key_F5, Ctrl, 0, 0, US, 16500},
        {"F24", Qt::Key_F24, None, 0, 0, US, 0x87},
        {"F25HasNoCode", Qt::Key_F25, None, 0, 0, US, 0},
        {"Return", Qt::Key_Return, None, 0, 0, US, 0x0D},
        {"Enter", Qt::Key_Enter, Keypad, 0, 0, US, 0x0D},
        {"Tab", Qt::Key_Tab, None, 0, 0, US, 0x09},
        {"Backtab", Qt::Key_Backtab, Shift, 0, 0, US, scShift | 0x09},
        {"BacktabWithoutShiftFlag", Qt::Key_Backtab, None, 0, 0, US, scShift | 0x09},
        {"Escape", Qt::Key_Escape, None, 0, 0, US, 0x1B},
        {"Backspace", Qt::Key_Backspace, None, 0, 0, US, 0x08},
        {"Space", Qt::Key_Space, None, 0, 0, US, 0x20},
        {"PageUp", Qt::Key_PageUp, None, 0, 0, US, 0x21},
        {"CtrlPauseIsBreak", Qt::Key_Pause, Ctrl, 0, 0, US, scCtrl | 0x03},
        {"Menu", Qt::Key_Menu, None, 0, 0, US, 0x5D},
        {"ShiftAlone", Qt::Key_Shift, Shift, 0, 0, US, 0},
        {"MetaAlone", Qt::Key_Meta, Qt::MetaModifier, 0, 0, US, 0},
        {"UnknownKey", Qt::Key_unknown, None, 0, 0, US, 0},
        {"MediaKeyWithoutCode", Qt::Key_VolumeUp, None, 0, 0, US, 0}});
}

TEST(HotkeyLayout, GermanForGermanLocales)
{
    // German in Germany and in Austria gives the German layout; English in the United States and
    // the C locale give US.
    EXPECT_EQ(KeyboardLayoutFor(QLocale(QLocale::German, QLocale::Germany)), TKeyboardLayout::German);
    EXPECT_EQ(KeyboardLayoutFor(QLocale(QLocale::German, QLocale::Austria)), TKeyboardLayout::German);
    EXPECT_EQ(KeyboardLayoutFor(QLocale(QLocale::English, QLocale::UnitedStates)), TKeyboardLayout::US);
    EXPECT_EQ(KeyboardLayoutFor(QLocale::c()), TKeyboardLayout::US);
}

// A press with only a Qt key and modifiers, as the offscreen platform reports it, and the caption
// it must show.
struct TCaptionCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* caption;
};

// What a captured press shows in the list: the captions the playout
// program's users know.
TEST(HotkeyCaptions, CapturedPressesShowTheirCombination)
{
    // Keypad digits show as the plain digit, while keypad operators carry a "Num" prefix;
    // Ctrl+Pause shows as Break; Control alone shows nothing.
    const TCaptionCase cases[] = {
        {Qt::Key_F5, Ctrl, "Ctrl+F5"},
        {Qt::Key_F5, None, "F5"},
        {Qt::Key_A, Shift | Ctrl | Alt, "Shift+Ctrl+Alt+A"},
        {Qt::Key_Exclam, Shift, "Shift+1"},
        {Qt::Key_Backtab, Shift, "Shift+Tab"},
        {Qt::Key_Return, Alt, "Alt+Enter"},
        {Qt::Key_Escape, None, "Esc"},
        {Qt::Key_Asterisk, Keypad, "Num *"},
        {Qt::Key_7, Keypad, "7"},
        {Qt::Key_Delete, Ctrl | Alt, "Ctrl+Alt+Del"},
        {Qt::Key_Pause, Ctrl, "Ctrl+Break"},
        {Qt::Key_Control, Ctrl, ""},
    };
    for (const TCaptionCase& c : cases) {
        SCOPED_TRACE(c.caption);
        TKeyPress press;
        press.Key = c.key;
        press.Modifiers = c.modifiers;
        // Sends each press through both steps with the US fallback, so a wrong code mapping also
        // shows up as a wrong caption.
        EXPECT_EQ(ShortCutToText(ShortCutOf(press, US)), QString::fromLatin1(c.caption));
    }
}

}  // namespace
