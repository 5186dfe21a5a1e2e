/*
 * Creates a throwaway song database for a test on SQLite, MariaDB or PostgreSQL, holding the
 * station's tables, and tears it down afterwards. Server details come from environment variables
 * named by a prefix chosen per engine and server. OpenAdmin opens a uniquely named Qt SQL
 * connection with them, and Run executes statements and throws on any failure. For a server
 * engine, the constructor creates a database under a unique name through a server-level
 * connection, and the destructor drops it the same way. The second server is shared, so its users
 * serialise on a file lock; TFreeze stops that server's processes, and a watchdog thread resumes
 * them after a minute at the latest.
 */
#include "support/SongDatabases.h"

#include "model/SongDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A station's tables as the playout system expects them. songData.value is
// kept short, so that a too-long value is refused on every engine; the
// SQLite duration column has no type, so an integer stays an integer there.
const char* const MariaDbSchema[] = {
    "CREATE TABLE songs (idx INT NOT NULL AUTO_INCREMENT PRIMARY KEY, medium INT NULL, artist INT NULL,"
    " title VARCHAR(255) NOT NULL DEFAULT '', cd INT NULL, track INT NULL, rotation INT NULL,"
    " filename VARCHAR(255) NOT NULL DEFAULT '', comment TEXT NULL, created DATETIME NULL,"
    " updated TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,"
    " duration VARCHAR(32) NULL, deleted TINYINT NULL) ENGINE=InnoDB",
    "CREATE TABLE songData (songID INT NOT NULL, attribute VARCHAR(32) NOT NULL, value VARCHAR(64) NULL,"
    " UNIQUE KEY (songID, attribute)) ENGINE=InnoDB",
    "CREATE TABLE artists (idx INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(255) NOT NULL DEFAULT '')"
    " ENGINE=InnoDB",
    "CREATE TABLE playlists (airDate INT NOT NULL PRIMARY KEY) ENGINE=InnoDB",
    "CREATE TABLE playlistItems (airDate INT NOT NULL, songID INT NOT NULL, pos INT NOT NULL,"
    " KEY (airDate, pos)) ENGINE=InnoDB",
};

// The same tables in PostgreSQL's types; SERIAL gives the auto-numbered idx.
const char* const PostgresSchema[] = {
    "CREATE TABLE songs (idx SERIAL PRIMARY KEY, medium INTEGER, artist INTEGER,"
    " title VARCHAR(255) NOT NULL DEFAULT '', cd INTEGER, track INTEGER, rotation INTEGER,"
    " filename VARCHAR(255) NOT NULL DEFAULT '', comment TEXT, created TIMESTAMP,"
    " updated TIMESTAMP DEFAULT now(), duration VARCHAR(32), deleted SMALLINT)",
    "CREATE TABLE songData (songID INTEGER NOT NULL, attribute VARCHAR(32) NOT NULL, value VARCHAR(64),"
    " UNIQUE (songID, attribute))",
    "CREATE TABLE artists (idx SERIAL PRIMARY KEY, name VARCHAR(255) NOT NULL DEFAULT '')",
    "CREATE TABLE playlists (airDate INTEGER PRIMARY KEY)",
    "CREATE TABLE playlistItems (airDate INTEGER NOT NULL, songID INTEGER NOT NULL, pos INTEGER NOT NULL)",
};

// SQLite does not enforce a VARCHAR length, so the CHECK holds songData.value to 64 characters, as
// the other engines do.
const char* const SqliteSchema[] = {
    "CREATE TABLE songs (idx INTEGER PRIMARY KEY, medium INTEGER, artist INTEGER,"
    " title TEXT NOT NULL DEFAULT '', cd INTEGER, track INTEGER, rotation INTEGER,"
    " filename TEXT NOT NULL DEFAULT '', comment TEXT, created TEXT, updated TEXT, duration, deleted INTEGER)",
    "CREATE TABLE songData (songID INTEGER NOT NULL, attribute TEXT NOT NULL,"
    " value TEXT CHECK (length(value) <= 64), UNIQUE (songID, attribute))",
    "CREATE TABLE artists (idx INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE playlists (airDate INTEGER PRIMARY KEY)",
    "CREATE TABLE playlistItems (airDate INTEGER NOT NULL, songID INTEGER NOT NULL, pos INTEGER NOT NULL)",
};

