/*
 * Tests the song database connection: choosing a driver from the protocol text, running statements
 * only while connected, creating the song tables in a new SQLite file, keeping prepared statements
 * correct as tables change, and ending within timeouts on locks, lost links and frozen servers.
 * Each test builds a TSongDatabase, sets Protocol, HostName, Database and the like before
 * Connect(), then drives it through ExecSQL, OpenQuery and Dataset() or through TSongRecord. Typed
 * suites run one body per listed engine, with the fixture's Db() as the tested link and Store() as
 * a second client that sets up rows, holds locks or ends the link. Failures are compared by their
 * message text, caught as EBrondalo.
 */
#include "model/SongDatabase.h"

#include "model/SongRecord.h"
#include "platform/core/Errors.h"
#include "support/QtPrinters.h"
#include "support/SongDatabases.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Returns the message of the EBrondalo that fn throws, or an empty string when fn returns
// normally; any other exception is not caught here and reaches the test framework.
QString ErrorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const EBrondalo& e) {
        return e.Message();
    }
    return {};
}

// An empty error means Connect must succeed. The cases show that protocol matching ignores case
// and a version after a dash ("sqlite-3", "MySQL", "PostgreSQL-7.2") but not a leading blank ("
// sqlite" is refused). The server cases point into a missing folder, so they fail, and the message
// must name what the driver tried, e.g. the postgresql host folder plus "/.s.PGSQL.5432".
TEST(SongDatabase, ChoosesTheDriverByProtocol)
{
    TTempDir folder;
    struct TCase {
        const char* protocol;
        QString host;
        QString error;  // a part of the failure's text; empty: connects
    };
    // A path that does not exist, used as a socket file or socket folder, so no server can answer
    // there.
    const QString missing = folder.File(QStringLiteral("missing"));
    const TCase cases[] = {
        {"sqlite-3", {}, {}},
        {"SQLite", {}, {}},
        {"mysql-3.23", missing + "/my.sock", "'" + missing + "/my.sock'"},
        {"MySQL", missing + "/my.sock", "'" + missing + "/my.sock'"},
        {"mariadb-10", missing + "/my.sock", "'" + missing + "/my.sock'"},
        {"postgresql", missing, missing + "/.s.PGSQL.5432"},
        {"PostgreSQL-7.2", missing + ":5433", missing + ":5433/.s.PGSQL.5432"},
        {"postgresql", "127.0.0.1:1", "port 1 failed"},
        {"postgresql", "127.0.0.1:x", "127.0.0.1:x"},
        {"interbase-6", {}, "The database type interbase-6 is not supported."},
        {"firebird-1.5", {}, "The database type firebird-1.5 is not supported."},
        {"mssql", {}, "The database type mssql is not supported."},
        {"", {}, "The database type  is not supported."},
        {" sqlite", {}, "The database type  sqlite is not supported."},
    };
    for (const TCase& c : cases) {
        // Both traces are needed because one protocol appears with several hosts, postgresql three
        // times.
        SCOPED_TRACE(c.protocol);
        SCOPED_TRACE(c.host.toStdString());
        TSongDatabase db;
        db.Protocol = QString::fromUtf8(c.protocol);
        db.HostName = c.host;
        db.Database = folder.File(QStringLiteral("songs.db"));
        // Connect runs in every case; Connected() must then agree with whether an error was
        // expected.
        const QString error = ErrorOf([&] { db.Connect(); });
        EXPECT_EQ(db.Connected(), c.error.isEmpty());
        if (c.error.isEmpty())
            EXPECT_EQ(error, "");
        else
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    }
}

