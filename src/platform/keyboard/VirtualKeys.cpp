#include "platform/keyboard/VirtualKeys.h"

#include "platform/keyboard/ShortCuts.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Virtual-key codes of the keys below. Digits and letters are their ASCII
// upper-case characters.
enum : int {
    vkCancel = 0x03,
    vkBack = 0x08,
    vkTab = 0x09,
    vkClear = 0x0C,
    vkReturn = 0x0D,
    vkPause = 0x13,
    vkCapital = 0x14,
    vkEscape = 0x1B,
    vkSpace = 0x20,
    vkPrior = 0x21,
    vkNext = 0x22,
    vkEnd = 0x23,
    vkHome = 0x24,
    vkLeft = 0x25,
    vkUp = 0x26,
    vkRight = 0x27,
    vkDown = 0x28,
    vkSnapshot = 0x2C,
    vkInsert = 0x2D,
    vkDelete = 0x2E,
    vkLeftWindows = 0x5B,
    vkRightWindows = 0x5C,
    vkApps = 0x5D,
    vkNumpad0 = 0x60,
    vkMultiply = 0x6A,
    vkAdd = 0x6B,
    vkSubtract = 0x6D,
    vkDecimal = 0x6E,
    vkDivide = 0x6F,
    vkF1 = 0x70,
    vkNumLock = 0x90,
    vkScroll = 0x91,
    vkOem1 = 0xBA,       // US ;:   German Üü
    vkOemPlus = 0xBB,    // US =+   German +*~
    vkOemComma = 0xBC,   // ,
    vkOemMinus = 0xBD,   // US -_   German -_
    vkOemPeriod = 0xBE,  // .
    vkOem2 = 0xBF,       // US /?   German #'
    vkOem3 = 0xC0,       // US `~   German Öö
    vkOem4 = 0xDB,       // US [{   German ß?
    vkOem5 = 0xDC,       // US \|   German ^°
    vkOem6 = 0xDD,       // US ]}   German ´`
    vkOem7 = 0xDE,       // US '"   German Ää
    vkOem102 = 0xE2,     // the key beside left Shift on ISO keyboards
};

constexpr int FunctionKeyCount = 24;

struct TKeyCode {
    int from;
    int vk;
};

int Lookup(std::initializer_list<TKeyCode> table, int from)
{
    const auto found = std::find_if(table.begin(), table.end(), [from](const TKeyCode& entry) { return entry.from == from; });
    return found == table.end() ? 0 : found->vk;
}

// --- By scan code. Positions are evdev codes (the xkb keycode minus 8).

constexpr uint32_t XkbKeycodeOffset = 8;

// The keys that print characters, where the layout, not the key, decides
// the character: Windows' US layout table by position.
constexpr std::initializer_list<TKeyCode> UsCharacterPositions = {
    {12, vkOemMinus}, {13, vkOemPlus},   {16, 'Q'},        {17, 'W'},         {18, 'E'},        {19, 'R'},
    {20, 'T'},        {21, 'Y'},         {22, 'U'},        {23, 'I'},         {24, 'O'},        {25, 'P'},
    {26, vkOem4},     {27, vkOem6},      {30, 'A'},        {31, 'S'},         {32, 'D'},        {33, 'F'},
    {34, 'G'},        {35, 'H'},         {36, 'J'},        {37, 'K'},         {38, 'L'},        {39, vkOem1},
    {40, vkOem7},     {41, vkOem3},      {43, vkOem5},     {44, 'Z'},         {45, 'X'},        {46, 'C'},
    {47, 'V'},        {48, 'B'},         {49, 'N'},        {50, 'M'},         {51, vkOemComma}, {52, vkOemPeriod},
    {53, vkOem2},     {86, vkOem102},
};

// Where the German layout's table differs from the US one: the position,
// the keysyms the German layout gives there (every shift level), and the
// key's code in that layout. A keysym of this list at its position tells
// that the German layout is active.
struct TGermanPosition {
    int position;
    std::initializer_list<uint32_t> keysyms;
    int vk;
};

