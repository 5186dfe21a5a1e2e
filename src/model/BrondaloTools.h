#pragma once

#include "platform/text/RegExpr.h"
#include "platform/text/TextUtils.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>
#include <cstdint>

// Time values are signed 64-bit counts of 100 ns ticks; clock times are
// date-time values (TDateTime, days since 1899-12-30).
constexpr std::int64_t TicksPerSecond = 10'000'000;
constexpr std::int64_t TicksPerDay = 86'400 * TicksPerSecond;

// The conversions raise EBrondalo instead of producing a value that does not
// fit: "Integer overflow" for whole seconds, "Invalid floating point
// operation" for NaN, infinity or a result outside 64 bits.
TDateTime TicksToDateTime(std::int64_t ticks);
// Truncates toward zero.
std::int64_t SecondsToTicks(double seconds);
std::int64_t WholeSecondsToTicks(std::int64_t seconds);
// Rounds to the nearest second, halves to even. No time-zone conversion.
std::int64_t DateTimeToUnix(TDateTime dateTime);
TDateTime UnixToDateTime(std::int64_t seconds);

// A 64-bit integer from text; raises "'%s' is not a valid integer value".
std::int64_t ParseInt64(const QString& text);

// Cue positions for the operator, every field from the ticks by integer
// division. "mm:ss:t" with the total minutes; "h:mm:ss:cc" with the total
// hours. A negative value is "-" before the form of its magnitude.
QString FormatPositionShort(std::int64_t ticks);
QString FormatPositionLong(std::int64_t ticks);

// A time span of ticks as "h:mm:ss" with the total hours, and as "m:ss" with
// the total minutes; a negative span gets "-" before its magnitude's form.
QString FormatSpanHours(std::int64_t ticks);
QString FormatSpanMinutes(std::int64_t ticks);

// The time of day of a date-time value as "HH:mm:ss", rounded to the
// millisecond first; the date part is dropped. Raises on NaN or infinity.
QString FormatTimeOfDay(TDateTime dateTime);

// Appends <name>text</name> to parent, the element made in parent's own
// document (a DOM node belongs to one document). Returns the new element.
QDomElement AddTextNode(QDomElement& parent, const QString& name, const QString& text);

// The text form of a document, which every writer of the model uses. What
// XML 1.0 cannot carry (C0 controls but tab, LF and CR; U+FFFE, U+FFFF;
// lone surrogates) is dropped, so that the text always parses back.
QString XmlText(const QDomDocument& document);

// Parses text into a document; raises "XML error at line %d, column %d: %s",
// or, before parsing, the error of CheckXmlBounds. No external entity is
// resolved.
QDomDocument ParseXml(const QString& text);

// TRegExpr with two shortcuts for trying patterns on one text.
class TBrondaloRegExpr : public TRegExpr {
public:
    using TRegExpr::TRegExpr;
    // Keeps Match(group) of the last successful match reachable.
    using TRegExpr::Match;

    // Sets the expression and searches input from its start; input becomes
    // the current input. True when pattern occurs anywhere in input.
    bool Match(const QString& pattern, const QString& input);
    // The same search over the current input.
    bool Match(const QString& pattern);
};

// The value of the first "Name=Value" row whose name is name (ASCII case
// ignored), or an empty text.
QString PropertyValue(const QStringList& rows, const QString& name);
