#include "events/EventList.h"
#include "model/XmlBounds.h"
#include "platform/core/Errors.h"
#include "support/ManualClock.h"
#include "support/ManualTimer.h"
#include "support/NestedXml.h"

#include <QDateTime>
#include <QDomDocument>
#include <gtest/gtest.h>

#include <functional>

namespace {

double Moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0)
{
    return DateTimeToDays(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::UTC));
}

// Records what the list tells it; OnExecute runs inside ExecuteEvent.
class TRecordingClient final : public IEventListClient {
public:
    void EventListChanged(TEventList*) override { ++ChangedCount; }
    void ExecuteEvent(TEventList*, TEventListItem* item) override
    {
        Executed.push_back(item->Description);
        if (OnExecute)
            OnExecute(item);
    }

    int ChangedCount = 0;
    QStringList Executed;
    std::function<void(TEventListItem*)> OnExecute;
};

// Something in the client list that is no event-list client.
class TOtherInterface final : public IInterface {};

class EventListTest : public ::testing::Test {
protected:
    EventListTest()
    {
        Clock.SetNow(Moment(2026, 12, 16, 9, 59, 59));
        List.Clients.Add(&Other);
        List.Clients.Add(&Client);
    }

    std::unique_ptr<TEventListItem> NewEvent(const QString& description, const char* hour, const char* minute,
                                             const char* second, const char* day = "1-31")
    {
        auto event = std::make_unique<TEventListItem>(Clock);
        event->Description = description;
        event->Month.SetText(QStringLiteral("1-12"));
        event->Day.SetText(QString::fromUtf8(day));
        event->Weekday.SetText(QStringLiteral("1-7"));
        event->Hour.SetText(QString::fromUtf8(hour));
        event->Minute.SetText(QString::fromUtf8(minute));
        event->Second.SetText(QString::fromUtf8(second));
        event->CalcNextTime();
        return event;
    }

    void Tick()
    {
        ASSERT_EQ(Timers.Timers().size(), 1u);
        Timers.Timers().front()->Trigger();
    }

    void TickAt(double moment)
    {
        Clock.SetNow(moment);
        Tick();
    }

    QStringList Descriptions() const
    {
        QStringList descriptions;
        for (int i = 0; i < List.Count(); ++i)
            descriptions << List.GetItem(i)->Description;
        return descriptions;
    }

    TManualClock Clock;
    TManualTimerFactory Timers;
    TEventList List{Timers, Clock};
    TOtherInterface Other;
    TRecordingClient Client;
};

TEST_F(EventListTest, ChecksEvery100MillisecondsFromCreation)
{
    ASSERT_EQ(Timers.Timers().size(), 1u);
    EXPECT_TRUE(Timers.Timers().front()->Enabled());
    EXPECT_EQ(Timers.Timers().front()->Interval(), 100);
    EXPECT_TRUE(List.Active);
    Tick();
    EXPECT_TRUE(Client.Executed.isEmpty());
    EXPECT_EQ(Client.ChangedCount, 0);
}