// Every engine but MariaDB takes the PostgreSQL names, and there every server other than the
// station server takes the "AHEAD" prefix.
QString Prefix(TEngine engine, TServer server)
{
    if (engine == TEngine::MariaDb) {
        switch (server) {
        case TServer::Station:
            return QStringLiteral("BRONDALO_TEST_MARIADB_");
        case TServer::Second:
            return QStringLiteral("BRONDALO_TEST_MARIADB_LAX_");
        case TServer::ClockChange:
            return QStringLiteral("BRONDALO_TEST_MARIADB_CLOCK_CHANGE_");
        }
    }
    return server == TServer::Station ? QStringLiteral("BRONDALO_TEST_PGSQL_")
                                      : QStringLiteral("BRONDALO_TEST_PGSQL_AHEAD_");
}

QString Setting(TEngine engine, TServer server, const char* name)
{
    // The variable's name is the prefix followed by name, such as "SOCKET"; an unset variable
    // reads as an empty string.
    return qEnvironmentVariable((Prefix(engine, server) + QLatin1String(name)).toLatin1().constData());
}

// The processes a PostgreSQL server forks (one per client, its workers):
// each runs in a group of its own, so only their parent names them.
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        // Only numeric entries under /proc are processes.
        if (!isPid) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may have ended since the listing was taken.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        // The name field can itself contain ") ", so the fields are taken after the last ')'.
        // Field 0 is then the state and field 1 the parent's pid: "12 (a b) S 7 ..." gives S and
        // 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == parent) children.push_back(pid);
    }
    return children;
}

// A server's process and the processes it started.
void ResumeServer(pid_t server)
{
    // Sends SIGCONT to the server and to each direct child; a process that is not stopped is
    // unaffected.
    kill(server, SIGCONT);
    for (const pid_t child : ChildrenOf(server)) kill(child, SIGCONT);
}

QString NextName(const char* prefix)
{
    // One counter for all callers in the process. Together with the pid it keeps names apart
    // across test processes sharing a server, giving names like prefix_4321_3.
    static int number = 0;
    return QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix)).arg(QCoreApplication::applicationPid()).arg(++number);
}

QSqlQuery Run(QSqlDatabase& db, const QString& sql, const QList<QVariant>& values)
{
    QSqlQuery query(db);
    // Without values, the SQL runs directly. With values, it is prepared and the values are bound
    // in order to its placeholders.
    const bool done = values.isEmpty() ? query.exec(sql)
                                       : (query.prepare(sql) && [&] {
                                             for (const QVariant& value : values) query.addBindValue(value);
                                             return query.exec();
                                         }());
    // Any refusal throws, carrying the statement and the driver's message.
    if (!done)
        throw std::runtime_error(("test statement refused: " + sql + ": " + query.lastError().text()).toStdString());
    return query;
}

}  // namespace

std::string TEngineNames::EngineName(TEngine engine, TServer server)
{
    switch (engine) {
    case TEngine::Sqlite:
        return "SQLite";
    case TEngine::MariaDb:
        switch (server) {
        case TServer::Station:
            return "MariaDB";
        case TServer::Second:
            return "MariaDBNonStrict";
        case TServer::ClockChange:
            return "MariaDBClockChange";
        }
        // Reached only for a server value outside the three cases, which gives an empty name.
        break;
    case TEngine::Postgres:
        return server == TServer::Station ? "PostgreSQL" : "PostgreSQLAhead";
    }
    return {};
}

QString MissingServer(TEngine engine, TServer server)
{
    // SQLite needs no server, so it is never missing. An empty result means the tests can run.
    if (engine == TEngine::Sqlite) return {};
    const QString variable = Prefix(engine, server) + QStringLiteral("SOCKET");
    // A non-empty socket variable means the server is there; otherwise the message names the
    // variable and the server.
    if (!qEnvironmentVariableIsEmpty(variable.toLatin1().constData())) return {};
    return QStringLiteral("%1 is not set: scripts/test starts the %2 server these tests use")
        .arg(variable, QString::fromStdString(TEngineNames::EngineName(engine, server)));
}

