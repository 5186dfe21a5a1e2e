#pragma once

#include "model/SongDatabaseDeadline.h"
#include "model/SongDatabaseStatements.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>

class QSqlQuery;
class QSqlRecord;

// The rows of the last OpenQuery, copied out of the driver (QSQLITE cannot
// count rows, and the query itself is closed before the rows are read).
class TDataset {
public:
    int RecordCount() const { return static_cast<int>(FRows.size()); }
    int FieldCount() const { return FFieldCount; }
    // Raises EBrondalo for a row or column outside the dataset.
    const QVariant& Field(int row, int column) const;
    // The field as a whole number: a number of any numeric type (integers,
    // DECIMAL, NUMERIC, DOUBLE, REAL) when it is integral, a text by the
    // platform's conversion, NULL as 0. A fraction, a number beyond 64 bits
    // and a text that is no integer raise "'%s' is not a valid integer value".
    int64_t Int64Field(int row, int column) const;
    // The same within 32 bits.
    int32_t IntField(int row, int column) const;

private:
    friend class TSongDatabase;
    void Clear();
    void Fill(QSqlQuery& query, const QSqlRecord& columns);
    // The field's value when it is a number (nothing for a text), raising
    // for one that is not a whole 64-bit number.
    std::optional<int64_t> WholeNumber(int row, int column) const;

    QList<QList<QVariant>> FRows;
    int FFieldCount = 0;
    // Per column: the driver reports it as a number. Exact numbers (DECIMAL,
    // NUMERIC) arrive as their text, so that no digit is lost.
    QList<bool> FNumberColumns;
};

// The connection to the station's song database. Every statement runs through
// OpenQuery or ExecSQL, with its values bound in the order given, and ends
// the one before it: its rows are read into Dataset and the statement is
// closed at once. A statement with values is prepared once per link and
// kept for the next call with the same text. One thread only: the one that
// connected (Qt SQL connections belong to the thread that opened them).
class TSongDatabase : public QObject {
public:
    explicit TSongDatabase(QObject* owner = nullptr);
    ~TSongDatabase() override;

    // "mysql…" or "mariadb…", "sqlite…", "postgresql…", in any case; checked
    // at Connect. A new connection uses SQLite, which needs no server.
    QString Protocol = QStringLiteral("sqlite-3");
    // Empty: the driver's default; "name" or "name:port"; a path beginning
    // with "/" is the server's socket (the socket file for MariaDB, its
    // folder for PostgreSQL). Not used by SQLite.
    QString HostName;
    // The database name; for SQLite the path of its file.
    QString Database;
    QString User;
    QString Password;
    // Put in front of the song file names stored in the database.
    QString BaseDir;
    // Seconds a server may take to answer (to connect, run a statement,
    // commit) before the link is given up: the call raises the driver's
    // error (PostgreSQL's: that the server did not answer in time) and the
    // link is closed, to be opened again by the next statement. The servers
    // themselves are asked to cancel a statement (one waiting for a lock,
    // say) a little sooner, so that it fails cleanly and the link stays.
    // Values below 1 count as 1: 0 would mean no bound to the drivers.
    int Timeout = 10;

    // Opens the link with the settings above; does nothing when it is open.
    // A new SQLite file gets the song tables.
    void Connect();
    void Disconnect();
    // The Qt SQL driver that Protocol names ("QMYSQL", "QSQLITE", "QPSQL");
    // raises for any other protocol. Statements differ between dialects.
    QString DriverName() const;
    // Whether the link is open now. After a lost link this is false until the
    // next statement has reconnected.
    bool Connected() const;

    // Runs a statement that returns rows and copies them into Dataset.
    void OpenQuery(const QString& sql, const QList<QVariant>& values = {});
    // Runs a statement without a result set; Dataset is emptied.
    void ExecSQL(const QString& sql, const QList<QVariant>& values = {});
    // Runs a statement whose values hold a NULL that stands for a zero (0,
    // False, empty). Where a column refuses NULL (old tables have NOT NULL
    // columns), the statement runs once more with zeros, the same values with
    // the zero in the NULL's place: what reads back as the NULL would, and
    // what a non-strict MariaDB stores itself. Any other refusal raises.
    void ExecSQLNullAsZero(const QString& sql, const QList<QVariant>& values, const QList<QVariant>& zeros);
    const TDataset& Dataset() const { return FDataset; }

    // Runs fn inside a transaction: committed when fn returns, rolled back
    // when it raises (the exception goes on). Inside an open transaction fn
    // simply joins it.
    void Transaction(const std::function<void()>& fn);

private:
    // One exchange with the server: nothing when it succeeded, else its
    // error.
    using TExchange = std::function<std::optional<QSqlError>()>;

    // What running a prepared statement gave: its error, and whether the
    // statement was prepared for tables that have changed since.
    struct TRun {
        std::optional<QSqlError> Error;
        bool Stale = false;
    };

    void Open();
    void Close();
    // Closes the link after a failure, dropping its prepared statements.
    void DropLink();
    void EnsureOpen();
    void CreateSchemaIfNew();
    void Execute(const QString& sql, const QList<QVariant>& values, bool rows);
    // The same, giving the server's refusal instead of raising it.
    std::optional<QSqlError> TryExecute(const QString& sql, const QList<QVariant>& values, bool rows);
    QSqlQuery NewQuery() const;
    std::optional<QSqlError> RunDirect(const QString& sql, bool rows);
    std::optional<QSqlError> RunPrepared(const QString& sql, const QList<QVariant>& values, bool rows);
    TRun Run(TSongDatabaseStatements::TStatement& statement, const QList<QVariant>& values, bool rows);
    std::optional<QSqlError> ReadRows(QSqlQuery& query, const QSqlRecord& columns);
    static std::optional<QSqlError> EndQuery(QSqlQuery& query, const std::optional<QSqlError>& error);
    // Runs step, on PostgreSQL under the deadline: once that has passed, the
    // link is closed and a failure is told as the server's silence.
    std::optional<QSqlError> Exchange(const TExchange& step);
    // The link's last error when a transaction step was not done.
    std::optional<QSqlError> LinkResult(bool done) const;
    [[noreturn]] void Fail(const QSqlError& error);
    void Rollback();
    int TimeoutSeconds() const;

    QString FConnectionName;
    QSqlDatabase FDb;
    TDataset FDataset;
    TSongDatabaseDeadline FDeadline;
    TSongDatabaseStatements FStatements;
    // The owner connected and has not disconnected: a lost link is opened
    // again by the next statement.
    bool FActive = false;
    int FTransactionDepth = 0;
};

// An integer as statement text: "NULL" for 0, else its decimal digits.
QString IntToSQL(int32_t value);
QString Int64ToSQL(int64_t value);
// The same rule for bound values: a NULL for 0, else the value.
QVariant IntToParam(int64_t value);
