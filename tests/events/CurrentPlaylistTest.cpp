/*
 * Tests ReadCurrentPlaylist on every database engine. It takes the playlist whose air date lies in
 * the past hour as the server judges it, loads its items in pos order with artist, title, end type
 * and duration, and maps file names under BaseDir. Skipped songs go to a callback and database
 * failures raise errors. The typed fixture runs the common tests on all servers. Named fixtures
 * add a clock ahead, the repeated autumn hour, exact boundaries in SQLite and an unsigned airDate
 * in MariaDB.
 */
#include "events/CurrentPlaylist.h"
#include "model/FilePlaylistItem.h"
#include "model/SongDatabase.h"
#include "support/ErrorText.h"
#include "support/SongDatabases.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

namespace {

// A station's planned playlists in the song database, with the reader's log.
template <typename T>
class CurrentPlaylistTest : public TSongDatabaseFixture<T> {
protected:
    void SetUp() override
    {
        TSongDatabaseFixture<T>::SetUp();
        // A skipped engine has no database to prepare.
        if (this->IsSkipped()) return;
        // File names of songs are mapped below this directory. Artist 7 is the one AddSong gives
        // every song.
        this->Db().BaseDir = QStringLiteral("/music/");
        this->Store().Exec(QStringLiteral("INSERT INTO artists (idx,name) VALUES (7,'The Band')"));
    }

    void AddSong(int id, const QString& fileName, const QString& title = QStringLiteral("Untitled"))
    {
        // The duration is stored as text, id times 10000000, so song 2 reads back as 20000000.
        this->Store().Exec(QStringLiteral("INSERT INTO songs (idx,artist,title,filename,duration) VALUES (?,7,?,?,?)"),
                           {id, title, fileName, QStringLiteral("%1").arg(id * 10000000LL)});
    }

    // Positions go in steps of 10, so the reader must order by pos, not count from zero.
    void AddPlaylist(qlonglong airDate, const QList<int>& songs)
    {
        this->Store().Exec(QStringLiteral("INSERT INTO playlists (airDate) VALUES (?)"), {airDate});
        // Stored against their order, so that only ORDER BY puts them right.
        for (int pos = songs.size() - 1; pos >= 0; --pos)
            this->Store().Exec(QStringLiteral("INSERT INTO playlistItems (airDate,songID,pos) VALUES (?,?,?)"),
                               {airDate, songs[pos], pos * 10});
    }

    // The Unix time the engine judges the hour by: the server's clock, or
    // for SQLite, which has none, this computer's.
    qint64 ServerNow()
    {
        // SQLite falls out of the switch to this computer's clock. The other two engines ask their
        // server.
        switch (T::Kind) {
        case TEngine::Sqlite:
            break;
        case TEngine::MariaDb:
            return this->Store().Value(QStringLiteral("SELECT UNIX_TIMESTAMP()")).toLongLong();
        case TEngine::Postgres:
            return this->Store()
                .Value(QStringLiteral("SELECT CAST(floor(EXTRACT(EPOCH FROM now())) AS BIGINT)"))
                .toLongLong();
        }
        return QDateTime::currentSecsSinceEpoch();
    }

    std::optional<std::vector<std::shared_ptr<IPlaylistItem>>> Read(qint64 now)
    {
        // Each skip message is kept in Skipped. No playlist on air comes back as an empty
        // optional.
        return ReadCurrentPlaylist(this->Db(), now, [this](const QString& message) { Skipped.append(message); });
    }

    static QStringList FileNames(const std::vector<std::shared_ptr<IPlaylistItem>>& items)
    {
        QStringList names;
        for (const auto& item : items) names.append(Supports<IFilePlaylistItem>(item.get())->GetFileName());
        return names;
    }