// Shared with the watchdog thread. It lives on the heap so that the thread's pointer stays valid
// for the freeze's whole life.
struct TTestSongDatabase::TFreeze::TState {
    std::vector<pid_t> Processes;
    std::mutex Lock;
    std::condition_variable Released;
    // Thawed is set by the destructor to release the watchdog. Outlasted is set by the watchdog
    // when its minute runs out first.
    bool Thawed = false;
    bool Outlasted = false;
    std::thread Bound;

    // Sending SIGCONT twice does no harm, because a running process ignores it.
    void Thaw()
    {
        for (const pid_t pid : Processes) kill(pid, SIGCONT);
    }
};

TTestSongDatabase::TFreeze::TFreeze(const TTestSongDatabase& store) : FState(std::make_unique<TState>())
{
    // The PID setting names the server process; toInt gives 0 when it is unset or not a number.
    const pid_t server = store.Setting("PID").toInt();
    if (server <= 0) throw std::runtime_error("the second server's process is not named");
    // The server first, so that it starts no process after the list is made.
    FState->Processes.push_back(server);
    if (kill(server, SIGSTOP) != 0) throw std::runtime_error("the second server could not be stopped");
    for (const pid_t child : ChildrenOf(server)) {
        FState->Processes.push_back(child);
        kill(child, SIGSTOP);
    }
    // The watchdog waits up to a minute for Thawed. On timeout it marks Outlasted and resumes the
    // processes, so a test stuck inside the freeze does not leave the server stopped.
    FState->Bound = std::thread([state = FState.get()] {
        std::unique_lock lock(state->Lock);
        if (state->Released.wait_for(lock, std::chrono::minutes(1), [state] { return state->Thawed; })) return;
        state->Outlasted = true;
        state->Thaw();
    });
}

TTestSongDatabase::TFreeze::~TFreeze()
{
    {
        // Thawed is set under the lock, so the watchdog's predicate cannot miss it.
        const std::lock_guard lock(FState->Lock);
        FState->Thawed = true;
    }
    FState->Released.notify_one();
    // The join comes before Thaw; when the watchdog has already thawed, this second SIGCONT
    // changes nothing.
    FState->Bound.join();
    FState->Thaw();
}

bool TTestSongDatabase::TFreeze::Outlasted() const
{
    const std::lock_guard lock(FState->Lock);
    return FState->Outlasted;
}

