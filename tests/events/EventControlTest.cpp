/*
 * Checks how TEventControl runs event scripts against a playback controller and what it logs, each
 * message naming the event, line and column. A single script line is wrapped as a statement list,
 * while several lines must form a whole program. A run stops at a limit on steps, units of work,
 * size or milliseconds and keeps what it already did. Each run's playlist changes reach observers
 * as one batch. The control's event list follows the controller's automation, and its events are
 * saved to and loaded from XML. The fixtures pair a recording controller, a two-player rig, a long
 * playlist, and SQLite or MariaDB song databases with manual or ticking clocks.
 */
#include "events/EventControl.h"
#include "model/FilePlaylistItem.h"
#include "model/Playlist.h"
#include "platform/core/Errors.h"
#include "player/ControlSupport.h"
#include "player/PlaybackControl.h"
#include "support/AudioFiles.h"
#include "support/FakeDialogs.h"
#include "support/ManualClock.h"
#include "support/ManualTimer.h"
#include "support/SongDatabases.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDomDocument>
#include <QRegularExpression>
#include <QStringList>

#include <limits>
#include <memory>

namespace {

// The real controller, telling which automation commands reached it before
// it acts on them.
class TRecordingControl final : public TPlaybackControl {
public:
    // Each override records its command before calling the base, so Calls lists the commands in
    // the order they arrived, including one whose base call then fails.
    explicit TRecordingControl(IDialogs& dialogs) : TPlaybackControl(nullptr, dialogs) {}

    // Tests also call this directly to switch automation, so Calls can hold "AutomationOn" or
    // "AutomationOff" entries that no script sent; tests clear Calls after such calls.
    void SetAutomation(bool value) override
    {
        Calls.append(value ? QStringLiteral("AutomationOn") : QStringLiteral("AutomationOff"));
        TPlaybackControl::SetAutomation(value);
    }
    void AutomationPlay() override
    {
        Calls.append(QStringLiteral("AutomationPlay"));
        TPlaybackControl::AutomationPlay();
    }
    void AutomationStop() override
    {
        Calls.append(QStringLiteral("AutomationStop"));
        TPlaybackControl::AutomationStop();
    }
    void AutomationNext() override
    {
        Calls.append(QStringLiteral("AutomationNext"));
        TPlaybackControl::AutomationNext();
    }

    // Command names in arrival order, never cleared by the class itself; each test clears it
    // before the run it checks.
    QStringList Calls;
};

// The length of a playlist at each of its change notifications: what its
// observers get to see.
class TChangeCounter final : public IPlaylistClient {
public:
    // Stores the sender's count at every change notification, so a list of equal values shows that
    // no observer saw a half-done batch.
    void PlaylistChanged(TPlaylist* sender, const std::shared_ptr<IPlaylistItem>&, int) override
    {
        Counts.append(sender->GetCount());
    }
    // The other notifications are left empty because only change notifications are counted.
    void ItemInserted(TPlaylist*, int) override {}
    void BeforeDeleteItem(TPlaylist*, int, bool&) override {}
    void ItemsMoved(TPlaylist*, int, int) override {}
    QList<int> Counts;
};

class EventControlTest : public ::testing::Test {
protected:
    // Every test starts with one entry, /music/old.mp3, so three inserts give a count of 4 and one
    // loaded entry plus it gives 2.
    EventControlTest()
    {
        Control.SetPlaybackControl(Controller.get());
        Controller->Playlist().Add(CreateFileItem(QStringLiteral("/music/old.mp3"), false));
    }

    // Runs a script as the event "Hourly"; lines split at "\n", none for "".
    void Run(const QString& script)
    {
        TEventListItem event(Clock);
        event.Description = QStringLiteral("Hourly");
        // Splitting "" would give one empty line, so leaving Script empty is what makes the "no
        // lines" case see no text at all.
        if (!script.isEmpty()) event.Script = script.split(u'\n');
        // The event lives on the stack and is never added to the list; the list is passed only as
        // the event's owner for the run.
        Control.ExecuteEvent(&Control.EventList(), &event);
    }

    // Every entry is assumed to support IFilePlaylistItem, because the result of Supports is used
    // without a null check.
    QStringList FileNames() const
    {
        QStringList names;
        for (int i = 0; i < Controller->Playlist().GetCount(); ++i)
            names.append(Supports<IFilePlaylistItem>(Controller->Playlist().GetItem(i).get())->GetFileName());
        return names;
    }

