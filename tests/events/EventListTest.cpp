/*
 * Drives TEventList, which owns events kept in order of NextTime and runs the due ones through its
 * clients, by a hand-triggered timer and clock. Each firing of the list's single timer is one
 * check: every due event goes to each IEventListClient, gets its next time from the check's
 * moment, and the clients are told of the change. The tests cover plain runs, an inactive list,
 * clients that throw, re-enter or change the list mid-run, clock jumps both ways, real time zones
 * through TZoneClock and faketime, a time ceiling per check measured with TBusyClient, and XML
 * loading and saving.
 */
#include "events/EventList.h"
#include "model/XmlBounds.h"
#include "platform/core/Errors.h"
#include "support/ManualClock.h"
#include "support/ManualTimer.h"
#include "support/NestedXml.h"

#include <QDateTime>
#include <QDomDocument>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>

namespace {

// As in the item tests: UTC fields to a day count, so the machine's time zone never moves it.
double Moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0)
{
    return DateTimeToDays(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::UTC));
}

// Opens every month, day and weekday, leaving the time-of-day patterns to the caller.
void SetAllDays(TEventListItem& event)
{
    event.Month.SetText(QStringLiteral("1-12"));
    event.Day.SetText(QStringLiteral("1-31"));
    event.Weekday.SetText(QStringLiteral("1-7"));
}

// Records what the list tells it; OnExecute runs inside ExecuteEvent.
class TRecordingClient final : public IEventListClient {
public:
    // Counts EventListChanged calls; tests zero it after setting up so that only the calls under
    // test count.
    void EventListChanged(TEventList*) override { ++ChangedCount; }
    void ExecuteEvent(TEventList*, TEventListItem* item) override
    {
        Executed.push_back(item->Description);
        if (OnExecute)
            OnExecute(item);
    }

    int ChangedCount = 0;
    QStringList Executed;
    // Called inside ExecuteEvent after the run is recorded, so a test can act while the list is
    // mid-run.
    std::function<void(TEventListItem*)> OnExecute;
};

// Something in the client list that is no event-list client.
class TOtherInterface final : public IInterface {};

class EventListTest : public ::testing::Test {
protected:
    EventListTest()
    {
        // Every NewEvent computes from 09:59:59, one second before the 10:00:00 events most tests
        // use.
        Clock.SetNow(Moment(2026, 12, 16, 9, 59, 59));
        // Other goes in before Client, so every walk over Clients meets an entry that isn't an
        // IEventListClient before it reaches one.
        List.Clients.Add(&Other);
        List.Clients.Add(&Client);
    }

    // Builds an event due daily at hour:minute:second, on the days in day, with NextTime already
    // computed from the fixture's clock.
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
        // Fails the test and skips the trigger unless the list made exactly one timer.
        ASSERT_EQ(Timers.Timers().size(), 1u);
        Timers.Timers().front()->Trigger();
    }

    void TickAt(double moment)
    {
        Clock.SetNow(moment);
        Tick();
    }

    // Descriptions in list order, which is the order of NextTime.
    QStringList Descriptions() const
    {
        QStringList descriptions;
        for (int i = 0; i < List.Count(); ++i)
            descriptions << List.GetItem(i)->Description;
        return descriptions;
    }

    TManualClock Clock;
    TManualTimerFactory Timers;
    // Declared after Timers and Clock, which it takes by reference, so both are built first.
    TEventList List{Timers, Clock};
    TOtherInterface Other;
    TRecordingClient Client;
};

