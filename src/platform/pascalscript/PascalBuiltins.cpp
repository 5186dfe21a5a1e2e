#include "platform/pascalscript/PascalBuiltins.h"

#include "platform/text/TextUtils.h"

#include <algorithm>

namespace {

const QString& Text(const TScriptArguments& arguments, std::size_t index)
{
    return std::get<QString>(arguments[index]);
}

int32_t Number(const TScriptArguments& arguments, std::size_t index)
{
    return std::get<int32_t>(arguments[index]);
}

TScriptValue CallIntToStr(const TScriptArguments& arguments)
{
    return IntToStr(Number(arguments, 0));
}

TScriptValue CallStrToInt(const TScriptArguments& arguments)
{
    return StrToInt(Text(arguments, 0));
}

TScriptValue CallLength(const TScriptArguments& arguments)
{
    return int32_t(Text(arguments, 0).size());
}

// An index below 1 counts from 1, a negative count takes nothing, and a
// count past the end stops at the end.
TScriptValue CallCopy(const TScriptArguments& arguments)
{
    const QString& text = Text(arguments, 0);
    const int64_t start = std::max<int64_t>(Number(arguments, 1), 1) - 1;
    const int64_t count = std::max<int64_t>(Number(arguments, 2), 0);
    if (start >= text.size())
        return QString();
    return text.mid(qsizetype(start), qsizetype(std::min<int64_t>(count, text.size() - start)));
}

// 0 when the piece is not found or empty.
TScriptValue CallPos(const TScriptArguments& arguments)
{
    const QString& piece = Text(arguments, 0);
    if (piece.isEmpty())
        return int32_t(0);
    return int32_t(Text(arguments, 1).indexOf(piece) + 1);
}

// Delphi's UpperCase and LowerCase change the ASCII letters only.
QString ChangeAsciiCase(QString text, char16_t from, char16_t to)
{
    for (QChar& c : text) {
        if (c.unicode() >= from && c.unicode() <= from + 25)
            c = QChar(char16_t(c.unicode() - from + to));
    }
    return text;
}

TScriptValue CallUpperCase(const TScriptArguments& arguments)
{
    return ChangeAsciiCase(Text(arguments, 0), u'a', u'A');
}

TScriptValue CallLowerCase(const TScriptArguments& arguments)
{
    return ChangeAsciiCase(Text(arguments, 0), u'A', u'a');
}

// Drops control characters and spaces at both ends, as Delphi's Trim does.
TScriptValue CallTrim(const TScriptArguments& arguments)
{
    const QString& text = Text(arguments, 0);
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

} // namespace

const std::vector<TScriptBuiltin>& ScriptBuiltins()
{
    using T = TScriptType;
    static const std::vector<TScriptBuiltin> builtins = {
        {"IntToStr", T::String, {T::Integer}, CallIntToStr},
        {"StrToInt", T::Integer, {T::String}, CallStrToInt},
        {"Length", T::Integer, {T::String}, CallLength},
        {"Copy", T::String, {T::String, T::Integer, T::Integer}, CallCopy},
        {"Pos", T::Integer, {T::String, T::String}, CallPos},
        {"UpperCase", T::String, {T::String}, CallUpperCase},
        {"LowerCase", T::String, {T::String}, CallLowerCase},
        {"Trim", T::String, {T::String}, CallTrim},
    };
    return builtins;
}
