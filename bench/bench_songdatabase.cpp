// Song records through the song database's connection against a plain
// prepared QSqlQuery doing the same work on a connection of its own to the
// same database: 10,000 loads of a TSongRecord, reading every field, and
// 10,000 SetTitle in one transaction. On SQLite and on the MariaDB and
// PostgreSQL servers that scripts/test-databases starts; a server whose
// variables are not set has no rows. Each iteration runs both sides in
// turn, so that a load on the machine weighs on both.
#include "model/SongDatabase.h"
#include "model/SongRecord.h"
#include "platform/core/Timer.h"
#include "support/SongDatabases.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int SongCount = 10'000;
constexpr int RowsPerInsert = 500;

const char* const LoadStatement =
    "SELECT medium,artist,title,cd,track,rotation,filename,comment,created,updated,duration FROM songs WHERE idx=?";

double Seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Check(bool done, const QSqlQuery& query)
{
    if (!done) throw std::runtime_error(query.lastError().text().toStdString());
}

// The songs 1 to SongCount, every column filled.
void FillSongs(TTestSongDatabase& store)
{
    for (int first = 1; first <= SongCount; first += RowsPerInsert) {
        QStringList rows;
        for (int id = first; id < first + RowsPerInsert; ++id)
            rows.append(QStringLiteral("(%1,1,2,'Title %1',3,4,5,'songs/%1.mp3','A comment','2024-03-05 06:07:08',"
                                       "'2024-04-01 10:00:00','1234567890')")
                            .arg(id));
        store.Exec(QStringLiteral("INSERT INTO songs (idx,medium,artist,title,cd,track,rotation,filename,comment,"
                                  "created,updated,duration) VALUES ") +
                   rows.join(u','));
    }
}

// A connection of Qt SQL alone to the database that db names.
class TPlainConnection {
public:
    explicit TPlainConnection(const TSongDatabase& db)
        : FName(QStringLiteral("plain")), FDb(QSqlDatabase::addDatabase(db.DriverName(), FName))
    {
        FDb.setDatabaseName(db.Database);
        if (db.DriverName() == QLatin1String("QMYSQL"))
            FDb.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + db.HostName);
        else
            FDb.setHostName(db.HostName);
        FDb.setUserName(db.User);
        FDb.setPassword(db.Password);
        if (!FDb.open()) throw std::runtime_error(FDb.lastError().text().toStdString());
    }
    ~TPlainConnection()
    {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }
    TPlainConnection(const TPlainConnection&) = delete;
    TPlainConnection& operator=(const TPlainConnection&) = delete;

    QSqlDatabase& Db() { return FDb; }

private:
    QString FName;
    QSqlDatabase FDb;
};

// A song's fields as the plain side reads them.
struct TPlainSong {
    int32_t Medium = 0, Artist = 0, CD = 0, Track = 0, Rotation = 0;
    QString Title, FileName, Comment;
    double Created = 0, Updated = 0;
    int64_t Duration = 0;
};

double DaysOf(const QVariant& value)
{
    return DateTimeToDays(value.toDateTime());
}

void PlainLoads(QSqlQuery& query)
{
    for (int id = 1; id <= SongCount; ++id) {
        query.bindValue(0, id);
        Check(query.exec() && query.next(), query);
        TPlainSong song;
        song.Medium = query.value(0).toInt();
        song.Artist = query.value(1).toInt();
        song.Title = query.value(2).toString();
        song.CD = query.value(3).toInt();
        song.Track = query.value(4).toInt();
        song.Rotation = query.value(5).toInt();
        song.FileName = query.value(6).toString();
        song.Comment = query.value(7).toString();
        song.Created = DaysOf(query.value(8));
        song.Updated = DaysOf(query.value(9));
        song.Duration = query.value(10).toString().toLongLong();
        benchmark::DoNotOptimize(song);
        // Closed once read, as the connection closes every statement.
        query.finish();
    }
}

void RecordLoads(TSongDatabase& db)
{
    for (int id = 1; id <= SongCount; ++id) {
        const TSongRecord song(&db, id);
        benchmark::DoNotOptimize(song.Duration);
    }
}

QString TitleOf(int run, int id)
{
    return QStringLiteral("Title %1-%2").arg(run).arg(id);
}

void PlainTitles(QSqlDatabase& db, QSqlQuery& query, int run)
{
    if (!db.transaction()) throw std::runtime_error(db.lastError().text().toStdString());
    for (int id = 1; id <= SongCount; ++id) {
        query.bindValue(0, TitleOf(run, id));
        query.bindValue(1, id);
        Check(query.exec(), query);
    }
    if (!db.commit()) throw std::runtime_error(db.lastError().text().toStdString());
}

void RecordTitles(TSongDatabase& db, std::vector<TSongRecord>& songs, int run)
{
    db.Transaction([&] {
        for (TSongRecord& song : songs) song.SetTitle(TitleOf(run, song.ID));
    });
}

// The database of one engine, filled, with both sides' connections.
struct TBench {
    explicit TBench(TEngine engine) : Store(engine)
    {
        FillSongs(Store);
        Store.Configure(Db);
        Db.Connect();
        Plain = std::make_unique<TPlainConnection>(Db);
    }

    TTestSongDatabase Store;
    TSongDatabase Db;
    std::unique_ptr<TPlainConnection> Plain;
};

// Runs the iterations, each timing the plain side and then ours; reports
// our time and the ratio to the plain side's.
void Compare(benchmark::State& state, const std::function<void(int run)>& plain,
             const std::function<void(int run)>& ours)
{
    double plainTotal = 0;
    double oursTotal = 0;
    int run = 0;
    for (auto _ : state) {
        plainTotal += Seconds([&] { plain(run++); });
        const double seconds = Seconds([&] { ours(run++); });
        oursTotal += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["plain_ms"] = 1000 * plainTotal / double(state.iterations());
    state.counters["ratio_to_plain"] = oursTotal / plainTotal;
}

void BM_Load(benchmark::State& state, TEngine engine)
{
    try {
        TBench bench(engine);
        QSqlQuery query(bench.Plain->Db());
        query.setForwardOnly(true);
        Check(query.prepare(QString::fromLatin1(LoadStatement)), query);
        Compare(
            state, [&](int) { PlainLoads(query); }, [&](int) { RecordLoads(bench.Db); });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_SetTitle(benchmark::State& state, TEngine engine)
{
    try {
        TBench bench(engine);
        std::vector<TSongRecord> songs;
        songs.reserve(SongCount);
        for (int id = 1; id <= SongCount; ++id) songs.emplace_back(&bench.Db, id);
        QSqlQuery query(bench.Plain->Db());
        Check(query.prepare(QStringLiteral("UPDATE songs SET title=? WHERE idx=?")), query);
        Compare(
            state, [&](int run) { PlainTitles(bench.Plain->Db(), query, run); },
            [&](int run) { RecordTitles(bench.Db, songs, run); });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const TEngine engine : {TEngine::Sqlite, TEngine::MariaDb, TEngine::Postgres}) {
        if (!MissingServer(engine).isEmpty()) continue;
        const std::string name = TEngineNames::EngineName(engine);
        benchmark::RegisterBenchmark(("BM_Load/" + name).c_str(), BM_Load, engine)
            ->Iterations(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_SetTitle/" + name).c_str(), BM_SetTitle, engine)
            ->Iterations(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