TTestSongDatabase::TTestSongDatabase(TEngine engine, TServer server) : FEngine(engine), FServer(server)
{
    // An exclusive flock on the second server's LOCK file is held for the object's whole life. It
    // is released when TServerLock's destructor closes the descriptor.
    if (server == TServer::Second) {
        FServerLock.Descriptor = open(Setting("LOCK").toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (FServerLock.Descriptor < 0 || flock(FServerLock.Descriptor, LOCK_EX) != 0)
            throw std::runtime_error("the second server's lock cannot be taken");
        // The server's processes get SIGCONT before any connection is made; this has no effect on
        // a running server.
        if (const pid_t pid = Setting("PID").toInt(); pid > 0) ResumeServer(pid);
    }
    // first and last bound the chosen engine's schema statements.
    const char* const* first = nullptr;
    const char* const* last = nullptr;
    switch (engine) {
    case TEngine::Sqlite:
        // SQLite's database is a file in a fresh temporary folder.
        FFolder = std::make_unique<TTempDir>();
        FName = FFolder->File(QStringLiteral("songs.db"));
        first = std::begin(SqliteSchema);
        last = std::end(SqliteSchema);
        break;
    case TEngine::MariaDb:
        FName = NextName("brondalo");
        first = std::begin(MariaDbSchema);
        last = std::end(MariaDbSchema);
        break;
    case TEngine::Postgres:
        FName = NextName("brondalo");
        first = std::begin(PostgresSchema);
        last = std::end(PostgresSchema);
        break;
    }
    if (engine != TEngine::Sqlite) {
        // MariaDB connects without a database and PostgreSQL to its postgres database, because the
        // new database does not exist yet.
        QSqlDatabase server = OpenAdmin(engine == TEngine::MariaDb ? QString() : QStringLiteral("postgres"));
        Run(server, QStringLiteral("CREATE DATABASE ") + FName, {});
        const QString connection = server.connectionName();
        // Every handle to a connection must be gone before removeDatabase, hence the reset.
        server = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }
    // FAdmin, on the new database, runs every later statement.
    FAdmin = OpenAdmin(FName);
    for (const char* const* statement = first; statement != last; ++statement)
        Run(FAdmin, QString::fromLatin1(*statement), {});
}

TTestSongDatabase::~TTestSongDatabase()
{
    // Close, drop the handle, then remove the named connection, because removeDatabase needs no
    // handle left.
    const QString connection = FAdmin.connectionName();
    FAdmin.close();
    FAdmin = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
    if (FEngine == TEngine::Sqlite) return;
    QSqlDatabase server = OpenAdmin(FEngine == TEngine::MariaDb ? QString() : QStringLiteral("postgres"));
    // PostgreSQL drops a database that still has sessions only with WITH (FORCE). A failed drop is
    // not reported.
    QSqlQuery(server).exec(QStringLiteral("DROP DATABASE ") + FName +
                           (FEngine == TEngine::Postgres ? QStringLiteral(" WITH (FORCE)") : QString()));
    const QString serverConnection = server.connectionName();
    server.close();
    server = QSqlDatabase();
    QSqlDatabase::removeDatabase(serverConnection);
}

TTestSongDatabase::TServerLock::~TServerLock()
{
    // -1 when no lock file was opened, in which case nothing is closed.
    if (Descriptor >= 0) close(Descriptor);
}

QSqlDatabase TTestSongDatabase::OpenAdmin(const QString& database)
{
    // Indexed by the TEngine value, so the enum's values 0, 1 and 2 must be SQLite, MariaDB and
    // PostgreSQL in that order.
    static const char* const drivers[] = {"QSQLITE", "QMYSQL", "QPSQL"};
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QLatin1String(drivers[static_cast<int>(FEngine)]), NextName("test-admin"));
    db.setDatabaseName(database);
    if (FEngine == TEngine::MariaDb) {
        // MariaDB is reached over a Unix socket. For PostgreSQL, a host name that is a path is
        // taken as the socket directory.
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + Setting("SOCKET"));
    } else if (FEngine == TEngine::Postgres) {
        db.setHostName(Setting("SOCKET"));
    }
    if (FEngine != TEngine::Sqlite) {
        db.setUserName(Setting("USER"));
        db.setPassword(Setting("PASSWORD"));
    }
    if (!db.open()) throw std::runtime_error(("test connection failed: " + db.lastError().text()).toStdString());
    return db;
}

QString TTestSongDatabase::Setting(const char* name) const
{
    return ::Setting(FEngine, FServer, name);
}

void TTestSongDatabase::Configure(TSongDatabase& db) const
{
    // Indexed by engine, in the same order as the drivers above.
    static const char* const protocols[] = {"sqlite-3", "mysql-3.23", "postgresql-7.2"};
    db.Protocol = QLatin1String(protocols[static_cast<int>(FEngine)]);
    db.Database = FName;
    // SQLite needs only the protocol and the file name.
    if (FEngine == TEngine::Sqlite) return;
    db.HostName = Setting("SOCKET");
    db.User = Setting("USER");
    db.Password = Setting("PASSWORD");
}

QString TTestSongDatabase::TcpHost() const
{
    return QStringLiteral("127.0.0.1:") + Setting("PORT");
}

void TTestSongDatabase::Exec(const QString& sql, const QList<QVariant>& values)
{
    Run(FAdmin, sql, values);
}

QList<QList<QVariant>> TTestSongDatabase::Rows(const QString& sql, const QList<QVariant>& values)
{
    QSqlQuery query = Run(FAdmin, sql, values);
    QList<QList<QVariant>> rows;
    while (query.next()) {
        QList<QVariant> row;
        // One QVariant per column, in column order.
        for (int i = 0; i < query.record().count(); ++i) row.append(query.value(i));
        rows.append(row);
    }
    return rows;
}

QVariant TTestSongDatabase::Value(const QString& sql, const QList<QVariant>& values)
{
    const QList<QList<QVariant>> rows = Rows(sql, values);
    // Throws when the query gives no row. Otherwise it returns the first column of the first row,
    // so SELECT COUNT(*) gives the count.
    if (rows.isEmpty() || rows[0].isEmpty()) throw std::runtime_error(("no value from: " + sql).toStdString());
    return rows[0][0];
}