TEST_F(EventListTest, RunsEventsDueAtOnceEachOnceThenTheirNextTime)
{
    List.Add(NewEvent(QStringLiteral("A"), "10", "0", "0"));
    List.Add(NewEvent(QStringLiteral("B"), "10", "0", "0"));
    List.Add(NewEvent(QStringLiteral("C"), "11", "0", "0"));
    Client.ChangedCount = 0;

    TickAt(Moment(2026, 12, 16, 9, 59, 59, 990));
    EXPECT_TRUE(Client.Executed.isEmpty());
    TickAt(Moment(2026, 12, 16, 10, 0, 0, 50));
    Client.Executed.sort();
    EXPECT_EQ(Client.Executed, (QStringList{"A", "B"}));
    EXPECT_EQ(Client.ChangedCount, 2);
    EXPECT_EQ(Descriptions(), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(List.GetItem(1)->NextTime, Moment(2026, 12, 17, 10, 0, 0, 50));
    TickAt(Moment(2026, 12, 16, 10, 0, 0, 150));
    EXPECT_EQ(Client.Executed.size(), 2);
}

TEST_F(EventListTest, AnInactiveListConsumesDueEventsWithoutRunningThem)
{
    List.Add(NewEvent(QStringLiteral("A"), "10", "0-59", "0"));
    List.Active = false;
    TickAt(Moment(2026, 12, 16, 10, 0, 0, 50));
    EXPECT_TRUE(Client.Executed.isEmpty());
    EXPECT_EQ(List.GetItem(0)->NextTime, Moment(2026, 12, 16, 10, 1, 0, 50));
    List.Active = true;
    TickAt(Moment(2026, 12, 16, 10, 0, 5));
    EXPECT_TRUE(Client.Executed.isEmpty());
    TickAt(Moment(2026, 12, 16, 10, 1, 0, 50));
    EXPECT_EQ(Client.Executed, QStringList{"A"});
}

TEST_F(EventListTest, AnEventWithoutNextTimeNeverRuns)
{
    List.Add(std::make_unique<TEventListItem>(Clock));
    List.Add(NewEvent(QStringLiteral("due"), "10", "0", "0"));
    EXPECT_EQ(List.GetItem(0)->NextTime, -1);
    TickAt(Moment(2026, 12, 16, 10, 0, 1));
    TickAt(Moment(2026, 12, 17, 10, 0, 1));
    EXPECT_EQ(Client.Executed, (QStringList{"due", "due"}));

    // Once its patterns are set, its own Changed gives it its place.
    TEventListItem* late = List.GetItem(0);
    late->Description = QStringLiteral("late");
    late->Month.SetText(QStringLiteral("1-12"));
    late->Day.SetText(QStringLiteral("20"));
    late->Weekday.SetText(QStringLiteral("1-7"));
    late->Hour.SetText(QStringLiteral("23"));
    late->Minute.SetText(QStringLiteral("0"));
    late->Second.SetText(QStringLiteral("0"));
    late->Changed();
    EXPECT_EQ(Descriptions(), (QStringList{"due", "late"}));
}

TEST_F(EventListTest, ARaisingClientIsLoggedAndTheOthersStillRun)
{
    QStringList logged;
    const TErrorLog previous = SetErrorLog([&](const QString& message) { logged << message; });
    TRecordingClient failing;
    failing.OnExecute = [](TEventListItem*) { throw EBrondalo(QStringLiteral("script failed")); };
    List.Clients.Delete(List.Clients.IndexOf(&Client));
    List.Clients.Add(&failing);
    List.Clients.Add(&Client);
    List.Add(NewEvent(QStringLiteral("A"), "10", "0", "0"));
    Client.ChangedCount = 0;

    TickAt(Moment(2026, 12, 16, 10, 0, 0, 50));
    SetErrorLog(previous);
    EXPECT_EQ(logged, QStringList{"script failed"});
    EXPECT_EQ(failing.Executed, QStringList{"A"});
    EXPECT_EQ(Client.Executed, QStringList{"A"});
    EXPECT_EQ(Client.ChangedCount, 1);
    EXPECT_EQ(List.GetItem(0)->NextTime, Moment(2026, 12, 17, 10, 0, 0, 50));
    TickAt(Moment(2026, 12, 16, 10, 0, 0, 150));
    EXPECT_EQ(Client.Executed.size(), 1);
}

TEST_F(EventListTest, ATickDuringARunDoesNothingAndARemovedEventIsLeftAlone)
{
    List.Add(NewEvent(QStringLiteral("A"), "10", "0", "0"));
    List.Add(NewEvent(QStringLiteral("B"), "10", "0", "1"));
    TRecordingClient second;
    List.Clients.Add(&second);
    Client.OnExecute = [&](TEventListItem* item) {
        Tick();  // as a modal loop would
        if (item->Description == u"A")
            List.Delete(0);
    };
    TickAt(Moment(2026, 12, 16, 10, 0, 5));
    EXPECT_EQ(Client.Executed, (QStringList{"A", "B"}));
    EXPECT_EQ(second.Executed, QStringList{"B"});
    EXPECT_EQ(Descriptions(), QStringList{"B"});
    EXPECT_EQ(List.GetItem(0)->NextTime, Moment(2026, 12, 17, 10, 0, 1));
}

TEST_F(EventListTest, The0230EventRunsOnceWhenTheClockSpringsForward)
{
    Clock.SetNow(Moment(2026, 3, 29, 1, 59, 59, 900));
    List.Add(NewEvent(QStringLiteral("A"), "2", "30", "0"));
    Tick();
    TickAt(Moment(2026, 3, 29, 3, 0, 0, 0));
    TickAt(Moment(2026, 3, 29, 3, 0, 0, 100));
    TickAt(Moment(2026, 3, 29, 3, 30, 0, 100));
    EXPECT_EQ(Client.Executed, QStringList{"A"});
    EXPECT_EQ(List.GetItem(0)->NextTime, Moment(2026, 3, 30, 2, 30));
}

TEST_F(EventListTest, TheRepeatedHourRunsItsEventsAgainWhenTheClockFallsBack)
{
    Clock.SetNow(Moment(2026, 10, 25, 1, 59, 59));
    List.Add(NewEvent(QStringLiteral("half past two"), "2", "30", "0"));
    List.Add(NewEvent(QStringLiteral("every minute"), "0-23", "0-59", "0"));
    const auto runs = [&](const char* description) { return Client.Executed.count(QString::fromUtf8(description)); };
    const auto tickThroughTheHour = [&] {
        for (int minute = 0; minute < 60; ++minute)
            TickAt(Moment(2026, 10, 25, 2, minute, 0, 50));
        TickAt(Moment(2026, 10, 25, 2, 59, 59, 900));
    };

    tickThroughTheHour();  // summer time
    EXPECT_EQ(runs("half past two"), 1);
    EXPECT_EQ(runs("every minute"), 60);

    // The same wall-clock hour again in winter time; the check at the
    // switch itself computes every next time from 02:00:00.0.
    TickAt(Moment(2026, 10, 25, 2, 0, 0, 0));
    tickThroughTheHour();
    EXPECT_EQ(runs("half past two"), 2);
    EXPECT_EQ(runs("every minute"), 60 + 59);
}

TEST_F(EventListTest, AClockSetBackBySecondsRerunsNothing)
{
    List.Add(NewEvent(QStringLiteral("A"), "10", "0", "0"));
    TickAt(Moment(2026, 12, 16, 10, 0, 0, 50));
    TickAt(Moment(2026, 12, 16, 9, 59, 58, 50));
    TickAt(Moment(2026, 12, 16, 10, 0, 0, 100));
    EXPECT_EQ(Client.Executed, QStringList{"A"});
}

TEST_F(EventListTest, ReadsOnlyEventChildren)
{
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QStringLiteral(
        "<EventList><Event><Description>one</Description></Event><Foo/>"
        "<event><Description>lower</Description></event><Event><Description>two</Description></Event></EventList>")));
    List.LoadFromXML(document.documentElement());
    EXPECT_EQ(Descriptions(), (QStringList{"one", "two"}));
    EXPECT_EQ(List.GetItem(0)->Owner, &List);
}

