#pragma once

#include <QString>

#include <optional>

// Where a song record's file lies: the stored name below baseDir, joined with
// exactly one "/", a "\" of a name written on Windows read as "/". Names
// reach the database from other programs and other stations, so a name that
// is absolute or climbs out of baseDir with ".." gives no path. With an empty
// baseDir the name stands as stored.
std::optional<QString> SongFilePath(const QString& baseDir, const QString& storedName);