    QStringList Logged;
    // Members are destroyed in reverse order, so LogScope and Logged outlive Control and
    // Controller, and anything logged while they are destroyed still lands in Logged.
    TErrorLogScope LogScope{[this](const QString& message) { Logged.append(message); }};
    TManualClock Clock;
    TManualTimerFactory Timers;
    TFakeDialogs Dialogs;
    // A unique_ptr, so a test can destroy the controller while Control still holds it.
    std::unique_ptr<TRecordingControl> Controller = std::make_unique<TRecordingControl>(Dialogs);
    // The Unix time that Control's fourth constructor argument returns; Plan dates database
    // playlists relative to it.
    qint64 UnixNow = 1800000000;
    // Declared last because it refers to Timers and Clock, which must already exist, and it is
    // destroyed before them.
    TEventControl Control{nullptr, Timers, Clock, [this] { return UnixNow; }};
};

struct TScriptCase {
    const char* name;
    const char* script;  // lines split at "\n"
    QStringList calls;
    // When not empty, it must be the prefix of the single message logged.
    const char* logged;  // empty: nothing logged
};

// Calls separate compile errors from run errors. "AutomationOn; Jingle; AutomationPlay" runs
// nothing, so an undeclared identifier is found before any statement runs. A failing InsertFile
// keeps the AutomationOn before it. Columns count from 1: in "AutomationOn; Jingle", 'J' is the
// 15th character.
const TScriptCase ScriptCases[] = {
    {"one line is a list of statements", "AutomationNext;", {"AutomationNext"}, ""},
    {"calls with and without brackets in any case", "automationon; AUTOMATIONPLAY(); AutomationStop",
     {"AutomationOn", "AutomationPlay", "AutomationStop"}, ""},
    {"a whole program",
     "program Evening;\nbegin\n  AutomationOff; // hand over\n  { nothing } AutomationOn;\nend.",
     {"AutomationOff", "AutomationOn"}, ""},
    {"two lines of calls are no program", "AutomationOn;\nAutomationPlay;", {},
     "Event \"Hourly\": Line 1, column 1: 'begin' expected but identifier 'AutomationOn' found"},
    {"a whole program on one line is wrapped all the same", "begin AutomationNext end.", {},
     "Event \"Hourly\": Line 1, column 25: 'end' expected but '.' found"},
    {"a looping script is stopped", "AutomationOn; while True do ;", {"AutomationOn"},
     "Event \"Hourly\": Line 1, column 15: Script stopped after 100000 steps"},
    {"no lines", "", {}, "Event \"Hourly\": Line 1, column 1: 'begin' expected but end of text found"},
    {"an unknown procedure runs nothing", "AutomationOn; Jingle; AutomationPlay", {},
     "Event \"Hourly\": Line 1, column 15: Undeclared identifier: 'Jingle'"},
    {"an error where the wrap ends is placed at the end of the line", "AutomationNext(", {},
     "Event \"Hourly\": Line 1, column 16: Expression expected but 'end' found"},
    {"a wrong argument", "PlayFile(1)", {},
     "Event \"Hourly\": Line 1, column 10: Argument 1 of 'PlayFile' must be string, not Integer"},
    {"a failing procedure stops the script", "AutomationOn; InsertFile('/music/missing.m3u'); AutomationPlay", {"AutomationOn"},
     "Event \"Hourly\": Line 1, column 15: Error loading /music/missing.m3u"},
};

TEST_F(EventControlTest, RunsScriptsAgainstTheController)
{
    // The cases share one fixture, so the playlist carries over from case to case; only Calls and
    // Logged are reset.
    for (const TScriptCase& c : ScriptCases) {
        SCOPED_TRACE(c.name);
        Controller->Calls.clear();
        Logged.clear();
        Run(QString::fromUtf8(c.script));
        EXPECT_EQ(Controller->Calls, c.calls);
        if (*c.logged) {
            ASSERT_EQ(Logged.size(), 1);
            EXPECT_TRUE(Logged[0].startsWith(QString::fromUtf8(c.logged))) << Logged[0].toStdString();
        } else {
            EXPECT_TRUE(Logged.isEmpty()) << Logged.join(u'\n').toStdString();
        }
    }
}

TEST_F(EventControlTest, PlayFilePutsTheFileOnTopAndMovesOn)
{
    // PlayFile puts the file at position 0 above old.mp3 and then calls AutomationNext; the
    // backslash path is stored unchanged.
    Run(QStringLiteral("PlayFile('D:\\jingles\\hour.mp3');"));
    EXPECT_EQ(FileNames(), (QStringList{QStringLiteral("D:\\jingles\\hour.mp3"), QStringLiteral("/music/old.mp3")}));
    EXPECT_EQ(Controller->Calls, QStringList{QStringLiteral("AutomationNext")});
    // InsertFile also goes to the top but calls nothing on the controller, so Calls, which is not
    // cleared, still holds only the first AutomationNext.
    Run(QStringLiteral("InsertFile('/music/top.mp3')"));
    EXPECT_EQ(FileNames().first(), QStringLiteral("/music/top.mp3"));
    EXPECT_EQ(Controller->Calls.size(), 1);
}

TEST_F(EventControlTest, NothingRunsWithoutAController)
{
    // With no controller, even a script with an undeclared identifier is neither reported nor run.
    Control.SetPlaybackControl(nullptr);
    Run(QStringLiteral("AutomationOn;"));
    Run(QStringLiteral("Jingle;"));
    EXPECT_TRUE(Controller->Calls.isEmpty());
    EXPECT_TRUE(Logged.isEmpty());
}

TEST_F(EventControlTest, TheEventListFollowsTheAutomation)
{
    EXPECT_FALSE(Control.EventList().Active);
    Controller->SetAutomation(true);
    EXPECT_TRUE(Control.EventList().Active);
    Controller->SetAutomation(false);
    EXPECT_FALSE(Control.EventList().Active);

    // Attaching a controller whose automation is already on makes the list active at once. The
    // control leaves the old controller's clients and joins the new one's.
    TRecordingControl other(Dialogs);
    other.SetAutomation(true);
    Control.SetPlaybackControl(&other);
    EXPECT_TRUE(Control.EventList().Active);
    EXPECT_EQ(Controller->Clients().IndexOf(&Control), -1);
    EXPECT_NE(other.Clients().IndexOf(&Control), -1);
    // Detaching keeps the last Active value, true here, and removes the control from the
    // controller's clients.
    Control.SetPlaybackControl(nullptr);
    EXPECT_TRUE(Control.EventList().Active);
    EXPECT_EQ(other.Clients().IndexOf(&Control), -1);
}

TEST_F(EventControlTest, ADueEventRunsOnlyWhileAutomationIsOn)
{
    // One second before ten o'clock, given as days for the manual clock.
    Clock.SetNow(DateTimeToDays(QDateTime(QDate(2026, 12, 16), QTime(9, 59, 59))));
    auto event = std::make_unique<TEventListItem>(Clock);
    event->Description = QStringLiteral("Every second");
    event->Script = QStringList{QStringLiteral("AutomationNext;")};
    // The range 0-255 covers every value of every field, so the event is due at every second.
    for (TByteSet* pattern : {&event->Month, &event->Day, &event->Weekday, &event->Hour, &event->Minute, &event->Second})
        pattern->SetText(QStringLiteral("0-255"));
    // Called only after the patterns are set, so the next time is computed from them.
    event->CalcNextTime();
    Control.EventList().Add(std::move(event));

    Clock.Advance(1000);
    // The control's timer fires with the event due while automation is off, and nothing runs.
    Timers.Timers().front()->Trigger();
    EXPECT_TRUE(Controller->Calls.isEmpty());

    Controller->SetAutomation(true);
    // Drops the "AutomationOn" that the direct SetAutomation call recorded, so only the script's
    // call remains.
    Controller->Calls.clear();
    Clock.Advance(1000);
    Timers.Timers().front()->Trigger();
    EXPECT_EQ(Controller->Calls, QStringList{QStringLiteral("AutomationNext")});
}

TEST_F(EventControlTest, AControllerOrDatabaseDestroyedFirstReadsAsNone)
{
    auto db = std::make_unique<TSongDatabase>();
    Control.SetSongDatabase(db.get());
    // With the database destroyed first, the control reads it as null, and
    // DatabaseLoadCurrentPlaylist leaves the playlist as it was.
    db.reset();
    EXPECT_EQ(Control.SongDatabase(), nullptr);
    Run(QStringLiteral("DatabaseLoadCurrentPlaylist;"));
    EXPECT_EQ(FileNames(), QStringList{QStringLiteral("/music/old.mp3")});

    // Likewise for the controller: the next script neither runs nor logs.
    Controller.reset();
    EXPECT_EQ(Control.PlaybackControl(), nullptr);
    Run(QStringLiteral("AutomationOn;"));
    EXPECT_TRUE(Logged.isEmpty());
}

TEST_F(EventControlTest, AnEventControlDestroyedFirstLeavesTheController)
{
    const int clients = Controller->Clients().Count();
    {
        // Built without a Unix time function; it adds itself to the controller's clients and
        // removes itself on destruction.
        TEventControl second(nullptr, Timers, Clock);
        second.SetPlaybackControl(Controller.get());
        EXPECT_EQ(Controller->Clients().Count(), clients + 1);
    }
    EXPECT_EQ(Controller->Clients().Count(), clients);
    // Changing automation after the second control is gone uses the controller's client list
    // without it.
    Controller->SetAutomation(true);
}

TEST_F(EventControlTest, KeepsItsEventsAsTheElementEventList)
{
    QDomDocument document;
    // An ASSERT inside the lambda returns only from the lambda, so a failed parse also skips that
    // load.
    const auto load = [&](const char* text) {
        ASSERT_TRUE(document.setContent(QByteArray(text)));
        Control.LoadXMLNode(document.documentElement());
    };
    load("<EventList><Event><Description>News</Description><Script>AutomationNext;</Script></Event></EventList>");
    ASSERT_EQ(Control.EventList().Count(), 1);
    EXPECT_EQ(Control.EventList().GetItem(0)->Description, QStringLiteral("News"));

    // A root named in lower case or a different element is ignored, and the earlier list stays in
    // place.
    load("<eventlist><Event><Description>Other</Description></Event></eventlist>");
    load("<Playlist/>");
    ASSERT_EQ(Control.EventList().Count(), 1);
    EXPECT_EQ(Control.EventList().GetItem(0)->Description, QStringLiteral("News"));

    // Saving gives an EventList element holding one Event per item, each with its Description.
    const QDomElement saved = Control.GetXMLNode(document);
    EXPECT_EQ(saved.tagName(), QStringLiteral("EventList"));
    EXPECT_EQ(saved.firstChildElement(QStringLiteral("Event")).firstChildElement(QStringLiteral("Description")).text(),
              QStringLiteral("News"));
}

TEST_F(EventControlTest, TheRunsChangesReachTheObserversAsOneBatchWithTheirStartTimes)
{
    TTempDir folder;
    // 0.1 s each.
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteTestAudio(folder.File(QLatin1String(name)), {TTestAudioFormat::Wav, 8000, 1, 800});
    TChangeCounter counter;
    Controller->Playlist().GetClients().Add(&counter);
    Run(QStringLiteral("InsertFile('%1'); InsertFile('%2'); InsertFile('%3')")
            .arg(folder.File("a.wav"), folder.File("b.wav"), folder.File("c.wav")));
    Controller->Playlist().GetClients().Remove(&counter);
    EXPECT_TRUE(Logged.isEmpty()) << Logged.join(u'\n').toStdString();
    // Told only once the three were in.
    ASSERT_FALSE(counter.Counts.isEmpty());
    // Each notification saw 4 entries, old.mp3 plus all three files, never a state partway
    // through.
    EXPECT_EQ(counter.Counts, QList<int>(counter.Counts.size(), 4));
    const TPlaylist& playlist = Controller->Playlist();
    for (int i = 0; i < playlist.GetCount(); ++i) {
        SCOPED_TRACE(i);
        // Start times are in days; times 86400 gives seconds. The order is c, b, a, old, so
        // old.mp3 at index 3 starts at 0.3 s.
        EXPECT_NEAR(playlist.GetItem(i)->GetStartTime() * 86400.0, 0.1 * i, 1e-6);
    }
}

TEST_F(EventControlTest, ABatchEndsWithItsRunAlsoWhenTheScriptFails)
{
    TChangeCounter counter;
    Controller->Playlist().GetClients().Add(&counter);
    // The second InsertFile fails and stops the run, so only a.mp3 is added and every notification
    // sees 2.
    Run(QStringLiteral("InsertFile('/music/a.mp3'); InsertFile('/music/missing.m3u'); InsertFile('/music/b.mp3')"));
    ASSERT_FALSE(counter.Counts.isEmpty());
    EXPECT_EQ(counter.Counts, QList<int>(counter.Counts.size(), 2));
    counter.Counts.clear();
    // After the failed run, a plain Add notifies at once with 3, so the run's batch ended when the
    // script failed.
    Controller->Playlist().Add(CreateFileItem(QStringLiteral("/music/c.mp3"), false));
    ASSERT_FALSE(counter.Counts.isEmpty());
    EXPECT_EQ(counter.Counts.first(), 3);
    Controller->Playlist().GetClients().Remove(&counter);
    ASSERT_EQ(Logged.size(), 1);
    EXPECT_TRUE(Logged[0].endsWith(QStringLiteral("Error loading /music/missing.m3u"))) << Logged[0].toStdString();
}

// Stopped by their cost or time within the default limits, with what they
// did kept. The fixture's clock stands still, so only the cost stops a run
// there; the ticking clock makes every reading a millisecond later.
TEST_F(EventControlTest, ARunIsStoppedByItsCostOrTimeAndLoggedKeepingWhatItDid)
{
    // Stopped at column 1 where the loop starts; each InsertFile before the stop stays in the
    // playlist.
    Run(QStringLiteral("while True do InsertFile('/music/a.mp3')"));
    ASSERT_EQ(Logged.size(), 1);
    EXPECT_EQ(Logged[0], QStringLiteral("Event \"Hourly\": Line 1, column 1: Script stopped after 20000000 units of work"));
    // Minus the seeded old.mp3; the bounds only show that many inserts ran before the cost limit
    // stopped them.
    const int inserted = Controller->Playlist().GetCount() - 1;
    EXPECT_GT(inserted, 100);
    EXPECT_LT(inserted, 50'000);
    EXPECT_EQ(FileNames().first(), QStringLiteral("/music/a.mp3"));

    TTickingClock ticking;
    // On a clock where every reading is a millisecond later, only the 250 ms default can stop this
    // loop.
    TEventControl timed(nullptr, Timers, ticking);
    timed.SetPlaybackControl(Controller.get());
    TEventListItem event(Clock);
    event.Description = QStringLiteral("Endless");
    event.Script = QStringList{QStringLiteral("while True do AutomationPlay")};
    Controller->Calls.clear();
    Logged.clear();
    timed.ExecuteEvent(&timed.EventList(), &event);
    EXPECT_EQ(Logged, QStringList{QStringLiteral("Event \"Endless\": Line 1, column 1: Script stopped after 250 ms")});
    // The clock is read after each call, each reading a millisecond on; the
    // compiling read it twice more, and its time counts in the run's.
    EXPECT_EQ(Controller->Calls, QStringList(249, QStringLiteral("AutomationPlay")));
    // 250 ms is the default run time.
    EXPECT_EQ(timed.ScriptLimits().MaxMilliseconds, 250);
}

// A script too long to compile within the time of a run is refused before
// any of it is read; one that takes the time while it is read is stopped at
// its place. Both are logged with the event, and nothing of them runs.
TEST_F(EventControlTest, CompilingIsWithinTheTimeOfTheRun)
{
    // Even the first character is no part of a script.
    Run(QString(TScriptLimits().MaxLength + 1, u'?'));
    // The size is checked before compiling, so the message has no line or column.
    EXPECT_EQ(Logged, QStringList{QStringLiteral("Event \"Hourly\": Script too large: more than 1048576 characters")});

    TTickingClock ticking;
    TEventControl timed(nullptr, Timers, ticking);
    TScriptLimits limits;
    limits.MaxMilliseconds = 2;
    timed.SetScriptLimits(limits);
    timed.SetPlaybackControl(Controller.get());
    TEventListItem event(Clock);
    event.Description = QStringLiteral("Long");
    // 50,000 copies of the 16-character "AutomationPlay; " make 800,000 characters, below the
    // 1,048,576 size limit, so the 2 ms time limit is what stops it.
    event.Script = QStringList{QStringLiteral("AutomationPlay; ").repeated(50'000)};
    Logged.clear();
    timed.ExecuteEvent(&timed.EventList(), &event);
    ASSERT_EQ(Logged.size(), 1);
    const QRegularExpressionMatch place =
        QRegularExpression(QStringLiteral("^Event \"Long\": Line 1, column (\\d+): Script stopped after 2 ms$"))
            .match(Logged[0]);
    ASSERT_TRUE(place.hasMatch()) << Logged[0].toStdString();
    // The column lies strictly inside the line, so reading stopped partway through the text.
    EXPECT_GT(place.captured(1).toInt(), 1);
    EXPECT_LT(place.captured(1).toInt(), event.Script[0].size());
    EXPECT_TRUE(Controller->Calls.isEmpty());
}

// One check runs due events within its ceiling, the events' compiling and
// running counted; those it has no time for run at the next ticks, in their
// order, each once.
TEST_F(EventControlTest, ACheckOfTheEventListRunsScriptsWithinItsCeiling)
{
    TTickingClock ticking;
    // One second before ten o'clock; each of the 30 events is due at minute 0, second i.
    ticking.SetNow(DateTimeToDays(QDateTime(QDate(2026, 12, 16), QTime(9, 59, 59))));
    TManualTimerFactory timers;
    TEventControl timed(nullptr, timers, ticking);
    timed.SetPlaybackControl(Controller.get());
    Controller->SetAutomation(true);
    // 20 ms is the ceiling for one check of the list.
    timed.SetCheckMilliseconds(20);
    QStringList inserted;
    for (int i = 0; i < 30; ++i) {
        auto event = std::make_unique<TEventListItem>(ticking);
        event->Script = QStringList{QStringLiteral("InsertFile('/music/%1.mp3')").arg(i)};
        for (TByteSet* pattern : {&event->Month, &event->Day, &event->Weekday, &event->Hour})
            pattern->SetText(QStringLiteral("0-255"));
        event->Minute.SetText(QStringLiteral("0"));
        event->Second.SetText(QString::number(i));
        event->CalcNextTime();
        timed.EventList().Add(std::move(event));
        // Each insert goes to the top, so the last event run is first, and old.mp3 ends the list.
        inserted.prepend(QStringLiteral("/music/%1.mp3").arg(i));
    }
    inserted.append(QStringLiteral("/music/old.mp3"));

    // The time of one run, the clock read once more to measure it.
    TEventListItem alone(ticking);
    alone.Script = QStringList{QStringLiteral("InsertFile('/music/alone.mp3')")};
    std::int64_t start = ticking.MonotonicTicks();
    timed.ExecuteEvent(&timed.EventList(), &alone);
    // One reading of the ticking clock is 10,000 ticks, one millisecond; the extra reading for the
    // end is subtracted to leave the run alone.
    const std::int64_t run = ticking.MonotonicTicks() - start - 10'000;
    // Removes alone.mp3 from the top so only the events' files are compared.
    Controller->Playlist().Delete(0);

    // The list reads the clock at the start of a check and after each
    // event, a millisecond each on this clock.
    ticking.SetNow(DateTimeToDays(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 40))));
    int checks = 0;
    // Capped at 30 checks so a control that never finishes cannot hang the loop.
    while (FileNames().size() < inserted.size() && checks < 30) {
        start = ticking.MonotonicTicks();
        timers.Timers().front()->Trigger();
        // A check may use its 20 ms, two more readings and one run that starts before the ceiling:
        // 220,000 ticks plus run.
        EXPECT_LE(ticking.MonotonicTicks() - start - 10'000, (20 + 2) * 10'000 + run);
        ++checks;
    }
    EXPECT_EQ(FileNames(), inserted);
    // More than three checks means the ceiling really split the due events.
    EXPECT_GT(checks, 3);
    EXPECT_TRUE(Logged.isEmpty()) << Logged.join(u'\n').toStdString();
    // One more check adds nothing, so each event ran once.
    timers.Timers().front()->Trigger();
    EXPECT_EQ(FileNames(), inserted);
}

TEST_F(EventControlTest, TheCheckCeilingIsTheRunsUnlessSet)
{
    // With no check ceiling set, it follows the run's MaxMilliseconds, 250 by default.
    EXPECT_EQ(Control.CheckMilliseconds(), 250);
    TScriptLimits limits;
    limits.MaxMilliseconds = 400;
    Control.SetScriptLimits(limits);
    EXPECT_EQ(Control.CheckMilliseconds(), 400);
    EXPECT_EQ(Control.EventList().CheckMilliseconds, 400);
    // An explicit ceiling outlasts later limit changes until it is reset with nullopt.
    Control.SetCheckMilliseconds(100);
    limits.MaxMilliseconds = 300;
    Control.SetScriptLimits(limits);
    EXPECT_EQ(Control.CheckMilliseconds(), 100);
    Control.SetCheckMilliseconds(std::nullopt);
    EXPECT_EQ(Control.CheckMilliseconds(), 300);
    EXPECT_EQ(Control.EventList().CheckMilliseconds, 300);
}

TEST_F(EventControlTest, AByteOrderMarkInFrontOfTheScriptIsSkipped)
{
    // The mark is skipped before both a single line and a whole program.
    Run(QChar(0xFEFF) + QStringLiteral("AutomationNext;"));
    Run(QChar(0xFEFF) + QStringLiteral("begin\nAutomationPlay;\nend."));
    EXPECT_TRUE(Logged.isEmpty()) << Logged.join(u'\n').toStdString();
    EXPECT_EQ(Controller->Calls, (QStringList{QStringLiteral("AutomationNext"), QStringLiteral("AutomationPlay")}));
}

// The real controller with two players on fake sources under automation, A
// playing and B loaded, and an event control on it.
class EventControlOnAirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two entries, A and B, then automation on and play, giving A playing and B loaded.
        rig.Add(QStringLiteral("AB"));
        rig.control.SetAutomation(true);
        rig.control.AutomationPlay();
        ASSERT_EQ(rig.Snapshot(), QStringLiteral("A:playing B:loaded | A B"));
        // Attached after automation is on, so the event list is active at once.
        control.SetPlaybackControl(&rig.control);
    }