TEST_F(EventListTest, AnEmptyElementClearsAndNotifiesTwice)
{
    List.Add(NewEvent(QStringLiteral("A"), "10", "0", "0"));
    Client.ChangedCount = 0;
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QStringLiteral("<EventList/>")));
    List.LoadFromXML(document.documentElement());
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(Client.ChangedCount, 2);
}

TEST_F(EventListTest, ABadPatternLeavesTheListAsItWas)
{
    List.Add(NewEvent(QStringLiteral("A"), "10", "0", "0"));
    List.Add(NewEvent(QStringLiteral("B"), "11", "0", "0"));
    Client.ChangedCount = 0;
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QStringLiteral(
        "<EventList><Event><Description>1</Description></Event><Event><Description>2</Description></Event>"
        "<Event><Description>3</Description><Hour>1-3, x</Hour></Event>"
        "<Event><Description>4</Description></Event></EventList>")));
    EXPECT_THROW(List.LoadFromXML(document.documentElement()), EBrondalo);
    EXPECT_EQ(Descriptions(), (QStringList{"A", "B"}));
    EXPECT_EQ(Client.ChangedCount, 0);
    TickAt(Moment(2026, 12, 16, 10, 0, 1));
    EXPECT_EQ(Client.Executed, QStringList{"A"});
}

