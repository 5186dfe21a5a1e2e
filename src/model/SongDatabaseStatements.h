#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>

// The prepared statements of one database link, one per statement text, so
// that a statement run again is neither parsed nor planned again. At most
// Capacity are kept: the one used least recently gives way to a new one.
// The queries belong to the link: the cache is cleared before it closes.
class TSongDatabaseStatements {
public:
    static constexpr int Capacity = 64;

    struct TStatement {
        QSqlQuery Query;
        // The types of its columns at its first run, for MariaDB's driver,
        // which reads every row into buffers laid out for them.
        std::optional<QList<int>> ColumnTypes;
    };

    // The statement prepared for sql, or nullptr. The pointer lasts until
    // the next Add, Remove or Clear.
    TStatement* Find(const QString& sql);
    // Keeps a newly prepared statement for sql.
    TStatement& Add(const QString& sql, TStatement statement);
    void Remove(const QString& sql);
    void Clear();

private:
    struct TEntry {
        TStatement Statement;
        std::uint64_t LastUse = 0;
    };

    std::unordered_map<QString, TEntry> FEntries;
    std::uint64_t FUses = 0;
};
