#pragma once

#include "model/SongDatabase.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>

// The engines the song database runs on. The servers are the ones that
// scripts/test-databases starts; it names their sockets in the environment.
enum class TEngine { Sqlite, MariaDb, Postgres };

// Which of the engine's servers: the one set up as stations run it; the
// second one, set up oddly (MariaDB with a non-strict sql_mode of modes
// that change what statements say, PostgreSQL with its clock two hours
// ahead), which also listens on 127.0.0.1 and which tests may freeze; or
// MariaDB's third one, in Europe/Berlin in the hour repeated when the clocks
// go back in autumn. A test database on the second server holds that
// server's lock, so no other test uses it while one freezes it.
enum class TServer { Station, Second, ClockChange };

template <TEngine E, TServer S = TServer::Station>
struct TEngineType {
    static constexpr TEngine Kind = E;
    static constexpr TServer Server = S;
};
using TSqliteEngine = TEngineType<TEngine::Sqlite>;
using TMariaDbEngine = TEngineType<TEngine::MariaDb>;
using TPostgresEngine = TEngineType<TEngine::Postgres>;
using TLaxMariaDbEngine = TEngineType<TEngine::MariaDb, TServer::Second>;
using TAheadPostgresEngine = TEngineType<TEngine::Postgres, TServer::Second>;
using TClockChangeMariaDbEngine = TEngineType<TEngine::MariaDb, TServer::ClockChange>;
using TAllEngines = ::testing::Types<TSqliteEngine, TMariaDbEngine, TPostgresEngine>;
using TServerEngines = ::testing::Types<TMariaDbEngine, TPostgresEngine>;
using TSecondServers = ::testing::Types<TLaxMariaDbEngine, TAheadPostgresEngine>;
using TMariaDbServers = ::testing::Types<TMariaDbEngine, TLaxMariaDbEngine, TClockChangeMariaDbEngine>;
// Every engine on every server.
using TAllServers = ::testing::Types<TSqliteEngine, TMariaDbEngine, TPostgresEngine, TLaxMariaDbEngine,
                                     TAheadPostgresEngine, TClockChangeMariaDbEngine>;

// Names the engines in the typed suites' test names.
struct TEngineNames {
    template <typename T>
    static std::string GetName(int)
    {
        return EngineName(T::Kind, T::Server);
    }
    static std::string EngineName(TEngine engine, TServer server = TServer::Station);
};

// Why the engine's server cannot be reached (its variables are unset), or
// an empty text when it can.
QString MissingServer(TEngine engine, TServer server = TServer::Station);

// One database of its own for one test, named with the process id (tests
// run in parallel), holding the tables of a station's song database; dropped
// with the object. The test's own statements run on a second connection.
class TTestSongDatabase {
public:
    explicit TTestSongDatabase(TEngine engine, TServer server = TServer::Station);
    ~TTestSongDatabase();

    TTestSongDatabase(const TTestSongDatabase&) = delete;
    TTestSongDatabase& operator=(const TTestSongDatabase&) = delete;

    TEngine Engine() const { return FEngine; }
    // Protocol, host (the server's socket), database, user and password of
    // this database.
    void Configure(TSongDatabase& db) const;
    // The second server's address on 127.0.0.1, "127.0.0.1:port".
    QString TcpHost() const;
    // Stops the second server's processes with SIGSTOP until the object
    // returns; after a generous bound (a minute) they go on by themselves,
    // so that a call that waits for ever ends and fails its test.
    class TFreeze {
    public:
        explicit TFreeze(const TTestSongDatabase& store);
        ~TFreeze();
        TFreeze(const TFreeze&) = delete;
        TFreeze& operator=(const TFreeze&) = delete;
        // Whether the bound ran out before the test let the server go on.
        bool Outlasted() const;

    private:
        struct TState;
        std::unique_ptr<TState> FState;
    };

    // Runs a statement on the test's own connection; fails the test when the
    // server refuses it.
    void Exec(const QString& sql, const QList<QVariant>& values = {});
    // The rows a statement returns.
    QList<QList<QVariant>> Rows(const QString& sql, const QList<QVariant>& values = {});
    // The first column of the first row (a failure when there is none).
    QVariant Value(const QString& sql, const QList<QVariant>& values = {});

private:
    QSqlDatabase OpenAdmin(const QString& database);
    QString Setting(const char* name) const;

    // The second server's lock file, held locked while it is open. Taking
    // it resumes the server, which a test that died while it held the
    // server frozen left stopped.
    struct TServerLock {
        int Descriptor = -1;
        ~TServerLock();
    };

    TEngine FEngine;
    TServer FServer;
    TServerLock FServerLock;
    QString FName;
    std::unique_ptr<TTempDir> FFolder;
    QSqlDatabase FAdmin;
};

// A typed suite's fixture: the engine's test database and a connection to
// it. Skips, saying why, when the engine's server is not there.
template <typename T>
class TSongDatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = MissingServer(T::Kind, T::Server);
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
        FStore = std::make_unique<TTestSongDatabase>(T::Kind, T::Server);
        FStore->Configure(FDb);
        FDb.Connect();
    }

    TTestSongDatabase& Store() { return *FStore; }
    TSongDatabase& Db() { return FDb; }

private:
    // Declared first: the connection closes before its database is dropped.
    std::unique_ptr<TTestSongDatabase> FStore;
    TSongDatabase FDb;
};
