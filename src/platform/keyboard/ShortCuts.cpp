#include "platform/keyboard/ShortCuts.h"

#include "platform/keyboard/KeyNames.h"

namespace {

struct TKeyName {
    int key;
    const char* name;
};

// Keys whose caption is not simply their character or function number: the
// texts a US-English Windows keyboard layout gives them, which the
// configuration file's users know from the playout program. The keys whose
// character depends on the layout show these only where the operator's
// layout gives them no name of its own.
constexpr TKeyName NamedKeys[] = {
    {0x03, "Break"},       {0x08, "BkSp"},         {0x09, "Tab"},
    {0x0C, "Num 5"},       {0x0D, "Enter"},        {0x10, "Shift"},
    {0x11, "Ctrl"},        {0x12, "Alt"},          {0x13, "Pause"},
    {0x14, "Caps Lock"},   {0x1B, "Esc"},          {0x20, "Space"},
    {0x21, "PgUp"},        {0x22, "PgDn"},         {0x23, "End"},
    {0x24, "Home"},        {0x25, "Left"},         {0x26, "Up"},
    {0x27, "Right"},       {0x28, "Down"},         {0x2C, "Prnt Scrn"},
    {0x2D, "Ins"},         {0x2E, "Del"},          {0x5B, "Left Windows"},
    {0x5C, "Right Windows"}, {0x5D, "Application"}, {0x6A, "Num *"},
    {0x6B, "Num +"},       {0x6D, "Num -"},        {0x6E, "Num Del"},
    {0x6F, "Num /"},       {0x90, "Num Lock"},     {0x91, "Scroll Lock"},
    {0xA0, "Shift"},       {0xA1, "Right Shift"},  {0xA2, "Ctrl"},
    {0xA3, "Right Ctrl"},  {0xA4, "Alt"},          {0xA5, "Right Alt"},
    {0xBA, ";"},           {0xBB, "="},            {0xBC, ","},
    {0xBD, "-"},           {0xBE, "."},            {0xBF, "/"},
    {0xC0, "`"},           {0xDB, "["},            {0xDC, "\\"},
    {0xDD, "]"},           {0xDE, "'"},            {0xE2, "\\"},
};

}  // namespace

QString VirtualKeyName(int key)
{
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A))
        return QString(QChar(key));
    // The numeric keypad's digits show as the plain digits.
    if (key >= 0x60 && key <= 0x69)
        return QString(QChar(u'0' + (key - 0x60)));
    if (key >= 0x70 && key <= 0x87)
        return QStringLiteral("F%1").arg(key - 0x6F);
    const QString layoutName = CurrentKeyNames().Name(key);
    if (!layoutName.isEmpty())
        return layoutName;
    for (const TKeyName& named : NamedKeys)
        if (named.key == key)
            return QString::fromLatin1(named.name);
    return QString();
}

QString ShortCutToText(int shortcut)
{
    const QString name = VirtualKeyName(shortcut & 0xFF);
    if (name.isEmpty())
        return QString();
    QString result;
    if (shortcut & scShift)
        result += QStringLiteral("Shift+");
    if (shortcut & scCtrl)
        result += QStringLiteral("Ctrl+");
    if (shortcut & scAlt)
        result += QStringLiteral("Alt+");
    return result + name;
}