TEST(SongDatabase, ANewConnectionUsesSqliteAndRunsNothingUntilConnected)
{
    TTempDir folder;
    TSongDatabase db;
    EXPECT_EQ(db.Protocol, "sqlite-3");
    // Before Connect a statement is refused with a fixed message instead of reaching any driver.
    EXPECT_EQ(ErrorOf([&] { db.ExecSQL("SELECT 1"); }), "The song database is not connected.");
    db.Database = folder.File(QStringLiteral("songs.db"));
    db.Connect();
    // The value 2 binds to the placeholder, so row 0, column 0 holds 1 + 2 = 3.
    db.OpenQuery("SELECT 1 + ?", {2});
    EXPECT_EQ(db.Dataset().Field(0, 0).toInt(), 3);
    db.Disconnect();
    EXPECT_FALSE(db.Connected());
    // After Disconnect the same refusal comes back, so the object is fully back in the
    // not-connected state.
    EXPECT_EQ(ErrorOf([&] { db.OpenQuery("SELECT 1"); }), "The song database is not connected.");
}

TEST(SongDatabase, IntegersAsStatementText)
{
    // Zero becomes NULL rather than "0"; other values, including the int and int64 extremes, print
    // in decimal.
    EXPECT_EQ(IntToSQL(0), "NULL");
    EXPECT_EQ(IntToSQL(-5), "-5");
    EXPECT_EQ(IntToSQL(2147483647), "2147483647");
    EXPECT_EQ(Int64ToSQL(0), "NULL");
    // The minimum int64 is written as -9223372036854775807 - 1 because the literal
    // 9223372036854775808 does not fit a signed 64-bit integer before negation.
    EXPECT_EQ(Int64ToSQL(-9223372036854775807 - 1), "-9223372036854775808");
}

// Opens a plain Qt SQLite link to the same file under its own connection name, independent of
// TSongDatabase, so a test can inspect or lock the file from outside. The returned handle must be
// gone before QSqlDatabase::removeDatabase is called with that name, which is why callers keep it
// inside a block.
QSqlDatabase OpenSqlite(const QString& path, const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    EXPECT_TRUE(db.open());
    return db;
}

