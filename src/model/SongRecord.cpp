#include "model/SongRecord.h"

#include "model/SongDatabase.h"
#include "platform/core/Errors.h"
#include "platform/core/Timer.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"

#include <QDateTime>

namespace {

// Qt binds a null QString as NULL: an empty text must stay text.
QVariant Text(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// An empty duration text, like NULL, is an unknown duration: 0.
int64_t ReadDuration(const TDataset& row, int column)
{
    return row.Field(0, column).toString().isEmpty() ? 0 : row.Int64Field(0, column);
}

// The server's date-time (QMYSQL and QPSQL give a QDateTime, QSQLITE its
// text) as local days, taken as it reads: no time zone is applied. NULL and
// MariaDB's zero date give 0.
double ReadDateTime(const QVariant& value)
{
    if (value.isNull()) return 0;
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? DateTimeToDays(dateTime) : 0;
    }
    if (value.metaType().id() == QMetaType::QDate) {
        const QDate date = value.toDate();
        return date.isValid() ? DateTimeToDays(QDateTime(date, QTime(0, 0))) : 0;
    }
    QString text = value.toString();
    if (text.isEmpty() || text.startsWith(QLatin1String("0000-00-00"))) return 0;
    if (text.size() > 10 && text[10] == u' ') text[10] = u'T';
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dateTime.isValid()) dateTime = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    if (!dateTime.isValid()) throw EBrondalo(Format("'%s' is not a valid date and time", {value.toString()}));
    return DateTimeToDays(dateTime);
}

}  // namespace

TSongRecord::TSongRecord(TSongDatabase* db, int32_t id) : DB(db)
{
    Load(id);
}

void TSongRecord::Load(int32_t id)
{
    ID = id;
    DB->OpenQuery(QStringLiteral("SELECT medium,artist,title,cd,track,rotation,filename,comment,created,updated,"
                                 "duration FROM songs WHERE idx=?"),
                  {id});
    const TDataset& row = DB->Dataset();
    // A missing song must not load as an empty record: its setters would
    // update nothing and its attributes would be written for no song.
    if (row.RecordCount() == 0) throw EBrondalo(Format(_("Song %d is not in the song database."), {id}));
    Medium = row.IntField(0, 0);
    Artist = row.IntField(0, 1);
    Title = row.Field(0, 2).toString();
    CD = row.IntField(0, 3);
    Track = row.IntField(0, 4);
    Rotation = row.IntField(0, 5);
    FileName = row.Field(0, 6).toString();
    Comment = row.Field(0, 7).toString();
    Created = ReadDateTime(row.Field(0, 8));
    Updated = ReadDateTime(row.Field(0, 9));
    Duration = ReadDuration(row, 10);
}

void TSongRecord::WriteColumn(const QString& sql, const QVariant& value, const QVariant& zero)
{
    if (value.isNull())
        DB->ExecSQLNullAsZero(sql, {value, ID}, {zero, ID});
    else
        DB->ExecSQL(sql, {value, ID});
}

void TSongRecord::WriteNumber(const QString& sql, int64_t value)
{
    WriteColumn(sql, IntToParam(value), QVariant(qlonglong(0)));
}

// A text is never written as NULL, so it needs no zero.
void TSongRecord::WriteText(const QString& sql, const QString& value)
{
    WriteColumn(sql, Text(value), QVariant());
}

void TSongRecord::SetMedium(int32_t value)
{
    Medium = value;
    WriteNumber(QStringLiteral("UPDATE songs SET medium=? WHERE idx=?"), value);
}

void TSongRecord::SetArtist(int32_t value)
{
    Artist = value;
    WriteNumber(QStringLiteral("UPDATE songs SET artist=? WHERE idx=?"), value);
}

void TSongRecord::SetTitle(const QString& value)
{
    Title = value;
    WriteText(QStringLiteral("UPDATE songs SET title=? WHERE idx=?"), value);
}

void TSongRecord::SetCD(int32_t value)
{
    CD = value;
    WriteNumber(QStringLiteral("UPDATE songs SET cd=? WHERE idx=?"), value);
}

void TSongRecord::SetTrack(int32_t value)
{
    Track = value;
    WriteNumber(QStringLiteral("UPDATE songs SET track=? WHERE idx=?"), value);
}

void TSongRecord::SetRotation(int32_t value)
{
    Rotation = value;
    WriteNumber(QStringLiteral("UPDATE songs SET rotation=? WHERE idx=?"), value);
}

void TSongRecord::SetFileName(const QString& value)
{
    FileName = value;
    WriteText(QStringLiteral("UPDATE songs SET filename=? WHERE idx=?"), value);
}

void TSongRecord::SetDuration(int64_t value)
{
    Duration = value;
    WriteNumber(QStringLiteral("UPDATE songs SET duration=? WHERE idx=?"), value);
}

void TSongRecord::SetDeleted(bool value)
{
    Deleted = value;
    WriteNumber(QStringLiteral("UPDATE songs SET deleted=? WHERE idx=?"), value ? 1 : 0);
}

void TSongRecord::SetComment(const QString& value)
{
    Comment = value;
    const QVariant null(QMetaType::fromType<QString>());
    WriteColumn(QStringLiteral("UPDATE songs SET comment=? WHERE idx=?"), value.isEmpty() ? null : QVariant(value),
                QStringLiteral(""));
}

QString TSongRecord::GetAttribute(const QString& name) const
{
    DB->OpenQuery(QStringLiteral("SELECT value FROM songData WHERE songID=? AND attribute=?"), {ID, Text(name)});
    const TDataset& rows = DB->Dataset();
    return rows.RecordCount() == 0 ? QString() : rows.Field(0, 0).toString();
}

// One transaction, so a refused insert does not lose the old value.
//
// Two programs that replace one attribute at once must not both delete
// before either inserts: PostgreSQL's deletion would not see the other's
// row, not yet committed, and both rows would stay. With the song's row
// locked first, the second waits for the first to commit and then deletes
// its row. SQLite knows no FOR UPDATE and locks the whole file at the first
// write instead: there the deletion comes first, since a transaction that
// has read cannot wait for the lock. Attributes of a song that is gone are
// refused either way.
void TSongRecord::SetAttribute(const QString& name, const QString& value)
{
    const bool sqlite = DB->DriverName() == QLatin1String("QSQLITE");
    DB->Transaction([&] {
        if (!sqlite) RequireRow(QStringLiteral("SELECT idx FROM songs WHERE idx=? FOR UPDATE"));
        DB->ExecSQL(QStringLiteral("DELETE FROM songData WHERE songID=? AND attribute=?"), {ID, Text(name)});
        if (sqlite) RequireRow(QStringLiteral("SELECT idx FROM songs WHERE idx=?"));
        if (!value.isEmpty())
            DB->ExecSQL(QStringLiteral("INSERT INTO songData (songID,attribute,value) VALUES (?,?,?)"),
                        {ID, Text(name), value});
    });
}

void TSongRecord::RequireRow(const QString& sql) const
{
    DB->OpenQuery(sql, {ID});
    if (DB->Dataset().RecordCount() == 0) throw EBrondalo(Format(_("Song %d is not in the song database."), {ID}));
}

QString TSongRecord::GetArtistName() const
{
    if (Artist == 0) return {};
    DB->OpenQuery(QStringLiteral("SELECT name FROM artists WHERE idx=?"), {Artist});
    const TDataset& rows = DB->Dataset();
    return rows.RecordCount() == 0 ? QString() : rows.Field(0, 0).toString();
}
