/*
 * Tests the shared helpers: formatting tick positions and times of day, converting between
 * seconds, ticks, day-fraction date values and Unix seconds, parsing whole numbers, building,
 * writing and reading XML, and matching regular expressions. Conversions that would leave their
 * range raise "Integer overflow" or "Invalid floating point operation", and XML and parse errors
 * raise with their own text. ErrorText from the test support turns a raised error into its message
 * for comparison.
 */
#include "model/BrondaloTools.h"
#include "support/ErrorText.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Messages the conversions raise, compared verbatim.
const QString IntegerOverflow = QStringLiteral("Integer overflow");
const QString InvalidFloat = QStringLiteral("Invalid floating point operation");

}  // namespace

TEST(BrondaloToolsFormat, PositionsCountWholeMinutesAndHoursFromTheTicks)
{
    // A tick is 1/10,000,000 s; fields truncate, the short form gives minutes:seconds:tenths and
    // the long one hours:minutes:seconds:hundredths. For example 834,700,000 ticks are 83.47 s, so
    // "01:23:4" and "0:01:23:47"; 37,234,000,000 ticks are 3723.4 s, 62 minutes in the short form.
    // Even the most negative int64 tick count formats.
    const struct {
        std::int64_t ticks;
        const char* shortText;
        const char* longText;
    } cases[] = {
        {0, "00:00:0", "0:00:00:00"},
        {834'700'000, "01:23:4", "0:01:23:47"},
        // Just short of two seconds: every field truncates.
        {19'999'999, "00:01:9", "0:00:01:99"},
        {599'999'999, "00:59:9", "0:00:59:99"},
        {37'234'000'000, "62:03:4", "1:02:03:40"},
        {25 * 3600 * TicksPerSecond, "1500:00:0", "25:00:00:00"},
        {-15'000'000, "-00:01:5", "-0:00:01:50"},
        {std::numeric_limits<std::int64_t>::min(), "-15372286728:05:4", "-256204778:48:05:47"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(FormatPositionShort(c.ticks), QString::fromUtf8(c.shortText));
        EXPECT_EQ(FormatPositionLong(c.ticks), QString::fromUtf8(c.longText));
    }
}

TEST(BrondaloToolsFormat, TimeOfDayRoundsToTheMillisecondAndDropsTheDate)
{
    // The value counts days, so only its fraction is shown: 0.5 is noon and 45,000.75 is 18:00.
    // For -1.25 the fraction .25 gives 06:00, and 0.9994 s rounds down to 999 ms, so it stays at
    // 23:59:59.
    const struct {
        double dateTime;
        const char* text;
    } cases[] = {
        // 11 s cannot be held exactly and lies just below.
        {11.0 / 86'400.0, "00:00:11"},
        {0.5, "12:00:00"},
        {45'000.75, "18:00:00"},
        {-1.25, "06:00:00"},
        {(86'399.0 + 0.9994) / 86'400.0, "23:59:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatTimeOfDay(c.dateTime), QString::fromUtf8(c.text));
    }
    // NaN cannot be turned into a time and raises instead of producing text.
    EXPECT_EQ(ErrorText([] { FormatTimeOfDay(std::nan("")); }), InvalidFloat);
}

TEST(BrondaloToolsConversions, RaiseInsteadOfLeavingTheRange)
{
    // -3 s give -30,000,000 ticks; one more second than fits in int64 ticks raises instead of
    // wrapping.
    EXPECT_EQ(WholeSecondsToTicks(-3), -30'000'000);
    EXPECT_EQ(ErrorText([] { WholeSecondsToTicks(std::numeric_limits<std::int64_t>::max() / TicksPerSecond + 1); }),
              IntegerOverflow);

    // Fractions of a tick are dropped toward zero: -12,345,678.9 ticks become -12,345,678.
    EXPECT_EQ(SecondsToTicks(-1.23456789), -12'345'678);
    EXPECT_EQ(SecondsToTicks(83.47), 834'700'000);
    // 1e12 s would be 1e19 ticks, beyond the int64 maximum of about 9.22e18, so it raises like NaN
    // and infinity.
    for (const double seconds : {std::nan(""), std::numeric_limits<double>::infinity(), 1e12, -1e12}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(ErrorText([&] { SecondsToTicks(seconds); }), InvalidFloat);
    }

    EXPECT_DOUBLE_EQ(TicksToDateTime(TicksPerDay / 4), 0.25);
    // Day 25,569 is the Unix epoch, so one day after it, 86,400 s, is 25,570.
    EXPECT_DOUBLE_EQ(UnixToDateTime(86'400), 25'570.0);
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1'700'000'000)), 1'700'000'000);
}

TEST(BrondaloToolsConversions, UnixSecondsRoundToTheNearestSecond)
{
    const double epoch = 25'569.0;
    // A result of 1.5 s gives 2 and 0.6 s gives 1, so the value is rounded, not truncated.
    EXPECT_EQ(DateTimeToUnix(epoch + 1.5 / 86'400.0), 2);
    EXPECT_EQ(DateTimeToUnix(epoch + 0.6 / 86'400.0), 1);
    EXPECT_EQ(ErrorText([] { DateTimeToUnix(std::nan("")); }), InvalidFloat);
    EXPECT_EQ(ErrorText([] { DateTimeToUnix(1e15); }), InvalidFloat);
}

TEST(BrondaloToolsConversions, ParseInt64TakesWholeNumbersOnly)
{
    EXPECT_EQ(ParseInt64(QStringLiteral("-5")), -5);
    EXPECT_EQ(ParseInt64(QStringLiteral("9223372036854775807")), std::numeric_limits<std::int64_t>::max());
    // Trailing characters, empty text and one more than the int64 maximum are all rejected with
    // the same message quoting the text.
    for (const char* text : {"12x", "", "9223372036854775808"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ErrorText([&] { ParseInt64(QString::fromUtf8(text)); }),
                  QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(text)));
    }
}

TEST(BrondaloToolsXml, TextNodesAreMadeInTheParentsDocument)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Item"));
    document.appendChild(root);
    // An empty value still creates the element, owned by the parent's document.
    const QDomElement empty = AddTextNode(root, QStringLiteral("Title"), QString());
    AddTextNode(root, QStringLiteral("Artist"), QStringLiteral("A & B"));

    EXPECT_EQ(empty.ownerDocument(), document);
    EXPECT_EQ(root.childNodes().count(), 2);
    const QDomDocument parsed = ParseXml(XmlText(document));
    EXPECT_FALSE(parsed.documentElement().firstChildElement(QStringLiteral("Title")).isNull());
    EXPECT_EQ(parsed.documentElement().firstChildElement(QStringLiteral("Artist")).text(), QStringLiteral("A & B"));
}

TEST(BrondaloToolsXml, TheWriterDropsWhatXmlCannotCarry)
{
    // Characters XML cannot hold, such as \x01, U+FFFE and lone surrogates, must be dropped on
    // writing while tab, line feed, carriage return and a proper surrogate pair stay.
    QString text = QStringLiteral("a\x01z\tb\nc\rd");
    text += QChar(0xFFFE);
    text += QChar(0xD800);  // a lone high surrogate
    text += QStringLiteral("e");
    text += QChar(0xDC00);  // a lone low surrogate
    text += QString::fromUtf8("\xF0\x9F\x8E\xB5");  // a pair stays
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("T"));
    document.appendChild(root);
    root.appendChild(document.createTextNode(text));
    // Attribute values are cleaned the same way: "x\x02y" comes back as "xy".
    root.setAttribute(QStringLiteral("a"), QStringLiteral("x\x02y"));

    const QDomDocument parsed = ParseXml(XmlText(document));
    EXPECT_EQ(parsed.documentElement().text(),
              QStringLiteral("az\tb\nc\rde") + QString::fromUtf8("\xF0\x9F\x8E\xB5"));
    EXPECT_EQ(parsed.documentElement().attribute(QStringLiteral("a")), QStringLiteral("xy"));
}

TEST(BrondaloToolsXml, ParseErrorsNameTheirPlace)
{
    // The element mismatch is on the second line, and the message names that line and a column.
    const QString error = ErrorText([] { ParseXml(QStringLiteral("<a>\n<b></a>")); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("XML error at line 2, column "))) << error.toStdString();
    // Empty input is an error too, with the same message form.
    EXPECT_TRUE(ErrorText([] { ParseXml(QString()); }).startsWith(QStringLiteral("XML error at line ")));
}

TEST(BrondaloToolsXml, EntitiesFromOutsideAreNeverExpanded)
{
    TTempDir dir;
    const QString secret = dir.File(QStringLiteral("secret.txt"));
    WriteFileBytes(secret, "SECRET");
    const QString external = QStringLiteral("<!DOCTYPE a [<!ENTITY e SYSTEM \"file://%1\">]><a>&e;</a>").arg(secret);
    // Raising is accepted here; what must not happen is the file's text showing up in the result.
    try {
        EXPECT_FALSE(ParseXml(external).documentElement().text().contains(QStringLiteral("SECRET")));
    } catch (const EBrondalo&) {
    }

    QString bomb = QStringLiteral("<!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxx\">");
    // Each entity repeats the one before ten times, so e9 would become 10 followed by nine more
    // factors of ten, 10^10 characters; parsing it must raise instead.
    for (int i = 1; i < 10; ++i)
        bomb += QStringLiteral("<!ENTITY e%1 \"&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;\">").arg(i).arg(i - 1);
    bomb += QStringLiteral("]><a>&e9;</a>");
    EXPECT_TRUE(ErrorText([&] { ParseXml(bomb); }).startsWith(QStringLiteral("XML error at line ")));
}

TEST(BrondaloToolsRegExpr, MatchTriesPatternsOnOneInput)
{
    TBrondaloRegExpr re;
    // The first Match form stores the input; capture group 1 of "fade(\d+)" is "12".
    EXPECT_TRUE(re.Match(QStringLiteral("fade(\\d+)"), QStringLiteral("song_fade12.mp3")));
    EXPECT_EQ(re.Match(1), QStringLiteral("12"));
    // Called with only a pattern, Match reuses the stored input; a failed match leaves it
    // unchanged.
    EXPECT_TRUE(re.Match(QStringLiteral("^(song)")));
    EXPECT_EQ(re.Match(1), QStringLiteral("song"));
    EXPECT_FALSE(re.Match(QStringLiteral("ogg$")));
    EXPECT_EQ(re.InputString(), QStringLiteral("song_fade12.mp3"));
    // An invalid pattern raises instead of quietly not matching.
    EXPECT_NE(ErrorText([&] { re.Match(QStringLiteral("(unclosed")); }), QStringLiteral("(no error)"));
}