TEST(SongDatabaseSqlite, ANewFileGetsTheSongTables)
{
    TTempDir folder;
    const QString path = folder.File(QStringLiteral("new.db"));
    TSongDatabase db;
    db.Database = path;
    db.Connect();
    {
        QSqlDatabase check = OpenSqlite(path, QStringLiteral("new-file-check"));
        QSqlQuery query(check);
        ASSERT_TRUE(query.exec("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
        QStringList tables;
        while (query.next()) tables << query.value(0).toString();
        // Connect on a new file creates exactly these five tables.
        EXPECT_EQ(tables, QStringList({"artists", "playlistItems", "playlists", "songData", "songs"}));
        // Rows inserted from outside set only some columns, so the rest come from the created
        // tables' defaults; the duration is the text '70' and must load as the number 70.
        ASSERT_TRUE(query.exec("INSERT INTO songs (idx, title, filename, duration) VALUES (3, 'A', 'a.mp3', '70')"));
        ASSERT_TRUE(query.exec("INSERT INTO artists (idx, name) VALUES (4, 'B')"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("new-file-check"));

    TSongRecord song(&db, 3);
    EXPECT_EQ(song.Title, "A");
    EXPECT_EQ(song.Duration, 70);
    // Created and Updated were left out of the insert yet hold values above 40000, so the new
    // tables give them defaults.
    EXPECT_GT(song.Created, 40000);
    EXPECT_GT(song.Updated, 40000);
    song.SetArtist(4);
    // A duration beyond the 32-bit range must survive the write and a fresh load.
    song.SetDuration(1234567890123);
    song.SetAttribute("ENDTYPE", "stop");
    // A new record reads the file again, so the setters wrote through to the database.
    const TSongRecord loaded(&db, 3);
    EXPECT_EQ(loaded.GetArtistName(), "B");
    EXPECT_EQ(loaded.Duration, 1234567890123);
    EXPECT_EQ(loaded.GetAttribute("ENDTYPE"), "stop");
}

TEST(SongDatabaseSqlite, AnExistingFileIsLeftAsItIs)
{
    TTempDir folder;
    const QString path = folder.File(QStringLiteral("station.db"));
    {
        QSqlDatabase setup = OpenSqlite(path, QStringLiteral("existing-setup"));
        ASSERT_TRUE(QSqlQuery(setup).exec("CREATE TABLE other (x INTEGER)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("existing-setup"));
    // The bytes are kept to show that Connect and Disconnect on an existing database change
    // nothing in it.
    const QByteArray before = ReadFileBytes(path);

    TSongDatabase db;
    db.Database = path;
    db.Connect();
    // Loading a record fails with SQLite's own message because no songs table was added to a file
    // that already had tables.
    EXPECT_EQ(ErrorOf([&] { TSongRecord(&db, 1); }), "no such table: songs");
    db.Disconnect();
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(SongDatabaseSqlite, AMissingFolderIsNotCreated)
{
    TTempDir folder;
    TSongDatabase db;
    db.Database = folder.File(QStringLiteral("missing/songs.db"));
    // SQLite creates a missing file, not its folder; Connect must fail and leave no folder behind.
    EXPECT_NE(ErrorOf([&] { db.Connect(); }), "");
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(QFileInfo::exists(folder.File(QStringLiteral("missing"))));
}

TEST(SongDatabaseSqlite, AFileThatIsNoDatabaseIsRefusedAtConnect)
{
    TTempDir folder;
    const QString path = folder.File(QStringLiteral("notes.txt"));
    // 960 bytes of text that Connect itself must reject, before any statement runs, leaving the
    // file untouched.
    const QByteArray text = QByteArray("These are no songs, only a text of some length.\n").repeated(20);
    WriteFileBytes(path, text);
    TSongDatabase db;
    db.Database = path;
    EXPECT_EQ(ErrorOf([&] { db.Connect(); }), "file is not a database");
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(ReadFileBytes(path), text);
}

TEST(SongDatabaseSqlite, AWriteLockHeldElsewhereMakesASetterWaitThenFail)
{
    TTempDir folder;
    TSongDatabase db;
    db.Database = folder.File(QStringLiteral("songs.db"));
    db.Connect();
    db.ExecSQL("INSERT INTO songs (idx) VALUES (1)");
    TSongRecord song(&db, 1);
    {
        QSqlDatabase other = OpenSqlite(db.Database, QStringLiteral("lock-holder"));
        QSqlQuery lock(other);
        // BEGIN IMMEDIATE takes SQLite's write lock on the other link and keeps it until ROLLBACK.
        ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(ErrorOf([&] { song.SetTitle("Late"); }), "database is locked");
        // At least 4.5 seconds must pass, so the tested link waits for the lock that long before
        // giving up.
        EXPECT_GE(waited.elapsed(), 4500);
        ASSERT_TRUE(lock.exec("ROLLBACK"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));
    // With the lock released, the same record object writes, so the failed write left the link
    // usable.
    song.SetTitle("Now");
    EXPECT_EQ(TSongRecord(&db, 1).Title, "Now");
}

TEST(SongDatabaseSqlite, TransactionsNestByJoining)
{
    TTempDir folder;
    TSongDatabase db;
    db.Database = folder.File(QStringLiteral("songs.db"));
    db.Connect();
    db.ExecSQL("INSERT INTO songs (idx, title) VALUES (1, 'Old')");
    TSongRecord song(&db, 1);
    // The inner Transaction joins the outer one instead of committing alone: when the outer body
    // throws, the title set in the inner call is rolled back with the medium.
    EXPECT_EQ(ErrorOf([&] {
                  db.Transaction([&] {
                      db.Transaction([&] { song.SetTitle("Inner"); });
                      song.SetMedium(3);
                      throw EBrondalo("stop");
                  });
              }),
              "stop");
    // Medium reads 0 because the row was inserted without it and the value 3 was rolled back.
    const TSongRecord loaded(&db, 1);
    EXPECT_EQ(loaded.Title, "Old");
    EXPECT_EQ(loaded.Medium, 0);
}

TEST(SongDatabaseSqlite, AStatementLeavesNoLockBehind)
{
    TTempDir folder;
    TSongDatabase db;
    db.Database = folder.File(QStringLiteral("songs.db"));
    db.Connect();
    db.ExecSQL("INSERT INTO songs (idx, title) VALUES (1, 'Old')");
    // A read through the tested link comes first; an open read transaction left by it would keep
    // the writer below from committing.
    EXPECT_EQ(TSongRecord(&db, 1).GetAttribute("CUE"), "");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("no-wait-writer"));
        other.setDatabaseName(db.Database);
        // A busy timeout of zero makes the other link fail at once on any lock instead of waiting
        // for it.
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ASSERT_TRUE(other.open());
        QSqlQuery write(other);
        ASSERT_TRUE(write.exec("BEGIN IMMEDIATE"));
        ASSERT_TRUE(write.exec("UPDATE songs SET title='New' WHERE idx=1"));
        // COMMIT succeeds only when no other link holds a read lock, so the tested link kept none
        // after its statement.
        EXPECT_TRUE(write.exec("COMMIT")) << write.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("no-wait-writer"));
    // The tested link sees the committed title, so it does not keep reading an older snapshot.
    EXPECT_EQ(TSongRecord(&db, 1).Title, "New");
}

// The statements a connection keeps prepared, on every engine.
template <typename T>
class SongDatabaseStatementTest : public TSongDatabaseFixture<T> {};

TYPED_TEST_SUITE(SongDatabaseStatementTest, TAllEngines, TEngineNames);

// Another client changes the table between two runs of a statement prepared
// for it: the second run reads the table as it is now.
TYPED_TEST(SongDatabaseStatementTest, AStatementReadsTheTableAsItIsNow)
{
    // The row is written by Store(), a client other than the tested link.
    this->Store().Exec("INSERT INTO songs (idx, medium, duration) VALUES (1, 7, '70')");
    // This load runs the record's read against the original columns, so its statement is prepared
    // before the table changes.
    const TSongRecord before(&this->Db(), 1);
    EXPECT_EQ(before.Medium, 7);
    EXPECT_EQ(before.Duration, 70);
    // Dropping and re-adding both columns changes their types and positions under the statement
    // prepared above.
    for (const char* statement : {
             "ALTER TABLE songs DROP COLUMN medium",
             "ALTER TABLE songs ADD COLUMN medium DECIMAL(12,2)",
             "ALTER TABLE songs DROP COLUMN duration",
             "ALTER TABLE songs ADD COLUMN duration BIGINT",
             "UPDATE songs SET medium=9, duration=1234567890123 WHERE idx=1",
         })
        this->Store().Exec(QString::fromLatin1(statement));
    const TSongRecord after(&this->Db(), 1);
    EXPECT_EQ(after.Medium, 9);
    // 1234567890123 exceeds 32 bits, so the new BIGINT column must load in full.
    EXPECT_EQ(after.Duration, 1234567890123);
}

// More statement texts than the connection keeps prepared, each run twice,
// the second time in the other order.
TYPED_TEST(SongDatabaseStatementTest, EveryTextRunsAsItSaysHoweverManyThereAre)
{
    QList<int> numbers;
    // Twice TSongDatabaseStatements::Capacity distinct texts, so not all of them can stay prepared
    // at once.
    for (int n = 0; n < 2 * TSongDatabaseStatements::Capacity; ++n) numbers.append(n);
    for (int pass = 0; pass < 2; ++pass) {
        for (const int n : numbers) {
            SCOPED_TRACE(n);
            // The texts differ only in their constant, so running a prepared statement for the
            // wrong text gives a wrong sum: for n = 5 the text is SELECT ? + 5 with 1 bound,
            // expecting 6.
            this->Db().OpenQuery(QStringLiteral("SELECT ? + %1").arg(n), {1});
            EXPECT_EQ(this->Db().Dataset().Int64Field(0, 0), n + 1);
        }
        // The second pass runs the texts in reverse order, reaching first those the first pass
        // used last.
        std::reverse(numbers.begin(), numbers.end());
    }
}

// The servers' own behaviour: logins, lost links and their dialect.
template <typename T>
class SongDatabaseServerTest : public TSongDatabaseFixture<T> {
protected:
    // Ends the tested connection from the test's own one.
    void KillConnection()
    {
        const bool mariaDb = T::Kind == TEngine::MariaDb;
        // The id is read through the tested link itself, then Store() ends that session: KILL on
        // MariaDB, pg_terminate_backend on PostgreSQL, which waits up to 5000 ms for the backend
        // to exit.
        this->Db().OpenQuery(mariaDb ? "SELECT CONNECTION_ID()" : "SELECT pg_backend_pid()");
        const QString id = this->Db().Dataset().Field(0, 0).toString();
        this->Store().Exec(mariaDb ? "KILL " + id : "SELECT pg_terminate_backend(" + id + ", 5000)");
    }
};

TYPED_TEST_SUITE(SongDatabaseServerTest, TServerEngines, TEngineNames);

TYPED_TEST(SongDatabaseServerTest, AWrongPasswordIsNotInTheMessage)
{
    TSongDatabase db;
    this->Store().Configure(db);
    // A distinctive password makes it easy to check that the failure text does not repeat it.
    db.Password = QStringLiteral("Wrong-Secret-4711");
    const QString error = ErrorOf([&] { db.Connect(); });
    EXPECT_NE(error, "");
    EXPECT_FALSE(error.contains("Wrong-Secret-4711")) << error.toStdString();
    EXPECT_FALSE(db.Connected());
}

TYPED_TEST(SongDatabaseServerTest, ALostLinkFailsOnceThenReconnects)
{
    this->Store().Exec("INSERT INTO songs (idx, title) VALUES (1, 'Old')");
    TSongRecord song(&this->Db(), 1);
    // The link is cut on the server side; the tested object has not noticed yet.
    this->KillConnection();
    // The first call after the cut fails and marks the object not connected.
    EXPECT_NE(ErrorOf([&] { song.SetTitle("Lost"); }), "");
    EXPECT_FALSE(this->Db().Connected());
    // The next call reconnects by itself and writes; Store() confirms the row changed on the
    // server.
    song.SetTitle("Back");
    EXPECT_TRUE(this->Db().Connected());
    EXPECT_EQ(this->Store().Value("SELECT title FROM songs WHERE idx=1").toString(), "Back");
    // The statements prepared on the lost link are prepared again.
    EXPECT_EQ(TSongRecord(&this->Db(), 1).Title, "Back");
}

TYPED_TEST(SongDatabaseServerTest, ALinkLostInATransactionEndsIt)
{
    this->Store().Exec("INSERT INTO songs (idx, title) VALUES (1, 'Old')");
    TSongRecord song(&this->Db(), 1);
    // The link ends after the first setter inside one transaction. The whole call must fail, and
    // none of its writes may land, neither the title set before the cut nor the two medium writes
    // after it.
    EXPECT_NE(ErrorOf([&] {
                  this->Db().Transaction([&] {
                      song.SetTitle("Half");
                      this->KillConnection();
                      song.SetMedium(3);
                      song.SetMedium(4);
                  });
              }),
              "");
    const TSongRecord loaded(&this->Db(), 1);
    EXPECT_EQ(loaded.Title, "Old");
    EXPECT_EQ(loaded.Medium, 0);
}

// Servers that accept the link and then say nothing must not hold the main
// thread: the connect timeout ends the wait.
template <typename T>
class SongDatabaseTimeoutTest : public ::testing::Test {};

TYPED_TEST_SUITE(SongDatabaseTimeoutTest, TServerEngines, TEngineNames);

TYPED_TEST(SongDatabaseTimeoutTest, AServerThatDoesNotAnswerFailsWithinTheTimeout)
{
    TTempDir folder;
    const bool mariaDb = TypeParam::Kind == TEngine::MariaDb;
    // A listening socket where each client looks: the socket file itself for MariaDB, and for
    // PostgreSQL the fixed name .s.PGSQL.5432 inside the host folder.
    const QString socketPath = folder.File(mariaDb ? QStringLiteral("my.sock") : QStringLiteral(".s.PGSQL.5432"));
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    // sun_path has a fixed size including the terminating zero, so the encoded path must be
    // strictly shorter; the zeroed address supplies the terminator.
    ASSERT_LT(static_cast<size_t>(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Connections complete into the backlog of 4, but nothing accepts, reads or answers them, so
    // the client waits for a greeting that never comes.
    ASSERT_EQ(listen(listener, 4), 0);

    TSongDatabase db;
    db.Protocol = mariaDb ? QStringLiteral("mysql") : QStringLiteral("postgresql");
    db.HostName = mariaDb ? socketPath : folder.Path();
    db.Database = QStringLiteral("songs");
    db.User = QStringLiteral("station");
    db.Timeout = 2;
    QElapsedTimer waited;
    waited.start();
    EXPECT_NE(ErrorOf([&] { db.Connect(); }), "");
    // The wait must end well under 40 seconds though the server never answers.
    EXPECT_LT(waited.elapsed(), 40000);
    close(listener);
}

// A statement that waits for a lock another client holds is cancelled by
// the server before the caller's timeout: it fails with the server's word,
// the link stays open, and the write does not land once the lock is free.
TYPED_TEST(SongDatabaseServerTest, AWriteWaitingForALockFailsAndLandsNever)
{
    this->Store().Exec("INSERT INTO songs (idx, title) VALUES (1, 'Old')");
    TSongDatabase db;
    this->Store().Configure(db);
    // The server must cancel the lock wait itself and report it in its own words, while the link
    // stays open.
    db.Timeout = 2;
    db.Connect();
    TSongRecord song(&db, 1);
    // Store() opens a transaction and takes the row lock that the tested setter then waits for.
    this->Store().Exec("BEGIN");
    this->Store().Exec("UPDATE songs SET medium=1 WHERE idx=1");
    const QString error = ErrorOf([&] { song.SetTitle("Late"); });
    // The lock is freed only after the setter has failed.
    this->Store().Exec("ROLLBACK");
    const QString expected = TypeParam::Kind == TEngine::MariaDb ? "Lock wait timeout exceeded"
                                                                 : "canceling statement due to statement timeout";
    EXPECT_TRUE(error.contains(expected)) << error.toStdString();
    EXPECT_TRUE(db.Connected());
    // Waits for the lock itself: a write still queued for it would land first.
    EXPECT_EQ(this->Store().Value("SELECT title FROM songs WHERE idx=1 FOR UPDATE").toString(), "Old");
    // The same record writes normally once the lock is free.
    song.SetTitle("Now");
    EXPECT_EQ(this->Store().Value("SELECT title FROM songs WHERE idx=1").toString(), "Now");
}

// A server that stops answering, over TCP or its socket, while connecting,
// while it owes an answer and while the caller still writes to it: the call
// ends with an error and closes the link, and once the server answers again
// the next call connects anew.
template <typename T>
class SongDatabaseFreezeTest : public TSongDatabaseFixture<T> {};

TYPED_TEST_SUITE(SongDatabaseFreezeTest, TSecondServers, TEngineNames);

TYPED_TEST(SongDatabaseFreezeTest, AFrozenServerDoesNotHoldTheCaller)
{
    enum TPhase { Connecting, Reading, Writing };
    struct TCase {
        const char* name;
        bool tcp;
        TPhase phase;
    };
    const TCase cases[] = {
        {"TCP, connecting", true, Connecting},
        {"TCP, reading", true, Reading},
        {"TCP, writing", true, Writing},
        {"socket, connecting", false, Connecting},
        {"socket, reading", false, Reading},
        {"socket, writing", false, Writing},
    };
    this->Store().Exec("INSERT INTO songs (idx, title) VALUES (1, 'Old')");
    // More than the socket buffers of both ends hold, less than the server
    // takes in one packet.
    const QString huge(12 * 1024 * 1024, u'x');
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSongDatabase db;
        this->Store().Configure(db);
        // TCP cases replace the configured host with the TCP host; the others keep the host from
        // Configure.
        if (c.tcp) db.HostName = this->Store().TcpHost();
        db.Timeout = 1;
        // Only the connecting case starts unconnected; the others connect while the server still
        // answers.
        if (c.phase != Connecting) db.Connect();
        QString error;
        {
            // The server stays frozen while this object lives, until the end of the block, before
            // the checks that need it answering again.
            const TTestSongDatabase::TFreeze frozen(this->Store());
            switch (c.phase) {
            case Connecting:
                error = ErrorOf([&] { db.Connect(); });
                break;
            case Reading:
                error = ErrorOf([&] { TSongRecord(&db, 1); });
                break;
            case Writing:
                // The 12 MB parameter is more than both socket buffers hold, so the client blocks
                // while still writing the statement.
                error = ErrorOf([&] { db.ExecSQL("UPDATE songs SET title=? WHERE idx=1", {huge}); });
                break;
            }
            // Outlasted() false means the call returned while the freeze still held, so it did not
            // wait for the server.
            EXPECT_FALSE(frozen.Outlasted()) << "the call waited for the server";
        }
        EXPECT_NE(error, "");
        EXPECT_FALSE(db.Connected()) << error.toStdString();
        // Only the connecting case calls Connect again; in the others the record load below must
        // reconnect on its own.
        if (c.phase == Connecting) db.Connect();
        EXPECT_EQ(TSongRecord(&db, 1).Title, "Old");
        EXPECT_TRUE(db.Connected());
    }
}

template <typename T>
class MariaDbSessionTest : public TSongDatabaseFixture<T> {};

TYPED_TEST_SUITE(MariaDbSessionTest, TMariaDbServers, TEngineNames);

TYPED_TEST(MariaDbSessionTest, RunsTheEventScriptsStatementUnchanged)
{
    // airDate is one minute before now in Unix seconds, so the diff of about 60 passes the HAVING
    // filter between 0 and 3600.
    this->Store().Exec("INSERT INTO playlists (airDate) VALUES (UNIX_TIMESTAMP() - 60)");
    // The double-quoted alias and format string are sent as written; they read as strings only
    // when the session does not take double quotes as names.
    this->Db().OpenQuery("SELECT airDate, UNIX_TIMESTAMP()-airDate \"diff\", "
                         "DATE_FORMAT(FROM_UNIXTIME(airDate),\"%d.%m.%Y %H:%i\") FROM playlists "
                         "HAVING diff>=0 AND diff<3600");
    const TDataset& rows = this->Db().Dataset();
    ASSERT_EQ(rows.RecordCount(), 1);
    EXPECT_GE(rows.Field(0, 1).toInt(), 60);
    // Checks the two-digit day and month, four-digit year and time layout that the format string
    // asks for.
    static const QRegularExpression date("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$");
    EXPECT_TRUE(date.match(rows.Field(0, 2).toString()).hasMatch()) << rows.Field(0, 2).toString().toStdString();
}

// What a statement gives: its first value, or that it was refused.
QString Outcome(const std::function<QVariant()>& run)
{
    try {
        // The prefix keeps a statement whose value reads "refused" apart from one that was
        // refused.
        return QStringLiteral("value ") + run().toString();
    } catch (const std::exception&) {
        return QStringLiteral("refused");
    }
}

// Whatever modes a server sets, a statement means in the session what it
// means on a server as installed, which the station's server is; the second
// server's own modes read each of these otherwise.
TYPED_TEST(MariaDbSessionTest, StatementsMeanWhatTheyMeanOnAServerAsInstalled)
{
    const char* const statements[] = {
        "SELECT \"%d.%m.%Y\"",             // ANSI_QUOTES: a column's name
        "SELECT 'a' || 'b'",               // PIPES_AS_CONCAT: a concatenation
        "SELECT 'a\\tb'",                  // NO_BACKSLASH_ESCAPES: no tab
        "SELECT CAST(0 AS UNSIGNED) - 1",  // NO_UNSIGNED_SUBTRACTION: -1
    };
    // A separate client on a MariaDB server as installed gives the reference outcome for each
    // statement.
    TTestSongDatabase installed(TEngine::MariaDb);
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        const QString sql = QString::fromLatin1(statement);
        const QString expected = Outcome([&] { return installed.Value(sql); });
        EXPECT_EQ(Outcome([&] {
                      this->Db().OpenQuery(sql);
                      return this->Db().Dataset().Field(0, 0);
                  }),
                  expected);
        // Only the second server's modes differ, so only there must Store()'s own session disagree
        // with the reference, while the tested session still matches it.
        if (TypeParam::Server == TServer::Second) {
            EXPECT_NE(Outcome([&] { return this->Store().Value(sql); }), expected) << "the server's modes read it so";
        }
    }
}

using NonStrictMariaDb = TSongDatabaseFixture<TLaxMariaDbEngine>;

// The server would change these values without a word: a character its
// column cannot hold becomes "?", a text too long for its column is cut.
TEST_F(NonStrictMariaDb, AValueTheColumnCannotHoldIsRefusedAndTheOldOneStays)
{
    // A character that the latin1 and utf8mb3 columns below cannot hold.
    const QString emoji = QString::fromUtf8("Hit \xF0\x9F\x98\x80 now");
    // About a million characters, more than the title, comment and value columns accept.
    const QString megabyte(1024 * 1024, u'x');
    struct TCase {
        const char* name;
        const char* column;  // the column's new definition; empty: as the table has it
        std::function<void(TSongRecord&)> write;
        const char* read;
        const char* error;
    };
    const TCase cases[] = {
        {"latin1", "title VARCHAR(255) CHARACTER SET latin1 NOT NULL DEFAULT ''",
         [&](TSongRecord& s) { s.SetTitle(emoji); }, "SELECT title FROM songs WHERE idx=1",
         "Incorrect string value"},
        {"utf8mb3", "title VARCHAR(255) CHARACTER SET utf8mb3 NOT NULL DEFAULT ''",
         [&](TSongRecord& s) { s.SetTitle(emoji); }, "SELECT title FROM songs WHERE idx=1",
         "Incorrect string value"},
        {"long title", "", [&](TSongRecord& s) { s.SetTitle(megabyte); }, "SELECT title FROM songs WHERE idx=1",
         "Data too long for column 'title'"},
        {"long comment", "", [&](TSongRecord& s) { s.SetComment(megabyte); },
         "SELECT comment FROM songs WHERE idx=1", "Data too long for column 'comment'"},
        {"long attribute", "", [&](TSongRecord& s) { s.SetAttribute("CUE", megabyte); },
         "SELECT value FROM songData WHERE songID=1 AND attribute='CUE'", "Data too long for column 'value'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the character-set cases redefine the title column; the change stays for the later
        // cases, whose values are plain x characters.
        if (*c.column) Store().Exec(QStringLiteral("ALTER TABLE songs MODIFY ") + QLatin1String(c.column));
        // Each case starts from the same rows, so the old value can be checked after the refused
        // write.
        Store().Exec("DELETE FROM songs");
        Store().Exec("DELETE FROM songData");
        Store().Exec("INSERT INTO songs (idx, title, comment) VALUES (1, 'Old', 'Old')");
        Store().Exec("INSERT INTO songData (songID, attribute, value) VALUES (1, 'CUE', 'Old')");
        TSongRecord song(&Db(), 1);
        const QString error = ErrorOf([&] { c.write(song); });
        // Even on this lax server the write must fail with the server's error text.
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        // The stored value is still Old, so no changed form of the value was written.
        EXPECT_EQ(Store().Value(QLatin1String(c.read)).toString(), "Old");
    }
}

}  // namespace