    // Runs a script of one line as an event of events.
    void RunEvent(TEventControl& events, const QString& line)
    {
        // The event has no description and runs on the rig's clock.
        TEventListItem event(rig.clock);
        event.Script = QStringList{line};
        events.ExecuteEvent(&events.EventList(), &event);
    }

    TControlRig rig{2};
    TEventControl control{nullptr, rig.timers, rig.clock};
};

// The jingle an event plays goes on air at once, the playing entry fading
// under it.
TEST_F(EventControlOnAirTest, PlayFileStartsTheFileAtOnce)
{
    EXPECT_TRUE(control.EventList().Active);
    RunEvent(control, QStringLiteral("PlayFile('/music/J.wav');"));
    rig.Deliver();
    // J.wav is put on top and starts at once, while A fades.
    EXPECT_EQ(rig.Snapshot(), QStringLiteral("A:fading J.wav:playing | J.wav A B"));
    rig.ExpectNoItemTwice();
}

// On the real clock: a script that would loop for ever holds the main
// thread only up to the ceiling, and the station goes on.
TEST_F(EventControlOnAirTest, AnEndlessScriptIsStoppedAndTheNextEntryGoesOnAir)
{
    QStringList logged;
    const TErrorLogScope logScope{[&logged](const QString& message) { logged.append(message); }};
    // The system clock, so the run's time is real time.
    TEventControl timed(nullptr, rig.timers, SystemClock());
    // The first two values are set to their types' maxima and the third, 20, is the run's time in
    // ms that the log reports.
    timed.SetScriptLimits({std::numeric_limits<int>::max(), std::numeric_limits<std::int64_t>::max(), 20});
    timed.SetPlaybackControl(&rig.control);
    RunEvent(timed, QStringLiteral("InsertFile('/music/J.wav'); while True do ;"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].endsWith(QStringLiteral("Script stopped after 20 ms"))) << logged[0].toStdString();
    // The insert before the loop stays: J.wav is loaded but not started, while A plays on.
    EXPECT_EQ(rig.Snapshot(), QStringLiteral("A:playing J.wav:loaded | J.wav A B"));

    // When A ends, J.wav goes on air and B stays loaded.
    rig.End(0);
    rig.Deliver();
    EXPECT_EQ(rig.Snapshot(), QStringLiteral("B:loaded J.wav:playing | J.wav B"));
    rig.ExpectNoItemTwice();
}