const TGermanPosition GermanPositions[] = {
    {12, {0x00df /* ssharp */, 0x003f /* question */, 0x005c /* backslash */}, vkOem4},
    {13, {0xfe51 /* dead_acute */, 0xfe50 /* dead_grave */, 0x00b4 /* acute */, 0x0060 /* grave */}, vkOem6},
    {26, {0x00fc /* udiaeresis */, 0x00dc /* Udiaeresis */}, vkOem1},
    {27, {0x002b /* plus */, 0x002a /* asterisk */, 0x007e /* asciitilde */, 0xfe53 /* dead_tilde */}, vkOemPlus},
    {39, {0x00f6 /* odiaeresis */, 0x00d6 /* Odiaeresis */}, vkOem3},
    {40, {0x00e4 /* adiaeresis */, 0x00c4 /* Adiaeresis */}, vkOem7},
    {41, {0xfe52 /* dead_circumflex */, 0x005e /* asciicircum */, 0x00b0 /* degree */}, vkOem5},
    {43, {0x0023 /* numbersign */, 0x0027 /* apostrophe */}, vkOem2},
    {53, {0x002d /* minus */, 0x005f /* underscore */}, vkOemMinus},
};

// The keypad's digit keys: their code with NumLock on and with it off.
struct TKeypadPosition {
    int position;
    int numeric;
    int navigation;
};

constexpr TKeypadPosition KeypadPositions[] = {
    {71, vkNumpad0 + 7, vkHome}, {72, vkNumpad0 + 8, vkUp},    {73, vkNumpad0 + 9, vkPrior},
    {75, vkNumpad0 + 4, vkLeft}, {76, vkNumpad0 + 5, vkClear}, {77, vkNumpad0 + 6, vkRight},
    {79, vkNumpad0 + 1, vkEnd},  {80, vkNumpad0 + 2, vkDown},  {81, vkNumpad0 + 3, vkNext},
    {82, vkNumpad0 + 0, vkInsert}, {83, vkDecimal, vkDelete},
};

constexpr std::initializer_list<TKeyCode> KeypadOperatorPositions = {
    {55, vkMultiply}, {74, vkSubtract}, {78, vkAdd}, {98, vkDivide},
};

// The other keys by position, for keys whose keysym Qt does not know (F13
// to F24 are tool and launch keys in the usual X keymaps).
constexpr std::initializer_list<TKeyCode> OtherPositions = {
    {1, vkEscape},        {14, vkBack},          {15, vkTab},      {28, vkReturn},     {57, vkSpace},
    {58, vkCapital},      {69, vkNumLock},       {70, vkScroll},   {87, vkF1 + 10},    {88, vkF1 + 11},
    {96, vkReturn},       {99, vkSnapshot},      {102, vkHome},    {103, vkUp},        {104, vkPrior},
    {105, vkLeft},        {106, vkRight},        {107, vkEnd},     {108, vkDown},      {109, vkNext},
    {110, vkInsert},      {111, vkDelete},       {119, vkPause},   {125, vkLeftWindows}, {126, vkRightWindows},
    {127, vkApps},
};

bool IsLatinLetterKeysym(uint32_t keysym)
{
    return (keysym >= 'a' && keysym <= 'z') || (keysym >= 'A' && keysym <= 'Z');
}

bool IsNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right:
    case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Insert:
    case Qt::Key_Delete: case Qt::Key_Clear:
        return true;
    default:
        return false;
    }
}

// The code of a character key by its position; 0 for a key that prints no
// character.
int CharacterKeyAt(int position, const TKeyPress& press)
{
    // The digit row gives its digit whatever Shift or the layout prints.
    if (position >= 2 && position <= 10)
        return '1' + (position - 2);
    if (position == 11)
        return '0';
    for (const TKeypadPosition& keypad : KeypadPositions)
        if (keypad.position == position)
            return IsNavigationKey(press.Key) ? keypad.navigation : keypad.numeric;
    if (const int op = Lookup(KeypadOperatorPositions, position))
        return op;
    const int usKey = Lookup(UsCharacterPositions, position);
    if (usKey == 0)
        return 0;
    // A letter goes by the letter the layout puts there (German Y and Z are
    // swapped against the US keyboard).
    if (IsLatinLetterKeysym(press.Keysym))
        return int(press.Keysym & ~0x20u);
    for (const TGermanPosition& german : GermanPositions)
        if (german.position == position
            && std::find(german.keysyms.begin(), german.keysyms.end(), press.Keysym) != german.keysyms.end())
            return german.vk;
    return usKey;
}

