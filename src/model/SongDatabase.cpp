#include "model/SongDatabase.h"

#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString SqliteDriver = QStringLiteral("QSQLITE");
const QString MysqlDriver = QStringLiteral("QMYSQL");
const QString PostgresDriver = QStringLiteral("QPSQL");

// SQLite waits 5 s for a lock that another program holds.
const QString SqliteOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");

// A server that stops answering must not hold the main thread. MariaDB's
// client library bounds connecting, each read and each write itself; libpq
// bounds connecting only, so a deadline of our own watches its exchanges.
QString MysqlOptions(int seconds)
{
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%1")
        .arg(seconds);
}

// The server cancels a statement that runs longer than four fifths of the
// timeout (one waiting for a lock): it fails with the server's message, the
// link stays open, and no write lands after the caller was told it failed.
// Keepalives and the TCP user timeout end a link whose host is gone or
// unreachable also where the deadline does not watch: in the statements the
// driver runs itself while it opens the link.
QString PostgresOptions(int seconds)
{
    return QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;keepalives_interval=1;"
                          "keepalives_count=%1;tcp_user_timeout=%3;options='-c statement_timeout=%4'")
        .arg(seconds)
        .arg(std::max(1, seconds / 2))
        .arg(qint64(seconds) * 1000)
        .arg(qint64(seconds) * 800);
}

// The session's whole sql_mode is set, whatever the server's: strict, so
// that a value the column cannot hold (a character outside its character
// set, a text longer than it) is refused instead of being changed without a
// word; and free of the modes that change what a statement says (double
// quotes read as names, || as concatenation, backslashes as plain
// characters, ...), so that every statement means what it means on a server
// as installed. NO_AUTO_CREATE_USER, which concerns GRANT only, is left out:
// MySQL 8 no longer knows it. Lock waits end before the client's timeout,
// as on PostgreSQL (whole seconds only here).
QString MysqlSession(int seconds)
{
    return QStringLiteral("SET SESSION sql_mode='STRICT_TRANS_TABLES,STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,"
                          "NO_ENGINE_SUBSTITUTION', SESSION innodb_lock_wait_timeout=%1, SESSION lock_wait_timeout=%1")
        .arg(std::max<qint64>(1, qint64(seconds) * 4 / 5));
}

// The tables a new SQLite file gets: the songs with their attributes and
// artists, and the planned playlists that the event scripts read.
const char* const SqliteSchema[] = {
    "CREATE TABLE songs ("
    " idx INTEGER PRIMARY KEY,"
    " medium INTEGER, artist INTEGER,"
    " title TEXT NOT NULL DEFAULT '',"
    " cd INTEGER, track INTEGER, rotation INTEGER,"
    " filename TEXT NOT NULL DEFAULT '',"
    " comment TEXT,"
    " created TEXT DEFAULT (datetime('now','localtime')),"
    " updated TEXT DEFAULT (datetime('now','localtime')),"
    " duration TEXT,"
    " deleted INTEGER)",
    // A statement that sets updated itself keeps its value.
    "CREATE TRIGGER songs_updated AFTER UPDATE ON songs FOR EACH ROW"
    " WHEN NEW.updated IS OLD.updated"
    " BEGIN UPDATE songs SET updated=datetime('now','localtime') WHERE idx=NEW.idx; END",
    "CREATE TABLE songData ("
    " songID INTEGER NOT NULL, attribute TEXT NOT NULL, value TEXT,"
    " UNIQUE(songID, attribute))",
    "CREATE TABLE artists (idx INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE playlists (airDate INTEGER PRIMARY KEY)",
    "CREATE TABLE playlistItems (airDate INTEGER NOT NULL, songID INTEGER NOT NULL, pos INTEGER NOT NULL)",
    "CREATE INDEX playlistItems_airDate ON playlistItems (airDate, pos)",
};

QString DriverFor(const QString& protocol)
{
    if (protocol.startsWith(QLatin1String("mysql"), Qt::CaseInsensitive) ||
        protocol.startsWith(QLatin1String("mariadb"), Qt::CaseInsensitive))
        return MysqlDriver;
    if (protocol.startsWith(QLatin1String("sqlite"), Qt::CaseInsensitive)) return SqliteDriver;
    if (protocol.startsWith(QLatin1String("postgresql"), Qt::CaseInsensitive)) return PostgresDriver;
    throw EBrondalo(Format(_("The database type %s is not supported."), {protocol}));
}