TEST_F(EventListTest, ChecksEvery100MillisecondsFromCreation)
{
    // The list makes its timer as it is built, enabled at 100 ms, and starts active; a check with
    // nothing due runs and notifies nothing.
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

    // Ten milliseconds early nothing runs; at 10:00:00.050 both 10:00 events are due. Their run
    // order isn't asserted, hence the sort.
    TickAt(Moment(2026, 12, 16, 9, 59, 59, 990));
    EXPECT_TRUE(Client.Executed.isEmpty());
    TickAt(Moment(2026, 12, 16, 10, 0, 0, 50));
    Client.Executed.sort();
    EXPECT_EQ(Client.Executed, (QStringList{"A", "B"}));
    // One EventListChanged per run.
    EXPECT_EQ(Client.ChangedCount, 2);
    // Rescheduled from the check's moment, A and B keep its .050 and move to the next day, behind
    // C at 11:00 today.
    EXPECT_EQ(Descriptions(), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(List.GetItem(1)->NextTime, Moment(2026, 12, 17, 10, 0, 0, 50));
    TickAt(Moment(2026, 12, 16, 10, 0, 0, 150));
    EXPECT_EQ(Client.Executed.size(), 2);
}

TEST_F(EventListTest, AnInactiveListConsumesDueEventsWithoutRunningThem)
{
    List.Add(NewEvent(QStringLiteral("A"), "10", "0-59", "0"));
    List.Active = false;
    // Inactive, the list still takes the due event and gives it its next time from the check,
    // 10:01:00.050, but no client runs it.
    TickAt(Moment(2026, 12, 16, 10, 0, 0, 50));
    EXPECT_TRUE(Client.Executed.isEmpty());
    EXPECT_EQ(List.GetItem(0)->NextTime, Moment(2026, 12, 16, 10, 1, 0, 50));
    List.Active = true;
    // Back to active, the 10:00 run already taken stays taken; only the 10:01 one runs.
    TickAt(Moment(2026, 12, 16, 10, 0, 5));
    EXPECT_TRUE(Client.Executed.isEmpty());
    TickAt(Moment(2026, 12, 16, 10, 1, 0, 50));
    EXPECT_EQ(Client.Executed, QStringList{"A"});
}

TEST_F(EventListTest, AnEventWithoutNextTimeNeverRuns)
{
    List.Add(std::make_unique<TEventListItem>(Clock));
    List.Add(NewEvent(QStringLiteral("due"), "10", "0", "0"));
    // NextTime -1 sorts first and is never taken as due, whatever the clock shows.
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
    // Changed tells the owner, the list, which moves the event to its place: 23:00 on the 20th
    // comes after due's next run at 10:00 on the 18th.
    late->Changed();
    EXPECT_EQ(Descriptions(), (QStringList{"due", "late"}));
}

TEST_F(EventListTest, ARaisingClientIsLoggedAndTheOthersStillRun)
{
    QStringList logged;
    // SetErrorLog swaps in a logger and returns the one before, restored after the tick so later
    // tests log as usual.
    const TErrorLog previous = SetErrorLog([&](const QString& message) { logged << message; });
    TRecordingClient failing;
    failing.OnExecute = [](TEventListItem*) { throw EBrondalo(QStringLiteral("script failed")); };
    // Client moves behind failing, so it runs only if the list goes on past the throw.
    List.Clients.Delete(List.Clients.IndexOf(&Client));
    List.Clients.Add(&failing);
    List.Clients.Add(&Client);
    List.Add(NewEvent(QStringLiteral("A"), "10", "0", "0"));
    Client.ChangedCount = 0;

    TickAt(Moment(2026, 12, 16, 10, 0, 0, 50));
    SetErrorLog(previous);
    // The exception's message reaches the log, Client still runs A, the one notification is sent
    // and A gets its next time: a throw neither stops the check nor leaves A due.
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
        // A check started inside a run does nothing, as the single Executed entry per event shows.
        Tick();  // as a modal loop would
        if (item->Description == u"A")
            List.Delete(0);
    };
    TickAt(Moment(2026, 12, 16, 10, 0, 5));
    EXPECT_EQ(Client.Executed, (QStringList{"A", "B"}));
    EXPECT_EQ(second.Executed, QStringList{"B"});
    EXPECT_EQ(Descriptions(), QStringList{"B"});
    // B, rescheduled from the 10:00:05.000 check, has no fraction.
    EXPECT_EQ(List.GetItem(0)->NextTime, Moment(2026, 12, 17, 10, 0, 1));
}

TEST_F(EventListTest, The0230EventRunsOnceWhenTheClockSpringsForward)
{
    // The manual clock jumps straight from 01:59:59.900 to 03:00:00.000, as a wall clock springing
    // forward does, so 02:30:00 is never shown.
    Clock.SetNow(Moment(2026, 3, 29, 1, 59, 59, 900));
    List.Add(NewEvent(QStringLiteral("A"), "2", "30", "0"));
    Tick();
    TickAt(Moment(2026, 3, 29, 3, 0, 0, 0));
    TickAt(Moment(2026, 3, 29, 3, 0, 0, 100));
    TickAt(Moment(2026, 3, 29, 3, 30, 0, 100));
    // The skipped event runs once, at the first check after the gap, then moves to 02:30 the next
    // day instead of running again at 03:30.
    EXPECT_EQ(Client.Executed, QStringList{"A"});
    EXPECT_EQ(List.GetItem(0)->NextTime, Moment(2026, 3, 30, 2, 30));
}

TEST_F(EventListTest, TheRepeatedHourRunsItsEventsAgainWhenTheClockFallsBack)
{
    Clock.SetNow(Moment(2026, 10, 25, 1, 59, 59));
    List.Add(NewEvent(QStringLiteral("half past two"), "2", "30", "0"));
    List.Add(NewEvent(QStringLiteral("every minute"), "0-23", "0-59", "0"));
    const auto runs = [&](const char* description) { return Client.Executed.count(QString::fromUtf8(description)); };
    // Ticks 50 ms into each minute of the 02:00 hour, then once just before 03:00.
    const auto tickThroughTheHour = [&] {
        for (int minute = 0; minute < 60; ++minute)
            TickAt(Moment(2026, 10, 25, 2, minute, 0, 50));
        TickAt(Moment(2026, 10, 25, 2, 59, 59, 900));
    };

    tickThroughTheHour();  // summer time
    EXPECT_EQ(runs("half past two"), 1);
    EXPECT_EQ(runs("every minute"), 60);

    // The same wall-clock hour again in winter time; the check at the
    // switch itself computes every next time from 02:00:00.0 on, so the
    // event of 02:00:00 runs again at once.
    TickAt(Moment(2026, 10, 25, 2, 0, 0, 0));
    EXPECT_EQ(runs("every minute"), 61);
    tickThroughTheHour();
    EXPECT_EQ(runs("half past two"), 2);
    EXPECT_EQ(runs("every minute"), 60 + 60);
}

