/*
 * Checks TEventListItem, an event whose six text patterns (month, day, weekday, hour, minute,
 * second) pick the moments it is due, against a TManualClock that each test sets by hand. Moments
 * are day counts built from UTC fields, and MomentText turns one back into readable text for
 * failure messages. The next-time cases go through ExpectNextTimes, which builds a fresh event per
 * case, sets its patterns and calls one of the two calculation methods. Later tests cover Changed
 * telling the owner, and the XML round trip, where a load with one bad pattern changes nothing.
 */
#include "events/EventListItem.h"
#include "platform/core/Errors.h"
#include "support/ManualClock.h"

#include <QDateTime>
#include <QDomDocument>
#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// A wall-clock moment as the clock gives it; built in UTC so that no time
// zone of the test machine moves the fields.
double Moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0)
{
    return DateTimeToDays(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::UTC));
}

// Turns a day count back into an ISO date and a time with milliseconds, only for failure messages;
// -1, the value for no next time, prints as none.
QString MomentText(double days)
{
    if (days == -1)
        return QStringLiteral("none");
    // Whole days are added to the base day of the day count; the qint64 cast drops the fraction.
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    // The fraction of a day becomes milliseconds, rounded to the nearest: 0.25 days gives
    // 21,600,000, shown as 06:00:00.000. Rounding instead of truncating keeps a value a hair below
    // a whole millisecond from printing one millisecond short.
    const auto millisecond = qint64((days - qint64(days)) * 86'400'000.0 + 0.5);
    return date.toString(Qt::ISODate) + u' ' + QTime::fromMSecsSinceStartOfDay(int(millisecond)).toString(u"HH:mm:ss.zzz");
}

// The six pattern texts, in the order SetPatterns applies them; an empty text leaves the event
// with no next time, as the empty-pattern case shows.
struct TPatterns {
    const char* month;
    const char* day;
    const char* weekday;
    const char* hour;
    const char* minute;
    const char* second;
};

// Sets each pattern through SetText, which fills the field's Values; a text it can't read throws
// EBrondalo instead, as the rejected-pattern test shows.
void SetPatterns(TEventListItem& event, const TPatterns& patterns)
{
    event.Month.SetText(QString::fromUtf8(patterns.month));
    event.Day.SetText(QString::fromUtf8(patterns.day));
    event.Weekday.SetText(QString::fromUtf8(patterns.weekday));
    event.Hour.SetText(QString::fromUtf8(patterns.hour));
    event.Minute.SetText(QString::fromUtf8(patterns.minute));
    event.Second.SetText(QString::fromUtf8(patterns.second));
}

// A new event has no next time (-1) and no owner, and its fields carry calendar ranges: month 1 to
// 12, weekday up to 7, hour from 0, second up to 59.
TEST(EventListItem, StartsWithoutNextTimeAndInvalid)
{
    TManualClock clock;
    TEventListItem event(clock);
    EXPECT_EQ(event.NextTime, -1);
    EXPECT_FALSE(event.IsValid());
    EXPECT_EQ(event.Owner, nullptr);
    EXPECT_EQ(event.Month.Min, 1);
    EXPECT_EQ(event.Month.Max, 12);
    EXPECT_EQ(event.Weekday.Max, 7);
    EXPECT_EQ(event.Hour.Min, 0);
    EXPECT_EQ(event.Second.Max, 59);

    // Patterns alone don't make the event valid: IsValid also needs the Valid flag, and it turns
    // false again once one field, here Minute, has its Values reset.
    SetPatterns(event, {"1-12", "1-31", "1-7", "0-23", "0-59", "0-59"});
    EXPECT_FALSE(event.IsValid());
    event.Valid = true;
    EXPECT_TRUE(event.IsValid());
    event.Minute.Values.reset();
    EXPECT_FALSE(event.IsValid());
}

// One next-time case: the clock's now, the patterns, and the NextTime expected, -1 for none.
struct TNextTimeCase {
    const char* name;
    double now;
    TPatterns patterns;
    double expected;
};

// Computes each case's next time with calc, on a clock at the case's now.
void ExpectNextTimes(std::initializer_list<TNextTimeCase> cases, void (TEventListItem::*calc)())
{
    TManualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One clock serves every case and is set before the event is built; a new event per case
        // carries nothing over from the one before.
        clock.SetNow(c.now);
        TEventListItem event(clock);
        SetPatterns(event, c.patterns);
        (event.*calc)();
        // Both sides are printed through MomentText, since raw day counts say little.
        EXPECT_EQ(event.NextTime, c.expected) << MomentText(event.NextTime).toStdString() << " instead of "
                                              << MomentText(c.expected).toStdString();
    }
}