bool IsPort(const QString& text)
{
    if (text.isEmpty() || text.size() > 5) return false;
    if (!std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    const int port = text.toInt();
    return port > 0 && port <= 65535;
}

// The server's text where it sent one, else the driver's own.
QString ErrorText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
}

// Whether a failed statement leaves the link unusable: Qt's connection
// errors, MariaDB's "gone away", "lost connection" and "killed", and
// PostgreSQL's connection and shutdown states or libpq's own failures,
// which carry no state.
bool LinkLost(const QSqlDatabase& db, const QSqlError& error)
{
    if (error.type() == QSqlError::ConnectionError || ErrorText(error).isEmpty()) return true;
    const QString code = error.nativeErrorCode();
    if (db.driverName() == MysqlDriver) {
        static const QStringList lost = {QStringLiteral("1927"), QStringLiteral("2006"), QStringLiteral("2013"),
                                         QStringLiteral("2055"), QStringLiteral("4031")};
        return lost.contains(code);
    }
    if (db.driverName() == PostgresDriver)
        return code.isEmpty() || code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0"));
    return false;
}

// Whether the server refused a NULL for a column that is NOT NULL.
bool RefusesNull(const QSqlDatabase& db, const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    if (db.driverName() == MysqlDriver) return code == QLatin1String("1048");
    if (db.driverName() == PostgresDriver) return code == QLatin1String("23502");
    return code == QLatin1String("1299");  // SQLITE_CONSTRAINT_NOTNULL
}

// Whether a prepared statement failed because its tables changed since it
// was prepared: PostgreSQL refuses a plan whose rows would change their
// types, MariaDB's client one whose rows have another number of columns.
bool StalePlan(const QSqlDatabase& db, const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    if (db.driverName() == MysqlDriver) return code == QLatin1String("2057");
    if (db.driverName() == PostgresDriver) return code == QLatin1String("0A000");
    return false;
}

QList<int> ColumnTypes(const QSqlRecord& record)
{
    QList<int> types;
    types.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) types.append(record.field(i).metaType().id());
    return types;
}

int NextConnectionNumber()
{
    static int number = 0;
    return ++number;
}

// The socket of a PostgreSQL link, -1 for other drivers or a closed link.
int PostgresSocket(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    // Qt names the type by the struct behind libpq's typedef.
    const QByteArray type = handle.typeName();
    if (type != "pg_conn*" && type != "PGconn*") return -1;
    PGconn* const connection = *static_cast<PGconn* const*>(handle.constData());
    return connection ? PQsocket(connection) : -1;
}

bool IsNumberType(const QMetaType& type)
{
    switch (type.id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

std::optional<int64_t> WholeDouble(double value)
{
    // 2^63 is exact as a double; the range is [-2^63, 2^63).
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value != std::trunc(value) || value < -limit || value >= limit) return std::nullopt;
    return static_cast<int64_t>(value);
}

// A number as the driver hands it over in text: DECIMAL and NUMERIC with
// all their digits ("1830000000.00"), MariaDB's DOUBLE as the server
// prints it ("1e20").
std::optional<int64_t> WholeNumberText(const QString& text)
{
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = QStringView(text).left(point < 0 ? text.size() : point);
    const QStringView fraction = point < 0 ? QStringView() : QStringView(text).mid(point + 1);
    if (std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c == u'0'; })) {
        bool ok = false;
        const qlonglong value = whole.toLongLong(&ok, 10);
        if (ok) return value;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? WholeDouble(value) : std::nullopt;
}

[[noreturn]] void NotAnInteger(const QVariant& value)
{
    throw EBrondalo(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
}

}  // namespace

const QVariant& TDataset::Field(int row, int column) const
{
    if (row < 0 || row >= RecordCount()) throw EBrondalo(Format("List index out of bounds (%d)", {row}));
    if (column < 0 || column >= FFieldCount) throw EBrondalo(Format("List index out of bounds (%d)", {column}));
    return FRows[row][column];
}

