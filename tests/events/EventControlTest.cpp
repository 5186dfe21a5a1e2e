#include "events/EventControl.h"
#include "model/FilePlaylistItem.h"
#include "model/Playlist.h"
#include "platform/core/Errors.h"
#include "player/ControlSupport.h"
#include "player/PlaybackControl.h"
#include "support/FakeDialogs.h"
#include "support/ManualClock.h"
#include "support/ManualTimer.h"
#include "support/SongDatabases.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDomDocument>
#include <QStringList>

#include <memory>

namespace {

// The real controller, telling which automation commands reached it before
// it acts on them.
class TRecordingControl final : public TPlaybackControl {
public:
    explicit TRecordingControl(IDialogs& dialogs) : TPlaybackControl(nullptr, dialogs) {}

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

    QStringList Calls;
};

// The length of a playlist at each of its change notifications: what its
// observers get to see.
class TChangeCounter final : public IPlaylistClient {
public:
    void PlaylistChanged(TPlaylist* sender, const std::shared_ptr<IPlaylistItem>&, int) override
    {
        Counts.append(sender->GetCount());
    }
    void ItemInserted(TPlaylist*, int) override {}
    void BeforeDeleteItem(TPlaylist*, int, bool&) override {}
    void ItemsMoved(TPlaylist*, int, int) override {}
    QList<int> Counts;
};

class EventControlTest : public ::testing::Test {
protected:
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
        if (!script.isEmpty()) event.Script = script.split(u'\n');
        Control.ExecuteEvent(&Control.EventList(), &event);
    }

    QStringList FileNames() const
    {
        QStringList names;
        for (int i = 0; i < Controller->Playlist().GetCount(); ++i)
            names.append(Supports<IFilePlaylistItem>(Controller->Playlist().GetItem(i).get())->GetFileName());
        return names;
    }

    QStringList Logged;
    TErrorLogScope LogScope{[this](const QString& message) { Logged.append(message); }};
    TManualClock Clock;
    TManualTimerFactory Timers;
    TFakeDialogs Dialogs;
    std::unique_ptr<TRecordingControl> Controller = std::make_unique<TRecordingControl>(Dialogs);
    qint64 UnixNow = 1800000000;
    TEventControl Control{nullptr, Timers, Clock, [this] { return UnixNow; }};
};

struct TScriptCase {
    const char* name;
    const char* script;  // lines split at "\n"
    QStringList calls;
    const char* logged;  // empty: nothing logged
};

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
    Run(QStringLiteral("PlayFile('D:\\jingles\\hour.mp3');"));
    EXPECT_EQ(FileNames(), (QStringList{QStringLiteral("D:\\jingles\\hour.mp3"), QStringLiteral("/music/old.mp3")}));
    EXPECT_EQ(Controller->Calls, QStringList{QStringLiteral("AutomationNext")});
    Run(QStringLiteral("InsertFile('/music/top.mp3')"));
    EXPECT_EQ(FileNames().first(), QStringLiteral("/music/top.mp3"));
    EXPECT_EQ(Controller->Calls.size(), 1);
}

TEST_F(EventControlTest, NothingRunsWithoutAController)
{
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

    TRecordingControl other(Dialogs);
    other.SetAutomation(true);
    Control.SetPlaybackControl(&other);
    EXPECT_TRUE(Control.EventList().Active);
    EXPECT_EQ(Controller->Clients().IndexOf(&Control), -1);
    EXPECT_NE(other.Clients().IndexOf(&Control), -1);
    Control.SetPlaybackControl(nullptr);
    EXPECT_TRUE(Control.EventList().Active);
    EXPECT_EQ(other.Clients().IndexOf(&Control), -1);
}

TEST_F(EventControlTest, ADueEventRunsOnlyWhileAutomationIsOn)
{
    Clock.SetNow(DateTimeToDays(QDateTime(QDate(2026, 12, 16), QTime(9, 59, 59))));
    auto event = std::make_unique<TEventListItem>(Clock);
    event->Description = QStringLiteral("Every second");
    event->Script = QStringList{QStringLiteral("AutomationNext;")};
    for (TByteSet* pattern : {&event->Month, &event->Day, &event->Weekday, &event->Hour, &event->Minute, &event->Second})
        pattern->SetText(QStringLiteral("0-255"));
    event->CalcNextTime();
    Control.EventList().Add(std::move(event));

    Clock.Advance(1000);
    Timers.Timers().front()->Trigger();
    EXPECT_TRUE(Controller->Calls.isEmpty());

    Controller->SetAutomation(true);
    Controller->Calls.clear();
    Clock.Advance(1000);
    Timers.Timers().front()->Trigger();
    EXPECT_EQ(Controller->Calls, QStringList{QStringLiteral("AutomationNext")});
}

TEST_F(EventControlTest, AControllerOrDatabaseDestroyedFirstReadsAsNone)
{
    auto db = std::make_unique<TSongDatabase>();
    Control.SetSongDatabase(db.get());
    db.reset();
    EXPECT_EQ(Control.SongDatabase(), nullptr);
    Run(QStringLiteral("DatabaseLoadCurrentPlaylist;"));
    EXPECT_EQ(FileNames(), QStringList{QStringLiteral("/music/old.mp3")});

    Controller.reset();
    EXPECT_EQ(Control.PlaybackControl(), nullptr);
    Run(QStringLiteral("AutomationOn;"));
    EXPECT_TRUE(Logged.isEmpty());
}

