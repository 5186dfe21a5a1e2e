#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

class TSongDatabase;

// One row of table songs. Each setter stores its value and writes its column
// at once; attributes live in songData, the artist's name in artists.
class TSongRecord {
public:
    // Keeps db (not owned) and loads the song; raises when it is not there.
    TSongRecord(TSongDatabase* db, int32_t id);
    virtual ~TSongRecord() = default;

    virtual void Load(int32_t id);
    virtual void SetMedium(int32_t value);
    virtual void SetArtist(int32_t value);
    virtual void SetTitle(const QString& value);
    virtual void SetCD(int32_t value);
    virtual void SetTrack(int32_t value);
    virtual void SetRotation(int32_t value);
    virtual void SetFileName(const QString& value);
    virtual void SetDuration(int64_t value);
    virtual void SetDeleted(bool value);
    virtual void SetComment(const QString& value);

    // The attribute's value, empty when the song has none.
    QString GetAttribute(const QString& name) const;
    // Replaces the attribute; an empty value removes it.
    void SetAttribute(const QString& name, const QString& value);
    // The name of the song's artist, empty when it has none.
    QString GetArtistName() const;

    TSongDatabase* DB;
    int32_t ID = 0;
    int32_t Medium = 0;
    int32_t Artist = 0;
    QString Title;
    int32_t CD = 0;
    int32_t Track = 0;
    int32_t Rotation = 0;
    QString FileName;
    QString Comment;
    // Local days since 1899-12-30; 0 when the database has no date.
    double Created = 0;
    double Updated = 0;
    // 100 ns ticks; 0 = unknown.
    int64_t Duration = 0;
    // Written only, never loaded.
    bool Deleted = false;

private:
    // Runs the update of one column with the value and the song's key; a
    // NULL value stands for zero, which a column that refuses NULL gets
    // instead.
    void WriteColumn(const QString& sql, const QVariant& value, const QVariant& zero);
    // A number, written as NULL when it is 0.
    void WriteNumber(const QString& sql, int64_t value);
    // A text, empty included.
    void WriteText(const QString& sql, const QString& value);
    // Runs a selection of the song's row by its key; raises when it is gone.
    void RequireRow(const QString& sql) const;
};