// A PlayFile acts at its call: had its move waited for the end of the run,
// the entry inserted after it would be on air.
TEST_F(EventControlOnAirTest, PlayFileActsAtItsCallInsideTheRunsBatch)
{
    // K.wav lands above J.wav after PlayFile has already moved on, so J.wav plays.
    RunEvent(control, QStringLiteral("PlayFile('/music/J.wav'); InsertFile('/music/K.wav')"));
    rig.Deliver();
    EXPECT_EQ(rig.Snapshot(), QStringLiteral("A:fading J.wav:playing | K.wav J.wav A B"));
}

// A player that ended holds its entry deep in a long playlist until the
// engine runs; the inserts of a run must not each look for it.
TEST(EventControlLongPlaylistTest, InsertsAtTheTopCostItsLengthOncePerRun)
{
    constexpr int Length = 10'000;
    TControlRig rig(3);
    rig.Add(QStringLiteral("A"));
    rig.control.SetAutomation(true);
    rig.control.AutomationPlay();
    {
        // One batch for all 10,000 entries, so they are added without a notification for each.
        TPlaylistUpdate batch(rig.control.Playlist());
        for (int i = 0; i < Length; ++i) rig.control.Playlist().Insert(0, TControlRig::Entry(QStringLiteral("E")));
        batch.End();
    }
    rig.End(0);
    // Player 0's entry ended, so it sits at the bottom, below the 10,000 entries.
    ASSERT_EQ(rig.players[0]->State(), PS_EOF);

    TEventControl control(nullptr, rig.timers, rig.clock);
    control.SetPlaybackControl(&rig.control);
    TEventListItem event(rig.clock);
    event.Script = QStringList{QStringLiteral("var i: Integer;"),
                               QStringLiteral("begin for i := 1 to 500 do InsertFile('/music/J.wav') end.")};
    const std::int64_t before = rig.control.Playlist().EntryWork();
    control.ExecuteEvent(&control.EventList(), &event);
    const std::int64_t work = rig.control.Playlist().EntryWork() - before;
    EXPECT_EQ(rig.control.Playlist().GetCount(), Length + 500);
    // 500 inserts that each walked the list would cost about 500 × 10,000 = 5,000,000; the bound
    // allows under 40,000.
    EXPECT_LT(work, 4 * Length);
}

