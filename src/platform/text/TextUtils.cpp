/*
 * Converts texts to integers, formats texts with specifiers such as %s, %d and %x, and reads times
 * of day, throwing EBrondalo for input it refuses. The integer functions share ParseInteger, which
 * returns no value instead of throwing: StrToInt and StrToInt64 turn that into an exception,
 * TryStrToInt into false and StrToIntDef into the default. Format runs a TFormatter once over the
 * format. It copies plain characters and hands each specifier to Specifier, which takes the
 * arguments in order unless an index moves it. StrToTime trims the text and has ParseTime read its
 * fields left to right.
 */
#include "platform/text/TextUtils.h"

#include "platform/core/Errors.h"

#include <optional>

namespace {

// Returns the value 0 to 15 of a hexadecimal digit in either case, or -1 for any other character,
// which ParseInteger takes as a refusal.
int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// Reads an integer of the given width (32 or 64 bits) as Delphi's Val does:
// leading spaces are skipped, trailing ones are not. Hexadecimal digits
// are taken as the bit pattern, so a full run of them wraps to negative,
// and leading zeros do not count towards the width; decimal values must
// fit the signed range.
std::optional<int64_t> ParseInteger(const QString& text, int bits)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < text.size() && text[i] == u'$') {
        hex = true;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    // This also catches an empty text, spaces only or a lone sign.
    const qsizetype digits = text.size() - i;
    if (digits == 0)
        return std::nullopt;

    // Unsigned arithmetic throughout, so that wrapping and negating the
    // lowest value stay defined.
    uint64_t magnitude = 0;
    if (hex) {
        int significant = 0;
        for (; i < text.size(); ++i) {
            const int digit = HexDigitValue(text[i]);
            if (digit < 0)
                return std::nullopt;
            // Leading zeros are read but not counted, so "$000000001" passes for 32 bits; with at
            // most bits / 4 counted digits the shift never loses set bits.
            if (magnitude != 0 || digit != 0)
                ++significant;
            if (significant > bits / 4)
                return std::nullopt;
            magnitude = magnitude << 4 | uint64_t(digit);
        }
        if (bits == 32)
            magnitude = uint64_t(int64_t(int32_t(uint32_t(magnitude))));
        return int64_t(negative ? 0 - magnitude : magnitude);
    }

    // For 32 bits this is 2147483647, or 2147483648 when negative, so the lowest value still
    // parses.
    const uint64_t limit = (uint64_t(1) << (bits - 1)) - (negative ? 0 : 1);
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        const uint64_t digit = u - u'0';
        // Checked before multiplying, so the product never overflows: for "2147483648" the last
        // step has magnitude 214748364 against (2147483647 - 8) / 10 = 214748363 and is refused,
        // while "-2147483648" passes with limit 2147483648.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    return int64_t(negative ? 0 - magnitude : magnitude);
}