int64_t TDataset::Int64Field(int row, int column) const
{
    const QVariant& value = Field(row, column);
    if (value.isNull()) return 0;
    if (const std::optional<int64_t> number = WholeNumber(row, column)) return *number;
    return StrToInt64(value.toString());
}

int32_t TDataset::IntField(int row, int column) const
{
    const QVariant& value = Field(row, column);
    if (value.isNull()) return 0;
    const std::optional<int64_t> number = WholeNumber(row, column);
    if (!number) return StrToInt(value.toString());
    if (*number < std::numeric_limits<int32_t>::min() || *number > std::numeric_limits<int32_t>::max())
        NotAnInteger(value);
    return static_cast<int32_t>(*number);
}

std::optional<int64_t> TDataset::WholeNumber(int row, int column) const
{
    const QVariant& value = Field(row, column);
    std::optional<int64_t> number;
    switch (value.metaType().id()) {
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<int64_t>::max())) NotAnInteger(value);
        return value.toLongLong();
    case QMetaType::Float:
    case QMetaType::Double:
        number = WholeDouble(value.toDouble());
        break;
    case QMetaType::QString:
        if (!FNumberColumns[column]) return std::nullopt;
        number = WholeNumberText(value.toString());
        break;
    default:
        if (!IsNumberType(value.metaType())) return std::nullopt;
        return value.toLongLong();
    }
    if (!number) NotAnInteger(value);
    return number;
}

void TDataset::Clear()
{
    FRows.clear();
    FFieldCount = 0;
    FNumberColumns.clear();
}

void TDataset::Fill(QSqlQuery& query, const QSqlRecord& columns)
{
    FFieldCount = columns.count();
    for (int i = 0; i < FFieldCount; ++i) FNumberColumns.append(IsNumberType(columns.field(i).metaType()));
    while (query.next()) {
        QList<QVariant> row;
        row.reserve(FFieldCount);
        for (int i = 0; i < FFieldCount; ++i) row.append(query.value(i));
        FRows.append(std::move(row));
    }
}

TSongDatabase::TSongDatabase(QObject* owner)
    : QObject(owner), FConnectionName(QStringLiteral("TSongDatabase-%1").arg(NextConnectionNumber()))
{
}

TSongDatabase::~TSongDatabase()
{
    Close();
}

void TSongDatabase::Connect()
{
    if (FDb.isOpen()) return;
    Open();
    FActive = true;
}

void TSongDatabase::Disconnect()
{
    FActive = false;
    Close();
}

QString TSongDatabase::DriverName() const
{
    return DriverFor(Protocol);
}

bool TSongDatabase::Connected() const
{
    return FDb.isOpen();
}

void TSongDatabase::Open()
{
    const QString driver = DriverFor(Protocol);
    Close();
    FDb = QSqlDatabase::addDatabase(driver, FConnectionName);
    FDb.setDatabaseName(Database);
    if (driver == SqliteDriver) {
        FDb.setConnectOptions(SqliteOptions);
    } else {
        FDb.setUserName(User);
        FDb.setPassword(Password);
        QString options = driver == MysqlDriver ? MysqlOptions(TimeoutSeconds()) : PostgresOptions(TimeoutSeconds());
        const int colon = HostName.lastIndexOf(u':');
        if (HostName.startsWith(u'/')) {
            if (driver == MysqlDriver)
                options += QStringLiteral(";UNIX_SOCKET=") + HostName;
            else
                FDb.setHostName(HostName);
        } else if (colon > 0 && HostName.indexOf(u':') == colon && IsPort(HostName.mid(colon + 1))) {
            FDb.setHostName(HostName.left(colon));
            FDb.setPort(HostName.mid(colon + 1).toInt());
        } else if (!HostName.isEmpty()) {
            FDb.setHostName(HostName);
        }
        FDb.setConnectOptions(options);
    }
    if (!FDb.open()) {
        const QString text = ErrorText(FDb.lastError());
        Close();
        throw EBrondalo(text.isEmpty() ? _("The song database is not connected.") : text);
    }
    if (driver == PostgresDriver) return;
    try {
        if (driver == MysqlDriver)
            ExecSQL(MysqlSession(TimeoutSeconds()));
        else
            CreateSchemaIfNew();
    } catch (...) {
        Close();
        throw;
    }
}

void TSongDatabase::Close()
{
    FDataset.Clear();
    FStatements.Clear();
    if (!FDb.isValid()) return;
    FDb.close();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FConnectionName);
}