// The current playlist from a real SQLite song database, the Unix time
// injected.
class EventControlDatabaseTest : public EventControlTest {
protected:
    EventControlDatabaseTest()
    {
        Store.Configure(Db);
        // File names in the database are taken relative to /music.
        Db.BaseDir = QStringLiteral("/music");
        Db.Connect();
        Control.SetSongDatabase(&Db);
        for (int id = 1; id <= 3; ++id)
            Store.Exec(QStringLiteral("INSERT INTO songs (idx,title,filename) VALUES (?,?,?)"),
                       {id, QStringLiteral("Song %1").arg(id), QStringLiteral("pop/%1.mp3").arg(id)});
        // Song 2's file name climbs out of BaseDir, so loading skips it and logs why.
        Store.Exec(QStringLiteral("UPDATE songs SET filename='../../etc/2.mp3' WHERE idx=2"));
        // Attached for the fixture's life; the destructor removes it while Controller, a base
        // member, still exists.
        Controller->Playlist().GetClients().Add(&Counter);
    }
    ~EventControlDatabaseTest() override { Controller->Playlist().GetClients().Remove(&Counter); }

    // Adds a playlist aired age seconds before UnixNow, with songs at positions 0, 1 and so on.
    void Plan(qint64 age, const QList<int>& songs)
    {
        Store.Exec(QStringLiteral("INSERT INTO playlists (airDate) VALUES (?)"), {UnixNow - age});
        for (int pos = 0; pos < songs.size(); ++pos)
            Store.Exec(QStringLiteral("INSERT INTO playlistItems (airDate,songID,pos) VALUES (?,?,?)"),
                       {UnixNow - age, songs[pos], pos});
    }

