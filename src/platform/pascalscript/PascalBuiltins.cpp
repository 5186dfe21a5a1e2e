#include "platform/pascalscript/PascalBuiltins.h"

#include "platform/text/TextUtils.h"

#include <algorithm>
#include <vector>

namespace {

const QString& Text(const TScriptArguments& arguments, std::size_t index)
{
    return std::get<QString>(arguments[index]);
}

int32_t Number(const TScriptArguments& arguments, std::size_t index)
{
    return std::get<int32_t>(arguments[index]);
}

// Calls step(i) for i from first to before last, charging the budget one
// chunk ahead; gives whether a step returned true, which ends the walk.
template <typename TStep>
bool WalkCharged(qsizetype first, qsizetype last, TScriptBudget& budget, TStep&& step)
{
    for (qsizetype chunk = first; chunk < last; chunk += TScriptBudget::ChunkUnits) {
        const qsizetype end = std::min<qsizetype>(last, chunk + TScriptBudget::ChunkUnits);
        budget.Charge(end - chunk);
        for (qsizetype i = chunk; i < end; ++i)
            if (step(i)) return true;
    }
    return false;
}

TScriptValue CallIntToStr(const TScriptArguments& arguments, TScriptBudget& budget)
{
    QString text = IntToStr(Number(arguments, 0));
    budget.Charge(text.size());
    return text;
}

TScriptValue CallStrToInt(const TScriptArguments& arguments, TScriptBudget& budget)
{
    budget.Charge(Text(arguments, 0).size());
    return StrToInt(Text(arguments, 0));
}

TScriptValue CallLength(const TScriptArguments& arguments, TScriptBudget&)
{
    return int32_t(Text(arguments, 0).size());
}

// An index below 1 counts from 1, a negative count takes nothing, and a
// count past the end stops at the end.
TScriptValue CallCopy(const TScriptArguments& arguments, TScriptBudget& budget)
{
    const QString& text = Text(arguments, 0);
    const int64_t start = std::max<int64_t>(Number(arguments, 1), 1) - 1;
    const int64_t count = std::max<int64_t>(Number(arguments, 2), 0);
    if (start >= text.size())
        return QString();
    const qsizetype taken = qsizetype(std::min<int64_t>(count, text.size() - start));
    budget.Charge(taken);
    return text.mid(qsizetype(start), taken);
}

// The 1-based place of piece in text, 0 when it is not there. Knuth, Morris
// and Pratt's search reads each character of both a bounded number of times,
// however the texts repeat themselves.
int32_t FindPiece(const QString& piece, const QString& text, TScriptBudget& budget)
{
    const qsizetype length = piece.size();
    if (length > text.size())
        return 0;
    // border[i]: the longest proper start of piece[0..i] that also ends it.
    std::vector<qsizetype> border(std::size_t(length), 0);
    qsizetype matched = 0;
    WalkCharged(1, length, budget, [&](qsizetype i) {
        while (matched > 0 && piece[i] != piece[matched])
            matched = border[std::size_t(matched - 1)];
        if (piece[i] == piece[matched])
            ++matched;
        border[std::size_t(i)] = matched;
        return false;
    });
    matched = 0;
    qsizetype found = -1;
    WalkCharged(0, text.size(), budget, [&](qsizetype i) {
        while (matched > 0 && text[i] != piece[matched])
            matched = border[std::size_t(matched - 1)];
        if (text[i] == piece[matched])
            ++matched;
        if (matched < length)
            return false;
        found = i - length + 1;
        return true;
    });
    return int32_t(found + 1);
}

// 0 when the piece is not found or empty.
TScriptValue CallPos(const TScriptArguments& arguments, TScriptBudget& budget)
{
    const QString& piece = Text(arguments, 0);
    if (piece.isEmpty())
        return int32_t(0);
    return FindPiece(piece, Text(arguments, 1), budget);
}

// Delphi's UpperCase and LowerCase change the ASCII letters only.
QString ChangeAsciiCase(QString text, char16_t from, char16_t to, TScriptBudget& budget)
{
    QChar* characters = text.data();
    WalkCharged(0, text.size(), budget, [&](qsizetype i) {
        const char16_t c = characters[i].unicode();
        if (c >= from && c <= from + 25)
            characters[i] = QChar(char16_t(c - from + to));
        return false;
    });
    return text;
}

TScriptValue CallUpperCase(const TScriptArguments& arguments, TScriptBudget& budget)
{
    return ChangeAsciiCase(Text(arguments, 0), u'a', u'A', budget);
}

TScriptValue CallLowerCase(const TScriptArguments& arguments, TScriptBudget& budget)
{
    return ChangeAsciiCase(Text(arguments, 0), u'A', u'a', budget);
}

// Drops control characters and spaces at both ends, as Delphi's Trim does.
TScriptValue CallTrim(const TScriptArguments& arguments, TScriptBudget& budget)
{
    const QString& text = Text(arguments, 0);
    budget.Charge(text.size());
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
