/*
 * Conversions between tick counts, seconds, date-time values and Unix time, text forms of
 * positions and spans, and small XML, regular-expression and property-row helpers for the model.
 * Every conversion from a double to an integer goes through ToInt64, which raises where a cast
 * would not fit. The formatters first split a signed tick count into a sign and an unsigned
 * magnitude, so even the lowest 64-bit value formats. XmlText drops what XML cannot carry, and
 * ParseXml checks bounds before it parses.
 */
#include "model/BrondaloTools.h"

#include "model/XmlBounds.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"

#include <cmath>

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr double UnixEpochDays = 25569.0;
constexpr double SecondsPerDay = 86'400.0;
constexpr std::int64_t MillisecondsPerDay = 86'400'000;
// 2^63: the first double that no longer fits a signed 64-bit integer.
constexpr double Int64Limit = 9'223'372'036'854'775'808.0;

[[noreturn]] void RaiseInvalidFloat()
{
    throw EBrondalo(QStringLiteral("Invalid floating point operation"));
}

// A whole double (already truncated or rounded) as a 64-bit integer.
std::int64_t ToInt64(double whole)
{
    // The range is checked on the double because casting an out-of-range value to a 64-bit integer
    // is undefined behaviour; -2^63 itself passes, 2^63 does not.
    if (!std::isfinite(whole) || whole < -Int64Limit || whole >= Int64Limit)
        RaiseInvalidFloat();
    return static_cast<std::int64_t>(whole);
}

// The sign and magnitude of a span; the magnitude of the lowest value fits
// unsigned arithmetic.
struct TSpan {
    QString sign;
    std::uint64_t magnitude;
};

TSpan SplitSpan(std::int64_t ticks)
{
    if (ticks < 0)
        return {QStringLiteral("-"), 0 - static_cast<std::uint64_t>(ticks)};
    return {QString(), static_cast<std::uint64_t>(ticks)};
}