    TTestSongDatabase Store{TEngine::Sqlite};
    TSongDatabase Db;
    TChangeCounter Counter;
};

TEST_F(EventControlDatabaseTest, ReplacesThePlaylistSoThatObserversSeeOnlyTheResult)
{
    Plan(3600, {1});
    // The playlist aired 3599 s ago is the current one; song 2 is dropped, which leaves 3 and 1.
    Plan(3599, {3, 2, 1});
    Run(QStringLiteral("DatabaseLoadCurrentPlaylist; AutomationPlay"));
    EXPECT_EQ(FileNames(), (QStringList{QStringLiteral("/music/pop/3.mp3"), QStringLiteral("/music/pop/1.mp3")}));
    ASSERT_FALSE(Counter.Counts.isEmpty());
    // Observers only ever saw the result of two entries, never the emptied or half-filled list.
    EXPECT_EQ(Counter.Counts, QList<int>(Counter.Counts.size(), 2));
    EXPECT_EQ(Logged, QStringList{QStringLiteral(
                          "Event \"Hourly\": Song 2 skipped: the file name \"../../etc/2.mp3\" is not below /music")});
    // The skipped song is logged, but the script goes on to AutomationPlay.
    EXPECT_EQ(Controller->Calls, QStringList{QStringLiteral("AutomationPlay")});
}