TEST(EventListItem, NextTimeIsTheFirstMatchingSecondAfterNow)
{
    // CalcNextTime looks strictly after now and keeps now's fraction of a second: at exactly
    // 06:00:00 the six o'clock event moves to the next day, while from 05:59:59.250 it lands on
    // 06:00:00.250. Day and weekday must both match, weekday 6-7 is the weekend, 29 February skips
    // a century year that isn't a leap year, members outside a field's range are dropped (month 0,
    // 12-40 leaves only 12), and patterns no calendar moment fulfils, or an empty one, give -1.
    ExpectNextTimes({
        {"daily at six, exactly at six", Moment(2026, 12, 16, 6), {"1-12", "1-31", "1-7", "6", "0", "0"},
         Moment(2026, 12, 17, 6)},
        {"daily at six, before six", Moment(2026, 12, 16, 5, 59, 59, 250), {"1-12", "1-31", "1-7", "6", "0", "0"},
         Moment(2026, 12, 16, 6, 0, 0, 250)},
        {"minute 16 keeps the fraction", Moment(2026, 12, 16, 10, 15, 7, 300), {"1-12", "1-31", "1-7", "0-23", "16", "0"},
         Moment(2026, 12, 16, 10, 16, 0, 300)},
        {"the weekend", Moment(2026, 12, 16, 12), {"1-12", "1-31", "6-7", "9", "0", "0"}, Moment(2026, 12, 19, 9)},
        {"Friday the 13th", Moment(2026, 12, 16, 12), {"1-12", "13", "5", "20", "0", "0"}, Moment(2027, 8, 13, 20)},
        {"29 February across 2100", Moment(2096, 3, 1), {"2", "29", "1-7", "0", "0", "0"}, Moment(2104, 2, 29)},
        {"29 February in 2096", Moment(2092, 3, 1), {"2", "29", "1-7", "0", "0", "0"}, Moment(2096, 2, 29)},
        {"day 31 after June", Moment(2026, 6, 1), {"1-12", "31", "1-7", "0", "0", "0"}, Moment(2026, 7, 31)},
        {"day 31 after August", Moment(2026, 8, 31, 12), {"1-12", "31", "1-7", "0", "0", "0"}, Moment(2026, 10, 31)},
        {"every second over the new year", Moment(2026, 12, 31, 23, 59, 59, 500),
         {"1-12", "1-31", "1-7", "0-23", "0-59", "0-59"}, Moment(2027, 1, 1, 0, 0, 0, 500)},
        {"later today, skipping hours and minutes", Moment(2026, 12, 16, 10, 15, 7), {"1-12", "1-31", "1-7", "9, 14", "5, 30", "9"},
         Moment(2026, 12, 16, 14, 5, 9)},
        {"a month still to come", Moment(2026, 12, 16, 12), {"3", "1-31", "1-7", "0", "0", "0"}, Moment(2027, 3, 1)},
        {"members beyond the calendar are passed over", Moment(2026, 12, 16, 12), {"0, 12-40", "0, 20-40", "0, 7-9", "23-99", "59-99", "59-99"},
         Moment(2026, 12, 20, 23, 59, 59)},
        {"day 31 in 30-day months only", Moment(2026, 12, 16), {"4, 6, 9, 11", "31", "1-7", "0", "0", "0"}, -1},
        {"day 30 in February", Moment(2026, 12, 16), {"2", "30", "1-7", "0", "0", "0"}, -1},
        {"hour 24", Moment(2026, 12, 16), {"1-12", "1-31", "1-7", "24", "0", "0"}, -1},
        {"weekday 0 and 8", Moment(2026, 12, 16), {"1-12", "1-31", "0, 8", "0", "0", "0"}, -1},
        {"an empty pattern", Moment(2026, 12, 16), {"1-12", "1-31", "1-7", "0", "0", ""}, -1},
    }, &TEventListItem::CalcNextTime);
}

TEST(EventListItem, FromNowTheSecondTheClockShowsIsTheFirstCandidate)
{
    // CalcNextTimeFromNow counts the second the clock shows as the first candidate: anywhere in
    // 02:00:00, up to .999, it gives now itself, fraction included, but from 02:00:01 on the match
    // is a day away. A later second still keeps now's fraction: from 01:59:59.300 the result is
    // 02:00:00.300.
    ExpectNextTimes({
        {"at the start of the matching second", Moment(2027, 10, 31, 2), {"1-12", "1-31", "1-7", "2", "0", "0"},
         Moment(2027, 10, 31, 2)},
        {"late in the matching second", Moment(2027, 10, 31, 2, 0, 0, 999), {"1-12", "1-31", "1-7", "2", "0", "0"},
         Moment(2027, 10, 31, 2, 0, 0, 999)},
        {"just after the matching second", Moment(2027, 10, 31, 2, 0, 1), {"1-12", "1-31", "1-7", "2", "0", "0"},
         Moment(2027, 11, 1, 2)},
        {"a later second keeps the fraction", Moment(2027, 10, 31, 1, 59, 59, 300), {"1-12", "1-31", "1-7", "2", "0", "0"},
         Moment(2027, 10, 31, 2, 0, 0, 300)},
        {"the last second of the year", Moment(2027, 12, 31, 23, 59, 59, 500), {"12", "31", "1-7", "23", "59", "59"},
         Moment(2027, 12, 31, 23, 59, 59, 500)},
        {"never matching", Moment(2027, 10, 31, 2), {"2", "30", "1-7", "2", "0", "0"}, -1},
    }, &TEventListItem::CalcNextTimeFromNow);
}