[[noreturn]] void RaiseInvalidInteger(const QString& text)
{
    // The message quotes the text as given, spaces included.
    throw EBrondalo(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

}  // namespace

int32_t StrToInt(const QString& text)
{
    int32_t value = 0;
    // value is not returned on failure, because RaiseInvalidInteger does not return.
    if (!TryStrToInt(text, value))
        RaiseInvalidInteger(text);
    return value;
}

int32_t StrToIntDef(const QString& text, int32_t Default)
{
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : Default;
}

bool TryStrToInt(const QString& text, int32_t& value)
{
    const std::optional<int64_t> parsed = ParseInteger(text, 32);
    if (!parsed)
        return false;
    value = int32_t(*parsed);
    return true;
}

int64_t StrToInt64(const QString& text)
{
    const std::optional<int64_t> parsed = ParseInteger(text, 64);
    if (!parsed)
        RaiseInvalidInteger(text);
    return *parsed;
}

QString IntToStr(int64_t value)
{
    return QString::number(value);
}

namespace {

// Width and precision beyond this are refused: a catalogue text must not be
// able to make a single specifier allocate without bound.
constexpr int MaxFormatNumber = 4096;

// Refers to the format and the argument array of the call that made it, so it must not outlive
// that call. FPos is the read position in the format and FNextArg the index of the argument the
// next specifier takes.
class TFormatter {
public:
    TFormatter(const QString& format, std::initializer_list<FormatArg> args)
        : FFormat(format), FArgs(args)
    {
    }

    QString Run()
    {
        QString result;
        while (FPos < FFormat.size()) {
            // FPos moves past the '%' first, so Specifier starts at the character after it.
            const QChar c = FFormat[FPos++];
            if (c != u'%')
                result += c;
            else
                result += Specifier();
        }
        return result;
    }

private:
    [[noreturn]] void Invalid() const
    {
        // The message names the whole format, not the specifier at fault.
        throw EBrondalo(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(FFormat));
    }

    bool AtDigit() const
    {
        return FPos < FFormat.size() && FFormat[FPos] >= u'0' && FFormat[FPos] <= u'9';
    }

    int Number()
    {
        int value = 0;
        while (AtDigit()) {
            value = value * 10 + (FFormat[FPos++].unicode() - u'0');
            // Checked after each digit, so value stays far from int overflow; "%4097d" is refused,
            // and so is an index that large.
            if (value > MaxFormatNumber)
                Invalid();
        }
        return value;
    }

    // One specifier after its "%": [index ":"] ["-"] [width] ["." precision] type.
    QString Specifier()
    {
        if (FPos < FFormat.size() && FFormat[FPos] == u'%') {
            ++FPos;
            return QStringLiteral("%");
        }

        int width = -1;
        if (AtDigit()) {
            const int number = Number();
            // A number followed by ':' is an argument index and moves FNextArg, so later plain
            // specifiers continue from there: in "%1:s %s" they take arguments 1 and 2.
            if (FPos < FFormat.size() && FFormat[FPos] == u':') {
                ++FPos;
                FNextArg = number;
            } else {
                width = number;
            }
        }
        bool leftJustify = false;
        // '-' is only looked for when no width came first: "%-5s" and "%1:-5s" justify left, while
        // in "%5-s" the '-' becomes the type and is refused.
        if (width < 0 && FPos < FFormat.size() && FFormat[FPos] == u'-') {
            ++FPos;
            leftJustify = true;
        }
        if (width < 0 && AtDigit())
            width = Number();
        int precision = -1;
        if (FPos < FFormat.size() && FFormat[FPos] == u'.') {
            ++FPos;
            // A '.' without digits gives precision 0, which makes a %s empty.
            precision = Number();
        }
        if (FPos >= FFormat.size())
            Invalid();

        // Upper-cased, so %S, %D and %X work too.
        const char16_t type = FFormat[FPos++].toUpper().unicode();
        // An index past the last argument and a specifier with no argument left both end here.
        if (FNextArg >= FArgs.size())
            Invalid();
        const FormatArg& arg = FArgs.begin()[FNextArg++];

        QString text;
        switch (type) {
        case u'S':
            text = Text(arg, precision);
            break;
        case u'D':
            text = Decimal(arg, precision);
            break;
        case u'X':
            text = Hexadecimal(arg, precision);
            break;
        default:
            Invalid();
        }
        // Padding only: a text longer than the width stays whole.
        if (width > text.size())
            text = leftJustify ? text.leftJustified(width) : text.rightJustified(width);
        return text;
    }

    QString Text(const FormatArg& arg, int precision) const
    {
        const QString* text = std::get_if<QString>(&arg);
        if (!text)
            Invalid();
        // A precision cuts the text to that many characters.
        return precision >= 0 ? text->left(precision) : *text;
    }

    int64_t Integer(const FormatArg& arg) const
    {
        const int64_t* value = std::get_if<int64_t>(&arg);
        if (!value)
            Invalid();
        return *value;
    }

    QString Decimal(const FormatArg& arg, int precision) const
    {
        const int64_t value = Integer(arg);
        // Negating unsigned keeps INT64_MIN defined.
        const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
        QString digits = QString::number(magnitude);
        // Zeros go between the sign and the digits: -5 with "%.3d" gives "-005", and a width then
        // counts the sign.
        if (precision > digits.size())
            digits = digits.rightJustified(precision, u'0');
        return value < 0 ? QStringLiteral("-") + digits : digits;
    }

    // A negative value that fits 32 bits shows as its 32-bit pattern, as the
    // system's integers are 32-bit ("FFFFFFFF" for -1).
    QString Hexadecimal(const FormatArg& arg, int precision) const
    {
        const int64_t value = Integer(arg);
        // Values below INT32_MIN keep their 64-bit pattern, so INT32_MIN - 1 shows as
        // "FFFFFFFF7FFFFFFF"; no sign is ever written.
        const uint64_t pattern = value < 0 && value >= INT32_MIN ? uint64_t(uint32_t(int32_t(value))) : uint64_t(value);
        QString digits = QString::number(pattern, 16).toUpper();
        if (precision > digits.size())
            digits = digits.rightJustified(precision, u'0');
        return digits;
    }

    const QString& FFormat;
    std::initializer_list<FormatArg> FArgs;
    qsizetype FPos = 0;
    size_t FNextArg = 0;
};

}  // namespace

QString Format(const QString& format, std::initializer_list<FormatArg> args)
{
    // The temporary lives only for this statement, so the references it holds stay valid.
    return TFormatter(format, args).Run();
}

namespace {

// A run of one to maxDigits decimal digits at pos, at most limit.
std::optional<int> ReadTimeField(const QString& text, qsizetype& pos, int maxDigits, int limit)
{
    int value = 0;
    int digits = 0;
    // Stops after maxDigits, so in "123:00" the hours are 12 and the '3' stands where the ':'
    // must.
    while (pos < text.size() && digits < maxDigits && text[pos] >= u'0' && text[pos] <= u'9') {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || value > limit)
        return std::nullopt;
    return value;
}

std::optional<TDateTime> ParseTime(const QString& text)
{
    qsizetype pos = 0;
    const std::optional<int> hours = ReadTimeField(text, pos, 2, 23);
    // pos moves past the separator only after the bounds check.
    if (!hours || pos >= text.size() || text[pos++] != u':')
        return std::nullopt;
    const std::optional<int> minutes = ReadTimeField(text, pos, 2, 59);
    if (!minutes)
        return std::nullopt;
    int seconds = 0;
    int milliseconds = 0;
    if (pos < text.size() && text[pos] == u':') {
        ++pos;
        const std::optional<int> field = ReadTimeField(text, pos, 2, 59);
        if (!field)
            return std::nullopt;
        seconds = *field;
        if (pos < text.size() && text[pos] == u'.') {
            ++pos;
            // The fraction is a whole number of milliseconds: "12:30:15.5" gives 5 milliseconds,
            // not 500.
            const std::optional<int> fraction = ReadTimeField(text, pos, 3, 999);
            if (!fraction)
                return std::nullopt;
            milliseconds = *fraction;
        }
    }
    // Any character left over refuses the text.
    if (pos != text.size())
        return std::nullopt;
    // At most 86,399,999 for 23:59:59.999, which fits an int; 12:30 gives 45,000,000 and so
    // 0.5208333.
    const int total = ((*hours * 60 + *minutes) * 60 + seconds) * 1000 + milliseconds;
    return total / 86'400'000.0;
}

}  // namespace

TDateTime StrToTime(const QString& text)
{
    // trimmed strips whitespace at both ends; the error message still quotes the untrimmed text.
    const std::optional<TDateTime> time = ParseTime(text.trimmed());
    if (!time)
        throw EBrondalo(QStringLiteral("'%1' is not a valid time").arg(text));
    return *time;
}