    QStringList Skipped;
};

// On every server, those set up oddly included: a clock ahead, a mode that
// reads double quotes as names, the hour repeated in autumn.
TYPED_TEST_SUITE(CurrentPlaylistTest, TAllServers, TEngineNames);

// The servers read their own clocks, so the ages keep a margin on either
// side.
TYPED_TEST(CurrentPlaylistTest, LoadsThePlaylistOnAirWithinTheHourInItsOrder)
{
    // Ages of 3610 seconds (too old), 3590 (on air) and -600 (planned for later) leave only the
    // middle playlist.
    const qint64 now = this->ServerNow();
    // The backslash in the stored name comes back as a slash under BaseDir.
    this->AddSong(1, QStringLiteral("pop\\a.mp3"), QStringLiteral("A"));
    this->AddSong(2, QStringLiteral("b.mp3"), QStringLiteral("B"));
    this->AddSong(3, QStringLiteral("c.mp3"), QStringLiteral("C"));
    this->Store().Exec(QStringLiteral("INSERT INTO songData (songID,attribute,value) VALUES (2,'ENDTYPE','Fade')"));
    this->AddPlaylist(now - 3610, {3});
    this->AddPlaylist(now - 3590, {2, 1, 3});
    this->AddPlaylist(now + 600, {3});

    const auto items = this->Read(now);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(this->FileNames(*items),
              (QStringList{QStringLiteral("/music/b.mp3"), QStringLiteral("/music/pop/a.mp3"),
                           QStringLiteral("/music/c.mp3")}));
    const IPlaylistItem& first = *(*items)[0];
    EXPECT_EQ(first.GetArtist(), QStringLiteral("The Band"));
    EXPECT_EQ(first.GetTitle(), QStringLiteral("B"));
    EXPECT_EQ(first.GetEndType(), QStringLiteral("Fade"));
    EXPECT_EQ(first.GetDatabaseID(), 2);
    EXPECT_EQ(first.GetDuration(), 20000000);
    // A song without an ENDTYPE row has an empty end type.
    EXPECT_EQ((*items)[1]->GetEndType(), QString());
    EXPECT_TRUE(this->Skipped.isEmpty()) << this->Skipped.join(u'\n').toStdString();
}

TYPED_TEST(CurrentPlaylistTest, NothingOnAirWithinTheHourGivesNoPlaylist)
{
    const qint64 now = this->ServerNow();
    this->AddSong(1, QStringLiteral("a.mp3"));
    this->AddPlaylist(now - 3610, {1});
    this->AddPlaylist(now + 600, {1});
    EXPECT_FALSE(this->Read(now).has_value());
}

TYPED_TEST(CurrentPlaylistTest, ReadsAirDatesOfAnyNumericType)
{
    const bool postgres = TypeParam::Kind == TEngine::Postgres;
    const QString types[] = {
        QStringLiteral("DECIMAL(12,0)"),
        QStringLiteral("NUMERIC(14,2)"),
        postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("DOUBLE"),
    };
    const qint64 now = this->ServerNow();
    this->AddSong(1, QStringLiteral("a.mp3"));
    for (const QString& type : types) {
        SCOPED_TRACE(type.toStdString());
        // Playlists is dropped and recreated with each numeric type for airDate, and its items are
        // cleared, so each round holds one playlist.
        this->Store().Exec(QStringLiteral("DROP TABLE playlists"));
        this->Store().Exec(QStringLiteral("CREATE TABLE playlists (airDate %1 NOT NULL)").arg(type));
        this->Store().Exec(QStringLiteral("DELETE FROM playlistItems"));
        this->AddPlaylist(now - 60, {1});
        const auto items = this->Read(now);
        ASSERT_TRUE(items.has_value());
        EXPECT_EQ(this->FileNames(*items), QStringList{QStringLiteral("/music/a.mp3")});
    }
}

using AheadCurrentPlaylistTest = CurrentPlaylistTest<TAheadPostgresEngine>;

// The air dates are planned by the server's clock, so its clock judges the
// hour, not this computer's.
TEST_F(AheadCurrentPlaylistTest, TheHourIsTheServersHour)
{
    const qint64 ourNow = QDateTime::currentSecsSinceEpoch();
    const qint64 serverNow = ServerNow();
    // The playlist at our time minus 100 is over an hour old by the server's clock. Only the
    // server's one may be loaded, even though Read is given our time.
    ASSERT_GT(serverNow - ourNow, 3600) << "the server's clock is not ahead";
    AddSong(1, QStringLiteral("ours.mp3"));
    AddSong(2, QStringLiteral("servers.mp3"));
    AddPlaylist(ourNow - 100, {1});
    AddPlaylist(serverNow - 100, {2});
    const auto items = Read(ourNow);
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(FileNames(*items), QStringList{QStringLiteral("/music/servers.mp3")});
}

using ClockChangeCurrentPlaylistTest = CurrentPlaylistTest<TClockChangeMariaDbEngine>;

// In the hour repeated when the clocks go back, a local time names two
// moments, and the server's conversion of its own local time names the
// second pass: the hour is judged by the server's Unix time itself.
TEST_F(ClockChangeCurrentPlaylistTest, TheFirstPassOfTheRepeatedHourIsJudgedByTheServersUnixTime)
{
    // NOW() converted back to Unix time differs by 3600 seconds only during the first pass of the
    // repeated hour.
    ASSERT_EQ(Store().Value(QStringLiteral("SELECT UNIX_TIMESTAMP(NOW()) - UNIX_TIMESTAMP()")).toLongLong(), 3600)
        << "the server's clock has left the first pass of the repeated hour";
    const qint64 serverNow = ServerNow();
    AddSong(1, QStringLiteral("on-air.mp3"));
    AddSong(2, QStringLiteral("ahead.mp3"));
    AddPlaylist(serverNow - 100, {1});
    // Judged by the converted local time, which is an hour later, this playlist would count as on
    // air. Judged by the Unix time, it is 30 minutes ahead.
    AddPlaylist(serverNow + 1800, {2});
    const auto items = Read(QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(FileNames(*items), QStringList{QStringLiteral("/music/on-air.mp3")});
}

using SqliteCurrentPlaylistTest = CurrentPlaylistTest<TSqliteEngine>;

TEST_F(SqliteCurrentPlaylistTest, TheHourEndsBeforeItsLastSecond)
{
    const struct {
        qint64 age;
        bool loaded;
    } cases[] = {{-1, false}, {0, true}, {3599, true}, {3600, false}};
    // SQLite has no clock, so ages count from the time given to Read, and a fixed value makes the
    // boundaries exact.
    const qint64 now = 1800000000;
    AddSong(1, QStringLiteral("a.mp3"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        Store().Exec(QStringLiteral("DELETE FROM playlists"));
        Store().Exec(QStringLiteral("DELETE FROM playlistItems"));
        AddPlaylist(now - c.age, {1});
        const auto items = Read(now);
        EXPECT_EQ(items.has_value(), c.loaded);
        if (items) {
            EXPECT_EQ(FileNames(*items), QStringList{QStringLiteral("/music/a.mp3")});
        }
    }
}

TEST_F(SqliteCurrentPlaylistTest, SongsWithoutAUsableFileAreSkippedAndTold)
{
    const qint64 now = 1800000000;
    AddSong(1, QStringLiteral("../etc/passwd.mp3"));
    AddSong(2, QStringLiteral("a.mp3"));
    AddSong(3, QStringLiteral("/srv/b.mp3"));
    AddSong(4, QStringLiteral("missing.m3u"));
    AddSong(5, QStringLiteral("c.mp3"));
    // Songs that cannot be used are reported in playlist order, and the songs after them are still
    // loaded.
    AddPlaylist(now - 60, {1, 2, 3, 4, 5});

    const auto items = Read(now);
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(FileNames(*items), (QStringList{QStringLiteral("/music/a.mp3"), QStringLiteral("/music/c.mp3")}));
    ASSERT_EQ(Skipped.size(), 3);
    // A name that leaves BaseDir through .. and an absolute name outside it are both refused
    // before any loading.
    EXPECT_EQ(Skipped[0], QStringLiteral("Song 1 skipped: the file name \"../etc/passwd.mp3\" is not below /music/"));
    EXPECT_EQ(Skipped[1], QStringLiteral("Song 3 skipped: the file name \"/srv/b.mp3\" is not below /music/"));
    EXPECT_TRUE(Skipped[2].startsWith(QStringLiteral("Song 4 skipped: Error loading /music/missing.m3u")))
        << Skipped[2].toStdString();
}

TEST_F(SqliteCurrentPlaylistTest, AnEmptyBaseDirKeepsTheStoredName)
{
    // With no base directory, the stored absolute name is used as it is.
    Db().BaseDir.clear();
    AddSong(1, QStringLiteral("/srv/music/a.mp3"));
    AddPlaylist(1800000000 - 60, {1});
    const auto items = Read(1800000000);
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(FileNames(*items), QStringList{QStringLiteral("/srv/music/a.mp3")});
}

TEST_F(SqliteCurrentPlaylistTest, FailuresOfTheDatabaseRaise)
{
    const struct {
        const char* name;
        const char* breakIt;
        const char* error;
    } cases[] = {  // each breaks one more step
        {"a song record", "UPDATE songs SET duration='12x' WHERE idx=2", "'12x' is not a valid integer value"},
        {"the second statement", "DROP TABLE songs", "no such table: songs"},
        {"the first statement", "DROP TABLE playlists", "no such table: playlists"},
    };
    AddSong(1, QStringLiteral("a.mp3"));
    AddSong(2, QStringLiteral("b.mp3"));
    AddPlaylist(1800000000 - 60, {1, 2});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store().Exec(QString::fromLatin1(c.breakIt));
        // ErrorText returns the text of what Read raised, so one round's failure does not end the
        // test.
        const QString error = ErrorText([this] { Read(1800000000); });
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }
}

using MariaDbCurrentPlaylistTest = CurrentPlaylistTest<TMariaDbEngine>;

// An unsigned airDate makes the server's subtraction unsigned, and a row
// planned for later then fails the whole statement.
TEST_F(MariaDbCurrentPlaylistTest, AnUnsignedAirDateWithAFutureRowIsRefused)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Store().Exec(QStringLiteral("ALTER TABLE playlists MODIFY airDate INT UNSIGNED NOT NULL"));
    AddSong(1, QStringLiteral("a.mp3"));
    AddPlaylist(now - 60, {1});
    // With a row at now plus 600, now minus airDate is -600, which an unsigned result cannot hold.
    AddPlaylist(now + 600, {1});
    const QString error = ErrorText([&] { Read(now); });
    EXPECT_TRUE(error.contains(QLatin1String("BIGINT UNSIGNED value is out of range"))) << error.toStdString();
}

}  // namespace