// The wall clock of a time zone, as a process there reads it, at a moment
// in UTC that the test moves.
class TZoneClock final : public IClock {
public:
    // A zone Qt doesn't know leaves FZone invalid; IsValid lets the test stop and name it.
    explicit TZoneClock(const char* zone) : FZone(QByteArray(zone)) {}

    double Now() const override
    {
        // The UTC instant shifted by the zone's offset and read back as UTC gives day fields equal
        // to the zone's wall clock.
        return DateTimeToDays(QDateTime::fromMSecsSinceEpoch(FUtc + FOffset * qint64(1000), Qt::UTC));
    }
    // Monotonic ticks follow UTC alone, 10,000 per millisecond, so they never step back when the
    // wall clock does.
    std::int64_t MonotonicTicks() const override { return FUtc * 10'000; }

    bool IsValid() const { return FZone.isValid(); }
    // The zone's offset is looked up again only past its next change: a
    // look-up costs far more than the event list's check.
    void SetUtc(qint64 milliseconds)
    {
        FUtc = milliseconds;
        // The cached offset holds from FOffsetFrom up to, not including, FOffsetUntil; both start
        // at 0, so the first call always looks it up.
        if (FUtc >= FOffsetFrom && FUtc < FOffsetUntil)
            return;
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(FUtc, Qt::UTC);
        FOffset = FZone.offsetFromUtc(utc);
        FOffsetFrom = FUtc;
        const QTimeZone::OffsetData next = FZone.nextTransition(utc);
        // With no later transition, the offset holds for good.
        FOffsetUntil = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    }

private:
    QTimeZone FZone;
    qint64 FUtc = 0;
    int FOffset = 0;  // seconds
    // UTC milliseconds from which FOffset is known to hold; FOffsetUntil is the zone's next
    // transition.
    qint64 FOffsetFrom = 0;
    qint64 FOffsetUntil = 0;
};

qint64 UtcMilliseconds(const char* isoText)
{
    // Milliseconds since the epoch; the tests write their texts with Z, so they read as UTC.
    return QDateTime::fromString(QString::fromUtf8(isoText), Qt::ISODate).toMSecsSinceEpoch();
}

TEST(EventListNight, EveryShownSecondRunsItsEventsAtEachChangeOfTheClock)
{
    // One event per entry: its time patterns and how many times it must run over the night.
    struct TExpected {
        const char* hour;
        const char* minute;
        const char* second;
        int runs;
    };
    const struct {
        const char* name;
        const char* zone;
        const char* start;  // UTC
        const char* end;
        std::vector<TExpected> events;
    } nights[] = {
        // 01:30 CEST to 03:30 CET: 02:00 to 03:00 is shown twice.
        {"Berlin in autumn", "Europe/Berlin", "2027-10-30T23:30:00Z", "2027-10-31T02:30:00Z",
         {{"2", "0", "0", 2}, {"2", "30", "0", 2}, {"2", "59", "59", 2}, {"3", "0", "0", 1}, {"0-23", "0-59", "0", 180}}},
        // 00:30 EDT to 02:30 EST: 01:00 to 02:00 is shown twice.
        {"New York in autumn", "America/New_York", "2027-11-07T04:30:00Z", "2027-11-07T07:30:00Z",
         {{"1", "0", "0", 2}, {"1", "30", "0", 2}, {"2", "0", "0", 1}, {"0-23", "0-59", "0", 180}}},
        // 00:00 +11:00 to 02:30 +10:30: 01:30 to 02:00 is shown twice.
        {"Lord Howe in autumn", "Australia/Lord_Howe", "2027-04-03T13:00:00Z", "2027-04-03T16:00:00Z",
         {{"1", "30", "0", 2}, {"1", "45", "0", 2}, {"1", "29", "0", 1}, {"2", "0", "0", 1}, {"0-23", "0-59", "0", 180}}},
        // 01:30 CET to 03:30 CEST: 02:00 to 03:00 is never shown, and what
        // falls in it runs once at 03:00.
        {"Berlin in spring", "Europe/Berlin", "2027-03-28T00:30:00Z", "2027-03-28T01:30:00Z",
         {{"2", "30", "0", 1}, {"3", "0", "0", 1}, {"0-23", "0-59", "0", 60}}},
    };
    for (const auto& night : nights) {
        SCOPED_TRACE(night.name);
        TZoneClock clock(night.zone);
        ASSERT_TRUE(clock.IsValid()) << "no time zone " << night.zone;
        const qint64 start = UtcMilliseconds(night.start);
        // The clock is set to the start before the list and events are built, since both read it
        // from the outset.
        clock.SetUtc(start);
        TManualTimerFactory timers;
        TEventList list(timers, clock);
        TRecordingClient client;
        list.Clients.Add(&client);
        for (std::size_t i = 0; i < night.events.size(); ++i) {
            auto event = std::make_unique<TEventListItem>(clock);
            event->Description = QString::number(i);
            SetAllDays(*event);
            event->Hour.SetText(QString::fromUtf8(night.events[i].hour));
            event->Minute.SetText(QString::fromUtf8(night.events[i].minute));
            event->Second.SetText(QString::fromUtf8(night.events[i].second));
            // Computes NextTime from the zone's wall clock at the start, before the list takes the
            // event.
            event->Changed();
            list.Add(std::move(event));
        }

        // One check per 100 ms of UTC, the list's own interval, up to and including the end; the
        // zone clock turns each into its wall time.
        for (qint64 utc = start + 100; utc <= UtcMilliseconds(night.end); utc += 100) {
            clock.SetUtc(utc);
            timers.Timers().front()->Trigger();
        }
        for (std::size_t i = 0; i < night.events.size(); ++i) {
            const TExpected& event = night.events[i];
            // Over three UTC hours an every-minute event sees 180 wall minutes, the repeated ones
            // included; a moment inside the repeated span runs twice, one outside it once, and in
            // spring the event in the skipped hour runs once.
            EXPECT_EQ(client.Executed.count(QString::number(i)), event.runs)
                << event.hour << ":" << event.minute << ":" << event.second;
        }
    }
}

// The program's own timer and system clock in a process whose clock
// faketime starts at 02:59:57 summer time on the night the clocks go back.
TEST(EventListRealClock, TheFirstRepeatedSecondRunsAgain)
{
    // 02:59:57 local summer time, three seconds before the clocks go back, until 1.5 s into the
    // repeated 02:00.
    const qint64 start = UtcMilliseconds("2027-10-31T00:59:57Z");
    const qint64 until = UtcMilliseconds("2027-10-31T01:00:01.500Z");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // TZ picks the zone of the child's system clock; with FAKETIME_FMT %s, faketime reads the
    // start given after @ as seconds since the epoch.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    environment.insert(QStringLiteral("FAKETIME_FMT"), QStringLiteral("%s"));
    // faketime's library is preloaded before the sanitizer's run-time, which
    // the sanitizer refuses unless told.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    QProcess run;
    run.setProcessEnvironment(environment);
    // After the program: the end in UTC milliseconds, then name, hour, minute and second for each
    // of two events; the expected output shows each run as its name and local time with offset.
    run.start(QStringLiteral("faketime"),
              {QStringLiteral("-f"), QStringLiteral("@%1").arg(start / 1000), QStringLiteral(BRONDALO_EVENT_CLOCK_RUN),
               QString::number(until), QStringLiteral("last-summer-second"), QStringLiteral("2"), QStringLiteral("59"),
               QStringLiteral("59"), QStringLiteral("first-repeated-second"), QStringLiteral("2"), QStringLiteral("0"),
               QStringLiteral("0")});
    ASSERT_TRUE(run.waitForStarted()) << "faketime did not start (scripts/setup installs it)";
    ASSERT_TRUE(run.waitForFinished(60'000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    // The 02:59:59 summer event runs, then at the fall back the 02:00:00 event runs at once, in
    // winter time.
    EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"last-summer-second 2027-10-31T02:59:59+02:00", "first-repeated-second 2027-10-31T02:00:00+01:00"}));
}