// Records each ItemChanged call, so a test can see whether the owner was told, and of which item.
class TRecordingOwner final : public IEventListItemOwner {
public:
    void ItemChanged(TEventListItem* item) override { Changed.push_back(item); }
    std::vector<TEventListItem*> Changed;
};

TEST(EventListItem, ChangedComputesAndTellsTheOwnerButCalcNextTimeDoesNot)
{
    TManualClock clock;
    clock.SetNow(Moment(2026, 12, 16, 12));
    TEventListItem event(clock);
    TRecordingOwner owner;
    event.Owner = &owner;
    SetPatterns(event, {"1-12", "1-31", "1-7", "13", "0", "0"});
    // CalcNextTime only recomputes NextTime; the owner hears nothing.
    event.CalcNextTime();
    EXPECT_TRUE(owner.Changed.empty());
    event.Hour.SetText(QStringLiteral("14"));
    // Changed recomputes from the clock's 12:00 with the new hour, giving 14:00 the same day, and
    // tells the owner once, with this item.
    event.Changed();
    EXPECT_EQ(event.NextTime, Moment(2026, 12, 16, 14));
    EXPECT_EQ(owner.Changed, std::vector<TEventListItem*>{&event});
}

// Parses xml into document and returns its root; a parse failure fails the test but still returns
// the document's null root.
QDomElement Parse(QDomDocument& document, const QString& xml)
{
    EXPECT_TRUE(document.setContent(xml));
    return document.documentElement();
}

TEST(EventListItem, WritesAndReadsBackItsElement)
{
    TManualClock clock;
    clock.SetNow(Moment(2026, 12, 16, 12));
    TEventListItem written(clock);
    written.Description = QStringLiteral("News <top> & \"hour\"");
    SetPatterns(written, {"1-3, 12", "1, 15-16", "1-5", "6, 12, 18", "0", "30"});
    // An empty line and a line with leading spaces check that script lines come back exactly as
    // written.
    written.Script = {QStringLiteral("begin"), QString(), QStringLiteral("  AutomationNext;"), QStringLiteral("end.")};

    QDomDocument document;
    QDomElement element = written.SaveToXML(document);
    document.appendChild(element);
    QStringList names;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        names << child.tagName();
    EXPECT_EQ(element.tagName(), QStringLiteral("Event"));
    EXPECT_EQ(names, (QStringList{"Description", "Month", "Day", "Weekday", "Hour", "Minute", "Second", "Script"}));
    // Each script line ends with CR LF, the last one included, so the empty second line shows as
    // two breaks in a row.
    EXPECT_EQ(element.firstChildElement(QStringLiteral("Script")).text(),
              QStringLiteral("begin\r\n\r\n  AutomationNext;\r\nend.\r\n"));

    // Through the document's text, as the playlist file stores it.
    QDomDocument reread;
    TEventListItem read(clock);
    read.LoadFromXML(Parse(reread, document.toString()));
    EXPECT_EQ(read.Description, written.Description);
    EXPECT_EQ(read.Script, written.Script);
    for (const auto& [a, b] : {std::pair{&read.Month, &written.Month}, {&read.Day, &written.Day},
                               {&read.Weekday, &written.Weekday}, {&read.Hour, &written.Hour},
                               {&read.Minute, &written.Minute}, {&read.Second, &written.Second}})
        EXPECT_EQ(a->Values, b->Values);
    // LoadFromXML computes NextTime from the clock: at 12:00:00 on Wednesday the 16th of December,
    // month, day (15-16), weekday (1-5) and hour 12 all match, so the first match after now is
    // 12:00:30.
    EXPECT_EQ(read.NextTime, Moment(2026, 12, 16, 12, 0, 30));
    // Loading never sets the Valid flag.
    EXPECT_FALSE(read.Valid);
}