// --- By Qt's key.

constexpr std::initializer_list<TKeyCode> QtKeys = {
    {Qt::Key_Escape, vkEscape},     {Qt::Key_Tab, vkTab},          {Qt::Key_Backtab, vkTab},
    {Qt::Key_Backspace, vkBack},    {Qt::Key_Return, vkReturn},    {Qt::Key_Enter, vkReturn},
    {Qt::Key_Insert, vkInsert},     {Qt::Key_Delete, vkDelete},    {Qt::Key_Pause, vkPause},
    {Qt::Key_Print, vkSnapshot},    {Qt::Key_SysReq, vkSnapshot},  {Qt::Key_Clear, vkClear},
    {Qt::Key_Home, vkHome},         {Qt::Key_End, vkEnd},          {Qt::Key_Left, vkLeft},
    {Qt::Key_Up, vkUp},             {Qt::Key_Right, vkRight},      {Qt::Key_Down, vkDown},
    {Qt::Key_PageUp, vkPrior},      {Qt::Key_PageDown, vkNext},    {Qt::Key_CapsLock, vkCapital},
    {Qt::Key_NumLock, vkNumLock},   {Qt::Key_ScrollLock, vkScroll}, {Qt::Key_Super_L, vkLeftWindows},
    {Qt::Key_Super_R, vkRightWindows}, {Qt::Key_Menu, vkApps},     {Qt::Key_Space, vkSpace},
};

constexpr std::initializer_list<TKeyCode> QtKeypadKeys = {
    {Qt::Key_Asterisk, vkMultiply}, {Qt::Key_Plus, vkAdd},      {Qt::Key_Minus, vkSubtract},
    {Qt::Key_Slash, vkDivide},      {Qt::Key_Period, vkDecimal}, {Qt::Key_Comma, vkDecimal},
};

// The characters of each layout's keys read back to the key: the shifted
// digits and the keys with their own codes, every shift level.
constexpr std::initializer_list<TKeyCode> UsSymbols = {
    {Qt::Key_Exclam, '1'},         {Qt::Key_At, '2'},            {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},         {Qt::Key_Percent, '5'},       {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},      {Qt::Key_Asterisk, '8'},      {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},     {Qt::Key_Semicolon, vkOem1},  {Qt::Key_Colon, vkOem1},
    {Qt::Key_Equal, vkOemPlus},    {Qt::Key_Plus, vkOemPlus},    {Qt::Key_Comma, vkOemComma},
    {Qt::Key_Less, vkOemComma},    {Qt::Key_Minus, vkOemMinus},  {Qt::Key_Underscore, vkOemMinus},
    {Qt::Key_Period, vkOemPeriod}, {Qt::Key_Greater, vkOemPeriod}, {Qt::Key_Slash, vkOem2},
    {Qt::Key_Question, vkOem2},    {Qt::Key_QuoteLeft, vkOem3},  {Qt::Key_AsciiTilde, vkOem3},
    {Qt::Key_BracketLeft, vkOem4}, {Qt::Key_BraceLeft, vkOem4},  {Qt::Key_Backslash, vkOem5},
    {Qt::Key_Bar, vkOem5},         {Qt::Key_BracketRight, vkOem6}, {Qt::Key_BraceRight, vkOem6},
    {Qt::Key_Apostrophe, vkOem7},  {Qt::Key_QuoteDbl, vkOem7},
};