TEST_F(EventControlDatabaseTest, LeavesThePlaylistWhenNothingIsOnAir)
{
    // A playlist aired 3600 s ago is no longer current, so nothing is loaded and nothing is
    // logged.
    Plan(3600, {1});
    Run(QStringLiteral("DatabaseLoadCurrentPlaylist;"));
    EXPECT_EQ(FileNames(), QStringList{QStringLiteral("/music/old.mp3")});
    EXPECT_TRUE(Logged.isEmpty());

    // Without a database, even a playlist 10 s old is not loaded.
    Control.SetSongDatabase(nullptr);
    Plan(10, {1});
    Run(QStringLiteral("DatabaseLoadCurrentPlaylist;"));
    EXPECT_EQ(FileNames(), QStringList{QStringLiteral("/music/old.mp3")});
}

TEST_F(EventControlDatabaseTest, AFailingStatementLeavesThePlaylistAndTheScriptGoesOn)
{
    Plan(10, {1, 3});
    // With the songs table gone the statement fails; old.mp3 stays, and the script still reaches
    // AutomationPlay.
    Store.Exec(QStringLiteral("DROP TABLE songs"));
    Run(QStringLiteral("DatabaseLoadCurrentPlaylist; AutomationPlay"));
    EXPECT_EQ(FileNames(), QStringList{QStringLiteral("/music/old.mp3")});
    // The run's batch ends with the playlist as it was.
    EXPECT_EQ(Counter.Counts, QList<int>(Counter.Counts.size(), 1));
    ASSERT_EQ(Logged.size(), 1);
    EXPECT_TRUE(Logged[0].startsWith(
        QStringLiteral("Event \"Hourly\": The current playlist was not loaded: no such table: songs")))
        << Logged[0].toStdString();
    EXPECT_EQ(Controller->Calls, QStringList{QStringLiteral("AutomationPlay")});
}