QString TwoDigits(std::uint64_t value)
{
    // Pads to at least two digits; a larger value keeps all its digits, so 125 total minutes
    // prints as "125".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool IsXmlCharacter(char16_t c)
{
    // Works on one UTF-16 unit; XmlText handles surrogates before calling this.
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

TDateTime TicksToDateTime(std::int64_t ticks)
{
    // Example: 432,000,000,000 ticks, half a day, gives 0.5.
    return static_cast<double>(ticks) / static_cast<double>(TicksPerDay);
}

std::int64_t SecondsToTicks(double seconds)
{
    // Example: 1.23456789 s times 10^7 is 12,345,678.9, truncated to 12,345,678 ticks.
    return ToInt64(std::trunc(seconds * static_cast<double>(TicksPerSecond)));
}

std::int64_t WholeSecondsToTicks(std::int64_t seconds)
{
    std::int64_t ticks = 0;
    // The builtin reports overflow instead of wrapping; any seconds beyond ±922,337,203,685 raise.
    if (__builtin_mul_overflow(seconds, TicksPerSecond, &ticks))
        throw EBrondalo(QStringLiteral("Integer overflow"));
    return ticks;
}

std::int64_t DateTimeToUnix(TDateTime dateTime)
{
    // nearbyint rounds in the default mode, to nearest with halves to even.
    return ToInt64(std::nearbyint((dateTime - UnixEpochDays) * SecondsPerDay));
}

TDateTime UnixToDateTime(std::int64_t seconds)
{
    // Example: 86,400 seconds gives 25570.0, one day after the Unix epoch.
    return static_cast<double>(seconds) / SecondsPerDay + UnixEpochDays;
}

std::int64_t ParseInt64(const QString& text)
{
    return StrToInt64(text);
}

QString FormatPositionShort(std::int64_t ticks)
{
    const TSpan span = SplitSpan(ticks);
    const std::uint64_t seconds = span.magnitude / TicksPerSecond;
    // Example: 123,456,789 ticks is 12 whole seconds, and 123,456,789 / 1,000,000 = 123, whose
    // last digit gives 3 tenths: "00:12:3".
    const std::uint64_t tenths = span.magnitude / (TicksPerSecond / 10) % 10;
    return QStringLiteral("%1%2:%3:%4")
        .arg(span.sign, TwoDigits(seconds / 60), TwoDigits(seconds % 60), QString::number(tenths));
}

QString FormatPositionLong(std::int64_t ticks)
{
    const TSpan span = SplitSpan(ticks);
    const std::uint64_t seconds = span.magnitude / TicksPerSecond;
    // Example: 36,615,000,000 ticks is 3,661 s, and 366,150 % 100 gives 50 hundredths:
    // "1:01:01:50".
    const std::uint64_t hundredths = span.magnitude / (TicksPerSecond / 100) % 100;
    return QStringLiteral("%1%2:%3:%4:%5")
        .arg(span.sign, QString::number(seconds / 3600), TwoDigits(seconds / 60 % 60), TwoDigits(seconds % 60),
             TwoDigits(hundredths));
}

QString FormatSpanHours(std::int64_t ticks)
{
    const TSpan span = SplitSpan(ticks);
    const std::uint64_t seconds = span.magnitude / TicksPerSecond;
    return QStringLiteral("%1%2:%3:%4")
        .arg(span.sign, QString::number(seconds / 3600), TwoDigits(seconds / 60 % 60), TwoDigits(seconds % 60));
}

QString FormatSpanMinutes(std::int64_t ticks)
{
    const TSpan span = SplitSpan(ticks);
    const std::uint64_t seconds = span.magnitude / TicksPerSecond;
    // Example: -905,000,000 ticks gives sign "-", 90 s, hence "-1:30".
    return QStringLiteral("%1%2:%3").arg(span.sign, QString::number(seconds / 60), TwoDigits(seconds % 60));
}

QString FormatTimeOfDay(TDateTime dateTime)
{
    // The time of day of a date before 1899-12-30 is the fraction's
    // magnitude, as the date-time value counts it.
    const std::int64_t milliseconds =
        ToInt64(std::round(std::fabs(dateTime) * static_cast<double>(MillisecondsPerDay))) % MillisecondsPerDay;
    const std::int64_t seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(TwoDigits(seconds / 3600), TwoDigits(seconds / 60 % 60), TwoDigits(seconds % 60));
}

QDomElement AddTextNode(QDomElement& parent, const QString& name, const QString& text)
{
    // The new element has to be created by the parent's own document, which ownerDocument returns.
    QDomDocument document = parent.ownerDocument();
    QDomElement element = document.createElement(name);
    element.appendChild(document.createTextNode(text));
    parent.appendChild(element);
    return element;
}

QString XmlText(const QDomDocument& document)
{
    const QString raw = document.toString();
    QString text;
    text.reserve(raw.size());
    // A high surrogate is kept only together with the low one right after it, which is consumed in
    // the same step; a lone surrogate of either kind is left out.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c.isHighSurrogate()) {
            if (i + 1 < raw.size() && raw[i + 1].isLowSurrogate()) {
                text += c;
                text += raw[++i];
            }
        } else if (!c.isLowSurrogate() && IsXmlCharacter(c.unicode())) {
            text += c;
        }
    }
    return text;
}

QDomDocument ParseXml(const QString& text)
{
    CheckXmlBounds(text);
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // On failure, setContent fills in the message, line and column that the raised error reports.
    if (!document.setContent(text, &message, &line, &column))
        throw EBrondalo(Format(_("XML error at line %d, column %d: %s"), {line, column, message}));
    return document;
}

bool TBrondaloRegExpr::Match(const QString& pattern, const QString& input)
{
    SetExpression(pattern);
    return Exec(input);
}

bool TBrondaloRegExpr::Match(const QString& pattern)
{
    // The current input is the text of the last Exec, so after one call with input, further
    // patterns can be tried on the same text.
    return Match(pattern, InputString());
}

QString PropertyValue(const QStringList& rows, const QString& name)
{
    for (const QString& row : rows) {
        // Only the first '=' splits the row, so "Title=a=b" yields "a=b"; a row without '=' is
        // skipped.
        const qsizetype equals = row.indexOf(u'=');
        if (equals >= 0 && QStringView(row).left(equals).compare(name, Qt::CaseInsensitive) == 0)
            return row.mid(equals + 1);
    }
    return QString();
}