TEST_F(EventListTest, AClockSetBackBySecondsRerunsNothing)
{
    List.Add(NewEvent(QStringLiteral("A"), "10", "0", "0"));
    TickAt(Moment(2026, 12, 16, 10, 0, 0, 50));
    // A's next run is tomorrow; two seconds back and forward again over 10:00:00 runs nothing,
    // unlike the hour-long fall back above.
    TickAt(Moment(2026, 12, 16, 9, 59, 58, 50));
    TickAt(Moment(2026, 12, 16, 10, 0, 0, 100));
    EXPECT_EQ(Client.Executed, QStringList{"A"});
}

bool InOrder(const TEventList& list)
{
    // True when NextTime never decreases along the list.
    for (int i = 1; i < list.Count(); ++i)
        if (list.GetItem(i - 1)->NextTime > list.GetItem(i)->NextTime)
            return false;
    return true;
}

TEST_F(EventListTest, ABurstOfDueEventsRunsEachOnceEarliestFirstAndEndsInOrder)
{
    // Due at 600 different moments of the hour before the tick, added in no
    // order, with events still to come and events without a next time.
    Clock.SetNow(Moment(2026, 12, 16, 8, 59, 59));
    for (int i = 0; i < 600; ++i) {
        // 7 and 600 share no factor, so i * 7 % 600 visits each number from 0 to 599 once, in
        // scrambled order.
        const int spread = i * 7 % 600;
        // Spread k is due at 09:(k / 10):(k % 10 * 6), later as k grows: 123 gives 09:12:18.
        List.Add(NewEvent(QStringLiteral("due %1").arg(spread), "9", QByteArray::number(spread / 10).constData(),
                          QByteArray::number(spread % 10 * 6).constData()));
        // Every sixth i adds an 11:xx event, 100 in all; every twelfth adds one without next time,
        // 50 in all.
        if (i % 6 == 0)
            List.Add(NewEvent(QStringLiteral("later"), "11", QByteArray::number(i / 10).constData(), "0"));
        if (i % 12 == 0)
            List.Add(std::make_unique<TEventListItem>(Clock));
    }
    Client.ChangedCount = 0;

    TickAt(Moment(2026, 12, 16, 10, 0, 0, 500));
    QStringList expected;
    for (int i = 0; i < 600; ++i)
        expected << QStringLiteral("due %1").arg(i);
    // Run strictly in due order, whatever the order of adding.
    EXPECT_EQ(Client.Executed, expected);
    EXPECT_EQ(Client.ChangedCount, 600);
    EXPECT_TRUE(InOrder(List));
    // The new order: the 50 events without next time at 0 to 49, the 100 still to come today at 50
    // to 149, then the 600 run ones from 150, each on the next day with the check's .500.
    EXPECT_EQ(List.GetItem(49)->NextTime, -1);
    EXPECT_EQ(List.GetItem(50)->Description, QStringLiteral("later"));
    EXPECT_EQ(List.GetItem(150)->Description, QStringLiteral("due 0"));
    EXPECT_EQ(List.GetItem(150)->NextTime, Moment(2026, 12, 17, 9, 0, 0, 500));

    TickAt(Moment(2026, 12, 16, 10, 0, 0, 600));
    EXPECT_EQ(Client.Executed.size(), 600);
}