// On the MariaDB server, which reads its own clock.
class EventControlMariaDbTest : public TSongDatabaseFixture<TMariaDbEngine> {
protected:
    void SetUp() override
    {
        TSongDatabaseFixture<TMariaDbEngine>::SetUp();
        // Returns early when the fixture skips, leaving the control unwired.
        if (IsSkipped()) return;
        Control.SetPlaybackControl(&Controller);
        Control.SetSongDatabase(&Db());
        Controller.Playlist().Add(CreateFileItem(QStringLiteral("/music/old.mp3"), false));
        Store().Exec(QStringLiteral("INSERT INTO songs (idx,filename) VALUES (1,'a.mp3'), (2,'b.mp3')"));
    }

    // Adds a one-song playlist at the given absolute Unix time.
    void Plan(qint64 airDate, int song)
    {
        Store().Exec(QStringLiteral("INSERT INTO playlists (airDate) VALUES (?)"), {airDate});
        Store().Exec(QStringLiteral("INSERT INTO playlistItems (airDate,songID,pos) VALUES (?,?,0)"), {airDate, song});
    }

    QString FirstFile() const
    {
        return Supports<IFilePlaylistItem>(Controller.Playlist().GetItem(0).get())->GetFileName();
    }

    void Run()
    {
        // Built without a clock argument, unlike the SQLite fixture's events.
        TEventListItem event;
        event.Description = QStringLiteral("Hourly");
        event.Script = QStringList{QStringLiteral("DatabaseLoadCurrentPlaylist;")};
        Control.ExecuteEvent(&Control.EventList(), &event);
    }

    QStringList Logged;
    TErrorLogScope LogScope{[this](const QString& message) { Logged.append(message); }};
    TManualTimerFactory Timers;
    TFakeDialogs Dialogs;
    TRecordingControl Controller{Dialogs};
    // A Unix time the server's statement must not use.
    TEventControl Control{nullptr, Timers, SystemClock(), [] { return qint64(0); }};
};

TEST_F(EventControlMariaDbTest, LoadsByTheServersClock)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The playlist 3610 s old is past the hour and the 3590 s one is within it; loading b.mp3
    // while the control's Unix time reads 0 shows that the server's clock chose it.
    Plan(now - 3610, 1);
    Plan(now - 3590, 2);
    Run();
    EXPECT_TRUE(Logged.isEmpty()) << Logged.join(u'\n').toStdString();
    ASSERT_EQ(Controller.Playlist().GetCount(), 1);
    EXPECT_EQ(FirstFile(), QStringLiteral("b.mp3"));
}

TEST_F(EventControlMariaDbTest, AnUnsignedAirDateWithAFutureRowIsLoggedAndThePlaylistKept)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // With airDate unsigned and a row 600 s in the future, the server's statement fails with the
    // logged out-of-range error, and the playlist keeps old.mp3.
    Store().Exec(QStringLiteral("ALTER TABLE playlists MODIFY airDate INT UNSIGNED NOT NULL"));
    Plan(now - 60, 1);
    Plan(now + 600, 2);
    Run();
    ASSERT_EQ(Logged.size(), 1);
    EXPECT_TRUE(Logged[0].contains(QLatin1String("BIGINT UNSIGNED value is out of range"))) << Logged[0].toStdString();
    ASSERT_EQ(Controller.Playlist().GetCount(), 1);
    EXPECT_EQ(FirstFile(), QStringLiteral("/music/old.mp3"));
}

}  // namespace
