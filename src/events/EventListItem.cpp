/*
 * Holds one scheduled event and works out its next matching time by building a TTimePattern from
 * its six byte sets at the clock's current moment. Changed recomputes that time and then tells the
 * owner, and LoadFromXML ends with it. Saving joins the script lines with CR LF, and loading
 * splits them back with SplitScriptLines. Blank description or script text is written as CDATA so
 * that it survives a reload.
 */
#include "events/EventListItem.h"

#include "events/TimePattern.h"
#include "model/BrondaloTools.h"

#include <algorithm>
#include <array>

namespace {

// A line ends at CR LF, LF or CR, and a final line break starts no further
// line: the XML reader may hand the written CR LF back as LF alone.
QStringList SplitScriptLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // A CR directly followed by LF is one break, so "a\r\nb\n" gives "a" and "b" rather than
        // an empty line between them.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes the final line; empty text gives an empty list, and
    // "a\n\nb" gives "a", "" and "b".
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// Qt's XML reader drops a text node made only of white space, so such a
// text is written as a CDATA section, which every reader hands back as the
// element's text.
void AddKeptTextNode(QDomElement& parent, const QString& name, const QString& text)
{
    // Empty text is not blank and takes the plain path; "  " or "\r\n" goes into a CDATA section.
    const bool blank = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    });
    if (!blank) {
        AddTextNode(parent, name, text);
        return;
    }
    QDomDocument document = parent.ownerDocument();
    QDomElement element = document.createElement(name);
    element.appendChild(document.createCDATASection(text));
    parent.appendChild(element);
}

}  // namespace

TEventListItem::TEventListItem(const IClock& clock) : FClock(clock) {}

bool TEventListItem::IsValid() const
{
    // An empty pattern can never match, so it makes the event invalid even when Valid is true.
    for (const TByteSet* set : {&Month, &Day, &Weekday, &Hour, &Minute, &Second})
        if (set->Values.none())
            return false;
    return Valid;
}

void TEventListItem::CalcNextTime()
{
    CalcNextTimeAfter(FClock.Now());
}

void TEventListItem::CalcNextTimeAfter(double moment)
{
    // The pattern drops members outside each calendar range; NextTime is -1 when nothing ever
    // matches.
    NextTime = TTimePattern(Month, Day, Weekday, Hour, Minute, Second).NextTime(moment);
}

void TEventListItem::CalcNextTimeFromNow()
{
    NextTime = TTimePattern(Month, Day, Weekday, Hour, Minute, Second).TimeFrom(FClock.Now());
}

void TEventListItem::Changed()
{
    CalcNextTime();
    // With no owner only NextTime changes.
    if (Owner)
        Owner->ItemChanged(this);
}

QDomElement TEventListItem::SaveToXML(QDomDocument& document) const
{
    QDomElement element = document.createElement(QStringLiteral("Event"));
    // Kept as CDATA when blank, so a description of only spaces reads back unchanged.
    AddKeptTextNode(element, QStringLiteral("Description"), Description);
    AddTextNode(element, QStringLiteral("Month"), Month.GetText());
    AddTextNode(element, QStringLiteral("Day"), Day.GetText());
    AddTextNode(element, QStringLiteral("Weekday"), Weekday.GetText());
    AddTextNode(element, QStringLiteral("Hour"), Hour.GetText());
    AddTextNode(element, QStringLiteral("Minute"), Minute.GetText());
    AddTextNode(element, QStringLiteral("Second"), Second.GetText());
    QString script;
    // Every line ends with CR LF, so "a" and "b" become "a\r\nb\r\n", which splits back into two
    // lines with no trailing empty one.
    for (const QString& line : Script)
        script += line + QStringLiteral("\r\n");
    AddKeptTextNode(element, QStringLiteral("Script"), script);
    return element;
}

void TEventListItem::LoadFromXML(const QDomElement& element)
{
    // Read into copies, so that a rejected pattern changes nothing.
    QString description = Description;
    QStringList script = Script;
    std::array<TByteSet, 6> sets{Month, Day, Weekday, Hour, Minute, Second};
    static const std::array<QString, 6> setNames{QStringLiteral("Month"), QStringLiteral("Day"),
                                                 QStringLiteral("Weekday"), QStringLiteral("Hour"),
                                                 QStringLiteral("Minute"), QStringLiteral("Second")};

    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        if (name == QLatin1String("Description")) {
            description = child.text();
        } else if (name == QLatin1String("Script")) {
            script = SplitScriptLines(child.text());
        } else {
            // Unknown tags are ignored, a repeated tag keeps its last value, and a missing tag
            // keeps the current value.
            for (std::size_t i = 0; i < setNames.size(); ++i)
                if (name == setNames[i])
                    sets[i].SetText(child.text());
        }
    }

    Description = description;
    Script = script;
    Month = sets[0];
    Day = sets[1];
    Weekday = sets[2];
    Hour = sets[3];
    Minute = sets[4];
    Second = sets[5];
    // Recalculates NextTime from the loaded patterns and notifies the owner.
    Changed();
}