int IndexOf(const TEventList& list, const QString& description)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetItem(i)->Description == description)
            return i;
    // -1 when no event has this description.
    return -1;
}

TEST_F(EventListTest, WhatAClientDoesDuringABurstTakesEffectAtOnce)
{
    const struct {
        const char* name;
        // Runs when e1 runs.
        std::function<void(TEventList&, TEventListItem* running)> act;
        QStringList executed;
    } cases[] = {
        {"reads the list, which is in order",
         [](TEventList& list, TEventListItem*) {
             // During e1's run the list is already in order, with e0, rescheduled to tomorrow, at
             // its end.
             EXPECT_TRUE(InOrder(list));
             EXPECT_EQ(list.GetItem(list.Count() - 1)->Description, QStringLiteral("e0"));
         },
         {"e0", "e1", "e2", "e3", "e4"}},
        {"deletes itself",
         [](TEventList& list, TEventListItem* running) { list.Delete(IndexOf(list, running->Description)); },
         {"e0", "e1", "e2", "e3", "e4"}},
        {"deletes an event before its turn",
         [](TEventList& list, TEventListItem*) { list.Delete(IndexOf(list, QStringLiteral("e3"))); },
         {"e0", "e1", "e2", "e4"}},
        {"gives an event a later time before its turn",
         [](TEventList& list, TEventListItem*) {
             TEventListItem* event = list.GetItem(IndexOf(list, QStringLiteral("e3")));
             event->Second.SetText(QStringLiteral("30"));
             event->Changed();
         },
         {"e0", "e1", "e2", "e4"}},
        {"adds an event that is already due",
         [this](TEventList& list, TEventListItem*) {
             // Forced overdue at 10:00:00; added mid-check, it still runs in this check, though
             // after the events already due.
             auto event = NewEvent(QStringLiteral("overdue"), "10", "0", "0");
             event->NextTime = Moment(2026, 12, 16, 10, 0, 0);
             list.Add(std::move(event));
         },
         {"e0", "e1", "e2", "e3", "e4", "overdue"}},
        {"clears the list", [](TEventList& list, TEventListItem*) { list.Clear(); }, {"e0", "e1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TManualTimerFactory timers;
        TEventList list(timers, Clock);
        TRecordingClient client;
        list.Clients.Add(&client);
        Clock.SetNow(Moment(2026, 12, 16, 9, 59, 59));
        for (const char* second : {"1", "2", "3", "4", "5"})
            list.Add(NewEvent(QStringLiteral("e%1").arg(list.Count()), "10", "0", second));
        list.Add(NewEvent(QStringLiteral("later"), "10", "0", "20"));
        client.OnExecute = [&](TEventListItem* item) {
            if (item->Description == u"e1")
                c.act(list, item);
        };

        Clock.SetNow(Moment(2026, 12, 16, 10, 0, 10));
        timers.Timers().front()->Trigger();
        EXPECT_EQ(client.Executed, c.executed);
        // In every case each remaining event's next time lies after now, so nothing is left due.
        EXPECT_TRUE(InOrder(list));
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_GT(list.GetItem(i)->NextTime, Clock.Now()) << list.GetItem(i)->Description.toStdString();
    }
}

// A client whose runs take time: each moves the clock's monotonic count on
// by the milliseconds its event costs, and the check it ran in is noted.
class TBusyClient final : public IEventListClient {
public:
    TBusyClient(TManualClock& clock, std::function<int(const TEventListItem&)> cost)
        : FClock(clock), FCost(std::move(cost))
    {
    }

    void EventListChanged(TEventList*) override {}
    void ExecuteEvent(TEventList*, TEventListItem* item) override
    {
        Executed << item->Description;
        Checks << Check;
        // The ceiling tests show the list measures a check's time by these ticks, 10,000 per
        // millisecond.
        FClock.SetMonotonicTicks(FClock.MonotonicTicks() + FCost(*item) * 10'000);
    }

    // Runs a check at moment, a tick of the timer; the milliseconds it held.
    std::int64_t Tick(TManualTimerFactory& timers, double moment)
    {
        // Counted before the trigger, so each run records the check it belongs to.
        ++Check;
        FClock.SetNow(moment);
        const std::int64_t start = FClock.MonotonicTicks();
        timers.Timers().front()->Trigger();
        return (FClock.MonotonicTicks() - start) / 10'000;
    }

    QStringList Executed;
    QList<int> Checks;  // the check of each run, counted from 1
    int Check = 0;

private:
    TManualClock& FClock;
    std::function<int(const TEventListItem&)> FCost;
};

TEST_F(EventListTest, ACheckStopsAtItsCeilingAndTheNextTickGoesOnWhereItStopped)
{
    // Daily events due at ten moments of the minute before the first check,
    // and one due between the checks.
    Clock.SetNow(Moment(2026, 12, 16, 9, 58, 59));
    for (int i = 0; i < 10; ++i)
        List.Add(NewEvent(QStringLiteral("e%1").arg(i), "9", "59", QByteArray::number(i * 5).constData()));
    List.Add(NewEvent(QStringLiteral("between"), "10", "0", "0"));
    // A check can pass 100 ms only by its last run: at 30 ms each, three runs (90 ms) leave room,
    // the fourth reaches 120 and the check stops.
    List.CheckMilliseconds = 100;
    TBusyClient busy(Clock, [](const TEventListItem&) { return 30; });
    // busy comes after the fixture's Client, whose runs take no monotonic time.
    List.Clients.Add(&busy);

    const double first = Moment(2026, 12, 16, 9, 59, 59, 950);
    EXPECT_EQ(busy.Tick(Timers, first), 120);
    EXPECT_EQ(busy.Executed, (QStringList{"e0", "e1", "e2", "e3"}));
    // The second check only goes on with the backlog, e4 to e7, another 120 ms.
    EXPECT_EQ(busy.Tick(Timers, Moment(2026, 12, 16, 10, 0, 0, 50)), 120);
    // The third finishes e8 and e9, then finds between due: 90 ms.
    EXPECT_EQ(busy.Tick(Timers, Moment(2026, 12, 16, 10, 0, 0, 150)), 90);
    EXPECT_EQ(busy.Tick(Timers, Moment(2026, 12, 16, 10, 0, 0, 250)), 0);
    EXPECT_EQ(busy.Executed, (QStringList{"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9", "between"}));
    EXPECT_EQ(busy.Checks, (QList<int>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(Client.Executed, busy.Executed);

    // Each with the next time the first check would have given it; the one
    // due between the checks from the check that found it due.
    EXPECT_TRUE(InOrder(List));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(List.GetItem(i)->NextTime, Moment(2026, 12, 17, 9, 59, i * 5, 950)) << i;
    // Found due only by the third check, at 10:00:00.150, between keeps that fraction.
    EXPECT_EQ(List.GetItem(10)->NextTime, Moment(2026, 12, 17, 10, 0, 0, 150));
}

TEST_F(EventListTest, WhatBecomesOfTheEventsWaitingForTheNextCheck)
{
    const struct {
        const char* name;
        // Runs between the first check and the second, with e3 to e5
        // waiting.
        std::function<void(TEventList&)> act;
        QStringList executed;
    } cases[] = {
        {"nothing", [](TEventList&) {}, {"e0", "e1", "e2", "e3", "e4", "e5"}},
        {"one is deleted", [](TEventList& list) { list.Delete(IndexOf(list, QStringLiteral("e4"))); },
         {"e0", "e1", "e2", "e3", "e5"}},
        {"one is given a later time",
         [](TEventList& list) {
             TEventListItem* event = list.GetItem(IndexOf(list, QStringLiteral("e4")));
             event->Second.SetText(QStringLiteral("30"));
             event->Changed();
         },
         {"e0", "e1", "e2", "e3", "e5", "e4"}},
        {"the list is cleared", [](TEventList& list) { list.Clear(); }, {"e0", "e1", "e2"}},
        {"the list is made inactive", [](TEventList& list) { list.Active = false; }, {"e0", "e1", "e2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TManualTimerFactory timers;
        TEventList list(timers, Clock);
        Clock.SetNow(Moment(2026, 12, 16, 9, 59, 59));
        for (const char* second : {"1", "2", "3", "4", "5", "6"})
            list.Add(NewEvent(QStringLiteral("e%1").arg(list.Count()), "10", "0", second));
        // 25 ms ceiling at 10 ms a run: e0 to e2 fill the first check (30 ms), and e3 to e5 wait.
        list.CheckMilliseconds = 25;
        TBusyClient busy(Clock, [](const TEventListItem&) { return 10; });
        list.Clients.Add(&busy);

        busy.Tick(timers, Moment(2026, 12, 16, 10, 0, 10));
        ASSERT_EQ(busy.Executed, (QStringList{"e0", "e1", "e2"}));
        c.act(list);
        // One check a second up to 10:00:40, past the 10:00:30 a rescheduled e4 needs.
        for (int i = 1; i <= 30; ++i)
            busy.Tick(timers, Moment(2026, 12, 16, 10, 0, 10 + i));
        // Waiting events stay subject to the list: a deleted one doesn't run, one given a later
        // time runs then, after e5, and a cleared or inactive list runs none of them.
        EXPECT_EQ(busy.Executed, c.executed);
        EXPECT_TRUE(InOrder(list));
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_GT(list.GetItem(i)->NextTime, Clock.Now()) << list.GetItem(i)->Description.toStdString();
    }
}

// The same events, each taking its time, on a list with a ceiling and on
// one without: the clients see the same runs in the same order, the events
// get the same next times, and no check of the first holds longer than its
// ceiling and the run in progress.
TEST(EventListCeiling, TheClientsSeeTheSameRunsAsWithoutACeiling)
{
    constexpr int Ceiling = 50;
    constexpr int MostCostly = 20;
    const double start = Moment(2026, 12, 16, 8, 59, 59);
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("EventList"));
    {
        TManualClock clock;
        clock.SetNow(start);
        // Each event is built on a throwaway clock only to be saved; both lists read the same
        // element, so they start alike.
        const auto add = [&](const QString& description, const QString& hour, const QString& minute,
                             const QString& second) {
            TEventListItem event(clock);
            event.Description = description;
            SetAllDays(event);
            event.Hour.SetText(hour);
            event.Minute.SetText(minute);
            event.Second.SetText(second);
            element.appendChild(event.SaveToXML(document));
        };
        // Daily events due during the hour before the first check, in no
        // order; some due in the seconds the backlog takes; one every minute;
        // and one without a next time.
        for (int i = 0; i < 200; ++i)
            add(QStringLiteral("due %1").arg(i), QStringLiteral("9"), QString::number(i * 37 % 60),
                QString::number(i * 11 % 60));
        // Due at 10:00:01 to 10:00:10, while the backlog still runs.
        for (int i = 1; i <= 10; ++i)
            add(QStringLiteral("soon %1").arg(i), QStringLiteral("10"), QStringLiteral("0"), QString::number(i));
        add(QStringLiteral("every minute"), QStringLiteral("0-23"), QStringLiteral("0-59"), QStringLiteral("30"));
        // An empty second pattern leaves it without next time.
        add(QStringLiteral("never"), QStringLiteral("0-23"), QStringLiteral("0-59"), QString());
    }
    // 1 to MostCostly ms, fixed per description, so both runs pay the same for the same event.
    const auto cost = [](const TEventListItem& event) { return int(qHash(event.Description) % MostCostly) + 1; };

    struct TRun {
        TManualClock Clock;
        TManualTimerFactory Timers;
        // Declared after Clock and Timers, which it takes by reference, so both are built first.
        TEventList List{Timers, Clock};
        std::unique_ptr<TBusyClient> Client;
        std::int64_t LongestHold = 0;
    };
    TRun unbounded;
    TRun bounded;
    for (TRun* run : {&unbounded, &bounded}) {
        run->Clock.SetNow(start);
        run->List.LoadFromXML(element);
        run->Client = std::make_unique<TBusyClient>(run->Clock, cost);
        run->List.Clients.Add(run->Client.get());
    }
    // A ceiling of INT_MAX never stops a check early.
    unbounded.List.CheckMilliseconds = std::numeric_limits<int>::max();
    bounded.List.CheckMilliseconds = Ceiling;
    const int ticks = 600;  // a minute
    for (int i = 0; i < ticks; ++i)
        for (TRun* run : {&unbounded, &bounded})
            run->LongestHold =
                std::max(run->LongestHold, run->Client->Tick(run->Timers, Moment(2026, 12, 16, 10, 0, 0, 50) + i / 864'000.0));

    // The every-minute event runs in the first check and at 10:00:30.
    EXPECT_EQ(bounded.Client->Executed, unbounded.Client->Executed);
    // 200 due events, 10 soon ones and the every-minute event twice: 212.
    EXPECT_EQ(bounded.Client->Executed.size(), 212);
    // Unbounded, the first check holds the whole backlog, over a second.
    EXPECT_GT(unbounded.LongestHold, 20 * Ceiling);
    // Bounded, a check stops once past 50 ms, so it overruns by at most one run.
    EXPECT_LE(bounded.LongestHold, Ceiling + MostCostly);
    // The event due at 10:00:01 ran at the eleventh check without the
    // ceiling, and some ticks late with it, after the events due before it.
    const auto checkOf = [](const TBusyClient& client, const char* description) {
        return client.Checks[client.Executed.indexOf(QString::fromUtf8(description))];
    };
    // Check 11 is the tick at 10:00:01.050.
    EXPECT_EQ(checkOf(*unbounded.Client, "soon 1"), 11);
    EXPECT_GT(checkOf(*bounded.Client, "soon 1"), 20);
    for (int i = 0; i < 200; ++i) {
        const QString description = QStringLiteral("due %1").arg(i);
        const TEventListItem* a = unbounded.List.GetItem(IndexOf(unbounded.List, description));
        const TEventListItem* b = bounded.List.GetItem(IndexOf(bounded.List, description));
        // A run the ceiling delays still gets the next time of the check that first found it due.
        EXPECT_EQ(b->NextTime, a->NextTime) << description.toStdString();
    }
}

// A client that writes its name into a shared log when the walk under test
// calls it, and runs Act at its first such call.
class TWalkClient final : public IEventListClient {
public:
    TWalkClient(QString name, bool logsExecute, QStringList& log)
        : Name(std::move(name)), FLogsExecute(logsExecute), FLog(log)
    {
    }

    void EventListChanged(TEventList*) override
    {
        // Only one kind of call is logged per case, so the log shows the walk under test alone.
        if (!FLogsExecute)
            Called();
    }
    void ExecuteEvent(TEventList*, TEventListItem*) override
    {
        if (FLogsExecute)
            Called();
    }

    const QString Name;
    std::function<void()> Act;

private:
    void Called()
    {
        FLog << Name;
        if (Act)
            std::exchange(Act, nullptr)();
    }

    const bool FLogsExecute;
    QStringList& FLog;
};

TEST_F(EventListTest, AWalkCallsEveryClientThatWasThereWhenItBeganAndStillIs)
{
    enum TWalk { Execute, Changed };
    // Clients A, B, C in that order, and D, which is only ever added.
    const struct {
        const char* name;
        int actor;   // 0 to 2 for A to C
        int target;  // the client removed; 3 adds D instead
        QStringList first;
        QStringList second;
    } cases[] = {
        {"A removes itself", 0, 0, {"A", "B", "C"}, {"B", "C"}},
        {"B removes itself", 1, 1, {"A", "B", "C"}, {"A", "C"}},
        {"C removes itself", 2, 2, {"A", "B", "C"}, {"A", "B"}},
        {"B removes A, called before it", 1, 0, {"A", "B", "C"}, {"B", "C"}},
        {"C removes A, called before it", 2, 0, {"A", "B", "C"}, {"B", "C"}},
        {"A removes B, the next", 0, 1, {"A", "C"}, {"A", "C"}},
        {"A removes C, called later", 0, 2, {"A", "B"}, {"A", "B"}},
        {"A adds D", 0, 3, {"A", "B", "C"}, {"A", "B", "C", "D"}},
        {"C adds D", 2, 3, {"A", "B", "C"}, {"A", "B", "C", "D"}},
    };
    for (const TWalk walk : {Execute, Changed}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(walk == Execute ? "ExecuteEvent: " : "EventListChanged: ") + c.name);
            Clock.SetNow(Moment(2026, 12, 16, 9, 59, 59));
            TManualTimerFactory timers;
            TEventList list(timers, Clock);
            list.Add(NewEvent(QStringLiteral("every second"), "0-23", "0-59", "0-59"));
            QStringList log;
            std::vector<std::unique_ptr<TWalkClient>> clients;
            for (const char* name : {"A", "B", "C", "D"})
                clients.push_back(std::make_unique<TWalkClient>(QString::fromUtf8(name), walk == Execute, log));
            for (int i = 0; i < 3; ++i)
                list.Clients.Add(clients[std::size_t(i)].get());
            TWalkClient* target = clients[std::size_t(c.target)].get();
            clients[std::size_t(c.actor)]->Act = [&list, target, adds = c.target == 3] {
                if (adds)
                    list.Clients.Add(target);
                else
                    list.Clients.Remove(target);
            };

            // An Execute walk is one tick at 10:00:second.050, when the every-second event is due;
            // a Changed walk calls list.Changed directly.
            const auto runWalk = [&](int second) {
                log.clear();
                if (walk == Execute) {
                    Clock.SetNow(Moment(2026, 12, 16, 10, 0, second, 50));
                    timers.Timers().front()->Trigger();
                } else {
                    list.Changed();
                }
                return log;
            };
            // A client removed before its turn is skipped in the walk that removes it; removing
            // one already called, or the caller itself, shows only in the next walk, as does one
            // added mid-walk.
            EXPECT_EQ(runWalk(0), c.first);
            EXPECT_EQ(runWalk(1), c.second);
        }
    }
}

TEST_F(EventListTest, ReadsOnlyEventChildren)
{
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QStringLiteral(
        "<EventList><Event><Description>one</Description></Event><Foo/>"
        "<event><Description>lower</Description></event><Event><Description>two</Description></Event></EventList>")));
    // Only children tagged exactly Event become events, in document order; Foo and the lower-case
    // event are skipped.
    List.LoadFromXML(document.documentElement());
    EXPECT_EQ(Descriptions(), (QStringList{"one", "two"}));
    // The list becomes each loaded event's owner.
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
    // Loading an empty element clears the old event, and the clients are told twice.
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
    // The third event's Hour is bad, so the load throws; events 1 and 2, read before it, are not
    // kept either.
    EXPECT_THROW(List.LoadFromXML(document.documentElement()), EBrondalo);
    EXPECT_EQ(Descriptions(), (QStringList{"A", "B"}));
    // The old list stays, nobody is told, and A still runs at 10:00.
    EXPECT_EQ(Client.ChangedCount, 0);
    TickAt(Moment(2026, 12, 16, 10, 0, 1));
    EXPECT_EQ(Client.Executed, QStringList{"A"});
}

TEST_F(EventListTest, AListOutOfTheXmlBoundsLeavesTheListAsItWas)
{
    QDomDocument large = UncheckedDocument(QStringLiteral("<EventList><Event><Foo/></Event></EventList>"));
    // A text of MaxXmlSize characters inside one Event puts the document over the size bound.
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
        // Within bounds, 64 levels load as one event with no description.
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
        // Out of bounds, the list keeps A and the clients hear nothing.
        EXPECT_EQ(Descriptions(), QStringList{"A"});
        EXPECT_EQ(Client.ChangedCount, 0);
    }
}

TEST_F(EventListTest, WritesAndReadsBackItsEvents)
{
    // Due on the 1st, 3rd, 4th or 5th at 20:15, so next month's 1st; early is due today at 10:00
    // and sorts first.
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

    // Index i pairs like with like because the read list comes back in the same order.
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
    // Out-of-range indexes throw EBrondalo.
    EXPECT_THROW(List.GetItem(1), EBrondalo);
    EXPECT_THROW(List.Delete(-1), EBrondalo);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
}

}  // namespace