TEST(EventListItem, TextsOfBlanksOnlySurviveTheDocumentText)
{
    const struct {
        const char* name;
        const char* description;
        QStringList script;
    } cases[] = {
        {"a description of one space", " ", {}},
        {"a description of tab, space and line feed, a script line of one space", "\t \n", {QStringLiteral(" ")}},
        {"one empty script line", "", {QString()}},
        {"two empty script lines", "x", {QString(), QString()}},
        {"script lines of a tab and of spaces", "  ", {QStringLiteral("\t"), QStringLiteral("  ")}},
        {"a line of spaces among others", "a b", {QStringLiteral("begin"), QStringLiteral("  "), QStringLiteral("end.")}},
    };
    TManualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TEventListItem written(clock);
        // QDomDocument::setContent drops text nodes made only of whitespace by default, and these
        // descriptions and script lines would be just that as plain text; each case must still
        // read back unchanged.
        written.Description = QString::fromUtf8(c.description);
        written.Script = c.script;
        QDomDocument document;
        document.appendChild(written.SaveToXML(document));

        QDomDocument reread;
        TEventListItem read(clock);
        read.LoadFromXML(Parse(reread, document.toString()));
        EXPECT_EQ(read.Description, written.Description);
        EXPECT_EQ(read.Script, written.Script);
    }
}

TEST(EventListItem, ReadsScriptLinesAtEveryKindOfLineBreak)
{
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"AutomationNext;\r\n", {"AutomationNext;"}},
        {"AutomationNext;", {"AutomationNext;"}},
        {"", {}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
    };
    TManualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("Event"));
        QDomElement script = document.createElement(QStringLiteral("Script"));
        // The text node is built directly, so no XML parser normalises its line ends first: CR LF,
        // a lone CR and a lone LF each end a line, a final break ends the last line instead of
        // opening an empty one, and empty text gives no lines at all.
        script.appendChild(document.createTextNode(QString::fromUtf8(c.text)));
        element.appendChild(script);
        TEventListItem event(clock);
        event.LoadFromXML(element);
        EXPECT_EQ(event.Script, c.lines);
    }
}

TEST(EventListItem, ReadsOnlyExactNamesAndKeepsFieldsWithoutChild)
{
    TManualClock clock;
    clock.SetNow(Moment(2026, 12, 16, 12));
    TEventListItem event(clock);
    event.Second.SetText(QStringLiteral("5"));
    QDomDocument document;
    // Tag names match case-sensitively and the root's own name isn't checked: month, description
    // and Other are ignored.
    event.LoadFromXML(Parse(document, QStringLiteral("<Whatever><month>3</month><Month>4</Month><Day>1-31</Day>"
                                                     "<Weekday>1-7</Weekday><Hour>8</Hour><Minute>0</Minute>"
                                                     "<description>x</description><Other>7</Other></Whatever>")));
    EXPECT_EQ(event.Month.GetText(), QStringLiteral("4"));
    // No Second child, so the pattern set before loading stays.
    EXPECT_EQ(event.Second.GetText(), QStringLiteral("5"));
    EXPECT_TRUE(event.Description.isEmpty());
    // With month 4, day 1-31, hour 8, minute 0 and the kept second 5, the first match after noon
    // in December is the next year's first of April at 08:00:05.
    EXPECT_EQ(event.NextTime, Moment(2027, 4, 1, 8, 0, 5));
}

TEST(EventListItem, ARejectedPatternLeavesTheEventAsItWas)
{
    TManualClock clock;
    clock.SetNow(Moment(2026, 12, 16, 12));
    TEventListItem event(clock);
    TRecordingOwner owner;
    event.Owner = &owner;
    event.Description = QStringLiteral("before");
    event.Script = {QStringLiteral("AutomationOn;")};
    SetPatterns(event, {"1-12", "1-31", "1-7", "13", "0", "0"});
    event.Changed();
    const double nextTime = event.NextTime;
    owner.Changed.clear();

    QDomDocument document;
    const QDomElement element = Parse(document, QStringLiteral(
        "<Event><Description>after</Description><Month>5</Month><Day>1-3, x</Day><Hour>2</Hour>"
        "<Script>AutomationOff;</Script></Event>"));
    // Only Day's pattern is bad, yet the load throws before anything is applied: Description,
    // Month, Hour and Script, which read fine, are not taken either.
    try {
        event.LoadFromXML(element);
        ADD_FAILURE() << "no error";
    } catch (const EBrondalo& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid ByteSet Format"));
    }
    EXPECT_EQ(event.Description, QStringLiteral("before"));
    EXPECT_EQ(event.Script, QStringList{QStringLiteral("AutomationOn;")});
    EXPECT_EQ(event.Month.GetText(), QStringLiteral("1-12"));
    EXPECT_EQ(event.Day.GetText(), QStringLiteral("1-31"));
    EXPECT_EQ(event.Hour.GetText(), QStringLiteral("13"));
    // NextTime stays and the owner hears nothing, so a failed load leaves no trace.
    EXPECT_EQ(event.NextTime, nextTime);
    EXPECT_TRUE(owner.Changed.empty());
}

}  // namespace