TEST_F(EventListTest, AListOutOfTheXmlBoundsLeavesTheListAsItWas)
{
    QDomDocument large = UncheckedDocument(QStringLiteral("<EventList><Event><Foo/></Event></EventList>"));
    large.documentElement().firstChildElement().firstChildElement().appendChild(
        large.createTextNode(QString(MaxXmlSize, u'a')));
    const struct {
        const char* Name;
        QDomDocument Document;
        const char* Outcome;
    } cases[] = {
        {"64 levels", UncheckedDocument("<EventList><Event>" + NestedXml(62) + "</Event></EventList>"), nullptr},
        {"65 levels", UncheckedDocument("<EventList><Event>" + NestedXml(63) + "</Event></EventList>"),
         "The XML is nested deeper than 64 levels."},
        {"larger than the bound", large, "The XML is larger than 16 MB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        List.Clear();
        List.Add(NewEvent(QStringLiteral("A"), "10", "0", "0"));
        Client.ChangedCount = 0;
        if (!c.Outcome) {
            List.LoadFromXML(c.Document.documentElement());
            EXPECT_EQ(Descriptions(), QStringList{QString()});
            continue;
        }
        try {
            List.LoadFromXML(c.Document.documentElement());
            ADD_FAILURE() << "read";
        } catch (const EBrondalo& error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8(c.Outcome));
        }
        EXPECT_EQ(Descriptions(), QStringList{"A"});
        EXPECT_EQ(Client.ChangedCount, 0);
    }
}

TEST_F(EventListTest, WritesAndReadsBackItsEvents)
{
    List.Add(NewEvent(QStringLiteral("late"), "20", "15", "0", "1, 3-5"));
    List.Add(NewEvent(QStringLiteral("early"), "10", "0", "0"));
    List.GetItem(0)->Script = {QStringLiteral("AutomationNext;")};
    List.GetItem(1)->Script = {QStringLiteral("begin"), QStringLiteral("AutomationStop;"), QStringLiteral("end.")};

    QDomDocument document;
    document.appendChild(List.SaveToXML(document));
    EXPECT_EQ(document.documentElement().tagName(), QStringLiteral("EventList"));
    QDomDocument reread;
    ASSERT_TRUE(reread.setContent(document.toString()));
    TManualTimerFactory timers;
    TEventList read(timers, Clock);
    read.LoadFromXML(reread.documentElement());

    ASSERT_EQ(read.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TEventListItem* a = List.GetItem(i);
        const TEventListItem* b = read.GetItem(i);
        EXPECT_EQ(b->Description, a->Description);
        EXPECT_EQ(b->Script, a->Script);
        EXPECT_EQ(b->Day.Values, a->Day.Values);
        EXPECT_EQ(b->Hour.Values, a->Hour.Values);
        EXPECT_EQ(b->Minute.Values, a->Minute.Values);
        EXPECT_EQ(b->NextTime, a->NextTime);
    }
}

TEST_F(EventListTest, ReplacingAnEventFreesTheOldOneAndIndexesAreChecked)
{
    List.Add(NewEvent(QStringLiteral("A"), "10", "0", "0"));
    List.SetItem(0, NewEvent(QStringLiteral("B"), "11", "0", "0"));
    EXPECT_EQ(Descriptions(), QStringList{"B"});
    EXPECT_EQ(List.GetItem(0)->Owner, &List);
    EXPECT_THROW(List.GetItem(1), EBrondalo);
    EXPECT_THROW(List.Delete(-1), EBrondalo);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
}

}  // namespace