void TSongDatabase::DropLink()
{
    FStatements.Clear();
    FDb.close();
}

void TSongDatabase::EnsureOpen()
{
    if (FDb.isOpen()) return;
    // A link lost inside a transaction is not opened again behind the
    // caller's back: the rest would run outside the transaction.
    if (!FActive || FTransactionDepth > 0) throw EBrondalo(_("The song database is not connected."));
    Open();
}

// Only a file without tables is new: an existing song database is never
// altered, whatever it holds.
void TSongDatabase::CreateSchemaIfNew()
{
    OpenQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const bool isNew = FDataset.Field(0, 0).toLongLong() == 0;
    FDataset.Clear();
    if (!isNew) return;
    Transaction([this] {
        for (const char* statement : SqliteSchema) ExecSQL(QString::fromLatin1(statement));
    });
}

void TSongDatabase::OpenQuery(const QString& sql, const QList<QVariant>& values)
{
    Execute(sql, values, true);
}

void TSongDatabase::ExecSQL(const QString& sql, const QList<QVariant>& values)
{
    Execute(sql, values, false);
}

void TSongDatabase::ExecSQLNullAsZero(const QString& sql, const QList<QVariant>& values,
                                      const QList<QVariant>& zeros)
{
    // PostgreSQL ends the whole transaction at a refused statement; inside
    // one, a savepoint keeps what ran before.
    const bool savepoint = FTransactionDepth > 0 && FDb.driverName() == PostgresDriver;
    const QString name = QStringLiteral("null_as_zero");
    if (savepoint) ExecSQL(QStringLiteral("SAVEPOINT ") + name);
    std::optional<QSqlError> error = TryExecute(sql, values, false);
    if (error && RefusesNull(FDb, *error)) {
        if (savepoint) ExecSQL(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
        error = TryExecute(sql, zeros, false);
    }
    if (error) Fail(*error);
    if (savepoint) ExecSQL(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

void TSongDatabase::Execute(const QString& sql, const QList<QVariant>& values, bool rows)
{
    if (const std::optional<QSqlError> error = TryExecute(sql, values, rows)) Fail(*error);
}

std::optional<QSqlError> TSongDatabase::TryExecute(const QString& sql, const QList<QVariant>& values, bool rows)
{
    FDataset.Clear();
    EnsureOpen();
    // A statement without values runs as it stands: its "%" and ":" are the
    // server's, not placeholders.
    const auto run = [&] { return values.isEmpty() ? RunDirect(sql, rows) : RunPrepared(sql, values, rows); };
    // One reference is all the exchange holds: no allocation per statement.
    const std::optional<QSqlError> error = Exchange([&run] { return run(); });
    if (error) FDataset.Clear();
    return error;
}

QSqlQuery TSongDatabase::NewQuery() const
{
    QSqlQuery query(FDb);
    query.setForwardOnly(true);
    // DECIMAL and NUMERIC come as their text, not as a double that rounds
    // what has more than 15 digits.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return query;
}

std::optional<QSqlError> TSongDatabase::RunDirect(const QString& sql, bool rows)
{
    QSqlQuery query = NewQuery();
    if (!query.exec(sql)) return EndQuery(query, query.lastError());
    return rows ? ReadRows(query, query.record()) : EndQuery(query, std::nullopt);
}

std::optional<QSqlError> TSongDatabase::RunPrepared(const QString& sql, const QList<QVariant>& values, bool rows)
{
    TSongDatabaseStatements::TStatement* statement = FStatements.Find(sql);
    const bool fresh = statement == nullptr;
    if (fresh) {
        QSqlQuery query = NewQuery();
        if (!query.prepare(sql)) return query.lastError();
        statement = &FStatements.Add(sql, {std::move(query), std::nullopt});
    }
    const TRun run = Run(*statement, values, rows);
    // A statement that the server refused stays prepared for other values.
    // One prepared before another client changed its tables is prepared
    // again, and run again unless PostgreSQL has ended the transaction
    // already (there, it cannot even be freed: the server keeps it until
    // the link closes).
    if (!run.Stale) return run.Error;
    FStatements.Remove(sql);
    if (fresh || (run.Error && FTransactionDepth > 0 && FDb.driverName() == PostgresDriver)) return run.Error;
    return RunPrepared(sql, values, rows);
}

TSongDatabase::TRun TSongDatabase::Run(TSongDatabaseStatements::TStatement& statement, const QList<QVariant>& values,
                                       bool rows)
{
    QSqlQuery& query = statement.Query;
    for (int i = 0; i < values.size(); ++i) query.bindValue(i, values[i]);
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        return {EndQuery(query, error), StalePlan(FDb, error)};
    }
    if (!rows) return {EndQuery(query, std::nullopt), false};
    const QSqlRecord columns = query.record();
    // MariaDB's driver would read the rows of a changed table into buffers
    // laid out for the old columns.
    if (FDb.driverName() == MysqlDriver) {
        const QList<int> types = ColumnTypes(columns);
        if (statement.ColumnTypes && *statement.ColumnTypes != types) return {EndQuery(query, std::nullopt), true};
        statement.ColumnTypes = types;
    }
    return {ReadRows(query, columns), false};
}

std::optional<QSqlError> TSongDatabase::ReadRows(QSqlQuery& query, const QSqlRecord& columns)
{
    FDataset.Fill(query, columns);
    if (query.lastError().type() == QSqlError::NoError) return EndQuery(query, std::nullopt);
    return EndQuery(query, query.lastError());
}

// The statement is over once its rows are read: no result set stays open,
// and SQLite holds no lock for it.
std::optional<QSqlError> TSongDatabase::EndQuery(QSqlQuery& query, const std::optional<QSqlError>& error)
{
    query.finish();
    return error;
}

std::optional<QSqlError> TSongDatabase::Exchange(const TExchange& step)
{
    const bool watched = FDb.driverName() == PostgresDriver &&
                         FDeadline.Arm(PostgresSocket(FDb), std::chrono::seconds(TimeoutSeconds()));
    std::optional<QSqlError> error;
    try {
        error = step();
    } catch (...) {
        FDeadline.Disarm();
        throw;
    }
    if (!watched || !FDeadline.Disarm()) return error;
    // The deadline shut the link's socket down: the link is of no further
    // use, even where the answer came in at the last moment.
    DropLink();
    if (!error) return std::nullopt;
    return QSqlError(Format(_("The song database server did not answer within %d seconds."), {TimeoutSeconds()}),
                     QString(), QSqlError::ConnectionError);
}

std::optional<QSqlError> TSongDatabase::LinkResult(bool done) const
{
    if (done) return std::nullopt;
    return FDb.lastError();
}

void TSongDatabase::Fail(const QSqlError& error)
{
    const QString text = ErrorText(error);
    // The statement is not run again: a write may have reached the server.
    if (LinkLost(FDb, error)) DropLink();
    throw EBrondalo(text.isEmpty() ? _("The song database is not connected.") : text);
}

void TSongDatabase::Transaction(const std::function<void()>& fn)
{
    if (FTransactionDepth > 0) {
        ++FTransactionDepth;
        try {
            fn();
        } catch (...) {
            --FTransactionDepth;
            throw;
        }
        --FTransactionDepth;
        return;
    }
    EnsureOpen();
    if (const std::optional<QSqlError> error = Exchange([this] { return LinkResult(FDb.transaction()); }))
        Fail(*error);
    FTransactionDepth = 1;
    try {
        fn();
    } catch (...) {
        FTransactionDepth = 0;
        Rollback();
        throw;
    }
    FTransactionDepth = 0;
    const std::optional<QSqlError> error = Exchange([this] { return LinkResult(FDb.commit()); });
    if (!error) return;
    Rollback();
    Fail(*error);
}

// A rollback that fails closes the link, which ends the transaction on the
// server all the same.
void TSongDatabase::Rollback()
{
    if (FDb.isOpen() && Exchange([this] { return LinkResult(FDb.rollback()); })) DropLink();
}

int TSongDatabase::TimeoutSeconds() const
{
    return std::max(1, Timeout);
}

QString IntToSQL(int32_t value)
{
    return Int64ToSQL(value);
}

QString Int64ToSQL(int64_t value)
{
    return value == 0 ? QStringLiteral("NULL") : IntToStr(value);
}

QVariant IntToParam(int64_t value)
{
    return value == 0 ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(value));
}