TEST_F(EventControlTest, AnEventControlDestroyedFirstLeavesTheController)
{
    const int clients = Controller->Clients().Count();
    {
        TEventControl second(nullptr, Timers, Clock);
        second.SetPlaybackControl(Controller.get());
        EXPECT_EQ(Controller->Clients().Count(), clients + 1);
    }
    EXPECT_EQ(Controller->Clients().Count(), clients);
    Controller->SetAutomation(true);
}

TEST_F(EventControlTest, KeepsItsEventsAsTheElementEventList)
{
    QDomDocument document;
    const auto load = [&](const char* text) {
        ASSERT_TRUE(document.setContent(QByteArray(text)));
        Control.LoadXMLNode(document.documentElement());
    };
    load("<EventList><Event><Description>News</Description><Script>AutomationNext;</Script></Event></EventList>");
    ASSERT_EQ(Control.EventList().Count(), 1);
    EXPECT_EQ(Control.EventList().GetItem(0)->Description, QStringLiteral("News"));

    load("<eventlist><Event><Description>Other</Description></Event></eventlist>");
    load("<Playlist/>");
    ASSERT_EQ(Control.EventList().Count(), 1);
    EXPECT_EQ(Control.EventList().GetItem(0)->Description, QStringLiteral("News"));

    const QDomElement saved = Control.GetXMLNode(document);
    EXPECT_EQ(saved.tagName(), QStringLiteral("EventList"));
    EXPECT_EQ(saved.firstChildElement(QStringLiteral("Event")).firstChildElement(QStringLiteral("Description")).text(),
              QStringLiteral("News"));
}

// The real controller with two players on fake sources: the jingle an event
// plays goes on air at once, the playing entry fading under it.
TEST(EventControlOnAirTest, PlayFileStartsTheFileAtOnce)
{
    TControlRig rig(2);
    rig.Add(QStringLiteral("AB"));
    rig.control.SetAutomation(true);
    rig.control.AutomationPlay();
    ASSERT_EQ(rig.Snapshot(), QStringLiteral("A:playing B:loaded | A B"));

    TEventControl control(nullptr, rig.timers, rig.clock);
    control.SetPlaybackControl(&rig.control);
    EXPECT_TRUE(control.EventList().Active);
    TEventListItem event(rig.clock);
    event.Script = QStringList{QStringLiteral("PlayFile('/music/J.wav');")};
    control.ExecuteEvent(&control.EventList(), &event);
    rig.Deliver();
    EXPECT_EQ(rig.Snapshot(), QStringLiteral("A:fading J.wav:playing | J.wav A B"));
    rig.ExpectNoItemTwice();
}

// The current playlist from a real SQLite song database, the Unix time
// injected.
class EventControlDatabaseTest : public EventControlTest {
protected:
    EventControlDatabaseTest()
    {
        Store.Configure(Db);
        Db.BaseDir = QStringLiteral("/music");
        Db.Connect();
        Control.SetSongDatabase(&Db);
        for (int id = 1; id <= 3; ++id)
            Store.Exec(QStringLiteral("INSERT INTO songs (idx,title,filename) VALUES (?,?,?)"),
                       {id, QStringLiteral("Song %1").arg(id), QStringLiteral("pop/%1.mp3").arg(id)});
        Store.Exec(QStringLiteral("UPDATE songs SET filename='../../etc/2.mp3' WHERE idx=2"));
        Controller->Playlist().GetClients().Add(&Counter);
    }
    ~EventControlDatabaseTest() override { Controller->Playlist().GetClients().Remove(&Counter); }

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
    Plan(3599, {3, 2, 1});
    Run(QStringLiteral("DatabaseLoadCurrentPlaylist; AutomationPlay"));
    EXPECT_EQ(FileNames(), (QStringList{QStringLiteral("/music/pop/3.mp3"), QStringLiteral("/music/pop/1.mp3")}));
    ASSERT_FALSE(Counter.Counts.isEmpty());
    EXPECT_EQ(Counter.Counts, QList<int>(Counter.Counts.size(), 2));
    EXPECT_EQ(Logged, QStringList{QStringLiteral(
                          "Event \"Hourly\": Song 2 skipped: the file name \"../../etc/2.mp3\" is not below /music")});
    EXPECT_EQ(Controller->Calls, QStringList{QStringLiteral("AutomationPlay")});
}

TEST_F(EventControlDatabaseTest, LeavesThePlaylistWhenNothingIsOnAir)
{
    Plan(3600, {1});
    Run(QStringLiteral("DatabaseLoadCurrentPlaylist;"));
    EXPECT_EQ(FileNames(), QStringList{QStringLiteral("/music/old.mp3")});
    EXPECT_TRUE(Logged.isEmpty());

    Control.SetSongDatabase(nullptr);
    Plan(10, {1});
    Run(QStringLiteral("DatabaseLoadCurrentPlaylist;"));
    EXPECT_EQ(FileNames(), QStringList{QStringLiteral("/music/old.mp3")});
}

TEST_F(EventControlDatabaseTest, AFailingStatementLeavesThePlaylistAndTheScriptGoesOn)
{
    Plan(10, {1, 3});
    Store.Exec(QStringLiteral("DROP TABLE songs"));
    Run(QStringLiteral("DatabaseLoadCurrentPlaylist; AutomationPlay"));
    EXPECT_EQ(FileNames(), QStringList{QStringLiteral("/music/old.mp3")});
    EXPECT_TRUE(Counter.Counts.isEmpty());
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
        if (IsSkipped()) return;
        Control.SetPlaybackControl(&Controller);
        Control.SetSongDatabase(&Db());
        Controller.Playlist().Add(CreateFileItem(QStringLiteral("/music/old.mp3"), false));
        Store().Exec(QStringLiteral("INSERT INTO songs (idx,filename) VALUES (1,'a.mp3'), (2,'b.mp3')"));
    }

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
