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
// scripts/test starts; it names their sockets in the environment.
enum class TEngine { Sqlite, MariaDb, Postgres };

template <TEngine E>
struct TEngineType {
    static constexpr TEngine Kind = E;
};
using TSqliteEngine = TEngineType<TEngine::Sqlite>;
using TMariaDbEngine = TEngineType<TEngine::MariaDb>;
using TPostgresEngine = TEngineType<TEngine::Postgres>;
using TAllEngines = ::testing::Types<TSqliteEngine, TMariaDbEngine, TPostgresEngine>;
using TServerEngines = ::testing::Types<TMariaDbEngine, TPostgresEngine>;

// Names the engines in the typed suites' test names.
struct TEngineNames {
    template <typename T>
    static std::string GetName(int)
    {
        return EngineName(T::Kind);
    }
    static std::string EngineName(TEngine engine);
};

// Why the engine's server cannot be reached (its variables are unset), or
// an empty text when it can.
QString MissingServer(TEngine engine);

// One database of its own for one test, named with the process id (tests
// run in parallel), holding the tables of a station's song database; dropped
// with the object. The test's own statements run on a second connection.
class TTestSongDatabase {
public:
    explicit TTestSongDatabase(TEngine engine);
    ~TTestSongDatabase();

    TTestSongDatabase(const TTestSongDatabase&) = delete;
    TTestSongDatabase& operator=(const TTestSongDatabase&) = delete;

    TEngine Engine() const { return FEngine; }
    // Protocol, host, database, user and password of this database.
    void Configure(TSongDatabase& db) const;

    // Runs a statement on the test's own connection; fails the test when the
    // server refuses it.
    void Exec(const QString& sql, const QList<QVariant>& values = {});
    // The rows a statement returns.
    QList<QList<QVariant>> Rows(const QString& sql, const QList<QVariant>& values = {});
    // The first column of the first row (a failure when there is none).
    QVariant Value(const QString& sql, const QList<QVariant>& values = {});

private:
    QSqlDatabase OpenAdmin(const QString& database);

    TEngine FEngine;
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
        const QString missing = MissingServer(T::Kind);
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
        FStore = std::make_unique<TTestSongDatabase>(T::Kind);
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
