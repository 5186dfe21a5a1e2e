/*
 * Caches prepared statements by their text, each stamped with a rising use count: Find and Add
 * give the entry the next count, and a new text arriving when Capacity are held evicts the lowest
 * stamp, found by a linear scan.
 */
#include "model/SongDatabaseStatements.h"

#include <algorithm>

TSongDatabaseStatements::TStatement* TSongDatabaseStatements::Find(const QString& sql)
{
    const auto found = FEntries.find(sql);
    if (found == FEntries.end()) return nullptr;
    found->second.LastUse = ++FUses;
    return &found->second.Statement;
}

TSongDatabaseStatements::TStatement& TSongDatabaseStatements::Add(const QString& sql, TStatement statement)
{
    // Adding a text already held overwrites its entry, so nothing is evicted.
    if (FEntries.size() >= Capacity && !FEntries.contains(sql)) {
        const auto oldest = std::min_element(FEntries.begin(), FEntries.end(), [](const auto& a, const auto& b) {
            return a.second.LastUse < b.second.LastUse;
        });
        FEntries.erase(oldest);
    }
    TEntry& entry = FEntries[sql];
    entry.Statement = std::move(statement);
    entry.LastUse = ++FUses;
    return entry.Statement;
}

void TSongDatabaseStatements::Remove(const QString& sql)
{
    FEntries.erase(sql);
}

void TSongDatabaseStatements::Clear()
{
    FEntries.clear();
}