constexpr std::initializer_list<TKeyCode> GermanSymbols = {
    {Qt::Key_Exclam, '1'},           {Qt::Key_QuoteDbl, '2'},         {Qt::Key_section, '3'},
    {Qt::Key_Dollar, '4'},           {Qt::Key_Percent, '5'},          {Qt::Key_Ampersand, '6'},
    {Qt::Key_Slash, '7'},            {Qt::Key_ParenLeft, '8'},        {Qt::Key_ParenRight, '9'},
    {Qt::Key_Equal, '0'},            {Qt::Key_Udiaeresis, vkOem1},    {Qt::Key_Plus, vkOemPlus},
    {Qt::Key_Asterisk, vkOemPlus},   {Qt::Key_AsciiTilde, vkOemPlus}, {Qt::Key_Comma, vkOemComma},
    {Qt::Key_Semicolon, vkOemComma}, {Qt::Key_Minus, vkOemMinus},     {Qt::Key_Underscore, vkOemMinus},
    {Qt::Key_Period, vkOemPeriod},   {Qt::Key_Colon, vkOemPeriod},    {Qt::Key_NumberSign, vkOem2},
    {Qt::Key_Apostrophe, vkOem2},    {Qt::Key_Odiaeresis, vkOem3},    {Qt::Key_ssharp, vkOem4},
    {Qt::Key_Question, vkOem4},      {Qt::Key_Backslash, vkOem4},     {Qt::Key_AsciiCircum, vkOem5},
    {Qt::Key_Dead_Circumflex, vkOem5}, {Qt::Key_degree, vkOem5},      {Qt::Key_acute, vkOem6},
    {Qt::Key_QuoteLeft, vkOem6},     {Qt::Key_Dead_Acute, vkOem6},    {Qt::Key_Dead_Grave, vkOem6},
    {Qt::Key_Adiaeresis, vkOem7},    {Qt::Key_Less, vkOem102},        {Qt::Key_Greater, vkOem102},
    {Qt::Key_Bar, vkOem102},
};

int QtKeyCode(const TKeyPress& press, TKeyboardLayout layout)
{
    const int key = press.Key;
    const bool keypad = press.Modifiers.testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? vkNumpad0 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key;
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + FunctionKeyCount)
        return vkF1 + (key - Qt::Key_F1);
    if (keypad)
        if (const int op = Lookup(QtKeypadKeys, key))
            return op;
    if (const int named = Lookup(QtKeys, key))
        return named;
    const bool german = layout == TKeyboardLayout::German;
    if (const int symbol = Lookup(german ? GermanSymbols : UsSymbols, key))
        return symbol;
    return Lookup(german ? UsSymbols : GermanSymbols, key);
}

int OtherKeyAt(int position)
{
    if (position >= 59 && position <= 68)
        return vkF1 + (position - 59);
    if (position >= 183 && position <= 194)
        return vkF1 + 12 + (position - 183);
    return Lookup(OtherPositions, position);
}

}  // namespace

TKeyboardLayout KeyboardLayoutFor(const QLocale& locale)
{
    return locale.language() == QLocale::German ? TKeyboardLayout::German : TKeyboardLayout::US;
}

bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Meta:
    case Qt::Key_Hyper_L: case Qt::Key_Hyper_R: case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

int VirtualKeyOf(const TKeyPress& press, TKeyboardLayout fallbackLayout)
{
    if (IsModifierKey(press.Key))
        return 0;
    const bool positioned = press.ScanCode >= XkbKeycodeOffset;
    const int position = positioned ? int(press.ScanCode - XkbKeycodeOffset) : 0;
    int vk = positioned ? CharacterKeyAt(position, press) : 0;
    // Keys that print nothing go by Qt's key first, so that a key the
    // operator remapped (Caps Lock as Escape) is the key he meant.
    if (vk == 0)
        vk = QtKeyCode(press, fallbackLayout);
    if (vk == 0 && positioned)
        vk = OtherKeyAt(position);
    // Windows reports Ctrl+Pause as the Break key.
    if (vk == vkPause && press.Modifiers.testFlag(Qt::ControlModifier))
        vk = vkCancel;
    return vk;
}

int ShortCutModifiers(Qt::KeyboardModifiers modifiers)
{
    int bits = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        bits |= scShift;
    if (modifiers.testFlag(Qt::ControlModifier))
        bits |= scCtrl;
    if (modifiers.testFlag(Qt::AltModifier))
        bits |= scAlt;
    return bits;
}

int ShortCutOf(const TKeyPress& press, TKeyboardLayout fallbackLayout)
{
    const int vk = VirtualKeyOf(press, fallbackLayout);
    if (vk == 0)
        return 0;
    int bits = ShortCutModifiers(press.Modifiers);
    // Shift+Tab arrives as its own key; it is the Tab key with Shift.
    if (press.Key == Qt::Key_Backtab)
        bits |= scShift;
    return vk | bits;
}
