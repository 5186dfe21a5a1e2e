#include "events/CurrentPlaylist.h"

#include "model/FilePlaylistItem.h"
#include "model/SongDatabase.h"
#include "model/SongFileName.h"
#include "model/SongRecord.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"

#include <QList>
#include <QVariant>

namespace {

// The statement the playout stations' MariaDB servers have always been sent,
// but with the server's Unix time itself: UNIX_TIMESTAMP(NOW()) turns the
// local time back into Unix time, and in the hour that repeats when the
// clocks go back it names the second pass, an hour ahead during the first.
const char* const MysqlStatement =
    "SELECT airDate, UNIX_TIMESTAMP()-airDate \"diff\", "
    "DATE_FORMAT(FROM_UNIXTIME(airDate),\"%d.%m.%Y %H:%i\") FROM playlists HAVING diff>=0 AND diff<3600";

// The same selection in words SQLite and PostgreSQL know: SQLite refuses
// HAVING without grouping and knows none of the three time functions, and
// PostgreSQL wants the derived table named. %1 is the current Unix time.
const char* const PlannedStatement =
    "SELECT airDate, diff FROM (SELECT airDate, %1-airDate AS diff FROM playlists) AS planned"
    " WHERE diff>=0 AND diff<3600";
// PostgreSQL's clock in whole seconds, cut as MariaDB's UNIX_TIMESTAMP() is.
const char* const PostgresNow = "CAST(floor(EXTRACT(EPOCH FROM now())) AS BIGINT)";

const char* const SongsStatement =
    "SELECT songs.idx FROM songs,playlistItems WHERE songs.idx=playlistItems.songID AND playlistItems.airDate=%d"
    " ORDER BY playlistItems.pos";

int64_t PlannedAirDate(TSongDatabase& db, std::int64_t unixNow)
{
    const QString driver = db.DriverName();
    if (driver == QLatin1String("QMYSQL"))
        db.OpenQuery(QString::fromLatin1(MysqlStatement));
    else if (driver == QLatin1String("QPSQL"))
        db.OpenQuery(QString::fromLatin1(PlannedStatement).arg(QLatin1String(PostgresNow)));
    else
        db.OpenQuery(QString::fromLatin1(PlannedStatement).arg(QLatin1Char('?')), {QVariant(qlonglong(unixNow))});
    if (db.Dataset().RecordCount() == 0) return 0;
    return db.Dataset().Int64Field(0, 0);
}

QList<int32_t> SongKeys(TSongDatabase& db, int64_t airDate)
{
    db.OpenQuery(Format(QString::fromLatin1(SongsStatement), {airDate}));
    QList<int32_t> keys;
    const TDataset& rows = db.Dataset();
    keys.reserve(rows.RecordCount());
    for (int row = 0; row < rows.RecordCount(); ++row) keys.append(rows.IntField(row, 0));
    return keys;
}

std::shared_ptr<IPlaylistItem> SongItem(const TSongRecord& song, const QString& path)
{
    std::shared_ptr<IPlaylistItem> item = CreateFileItem(path, false);
    item->SetArtist(song.GetArtistName());
    item->SetTitle(song.Title);
    item->SetEndType(song.GetAttribute(QStringLiteral("ENDTYPE")));
    item->SetDatabaseID(song.ID);
    item->SetDuration(song.Duration);
    return item;
}

}  // namespace

std::optional<std::vector<std::shared_ptr<IPlaylistItem>>>
ReadCurrentPlaylist(TSongDatabase& db, std::int64_t unixNow, const TSkippedSong& skipped)
{
    const int64_t airDate = PlannedAirDate(db, unixNow);
    if (airDate == 0) return std::nullopt;
    // Every key is read before the first song record runs a statement of its
    // own on the same connection.
    const QList<int32_t> keys = SongKeys(db, airDate);
    std::vector<std::shared_ptr<IPlaylistItem>> items;
    items.reserve(keys.size());
    for (const int32_t key : keys) {
        const TSongRecord song(&db, key);
        const std::optional<QString> path = SongFilePath(db.BaseDir, song.FileName);
        if (!path) {
            skipped(Format(_("Song %d skipped: the file name \"%s\" is not below %s"), {key, song.FileName, db.BaseDir}));
            continue;
        }
        try {
            items.push_back(SongItem(song, *path));
        } catch (...) {
            skipped(Format(_("Song %d skipped: %s"), {key, CurrentErrorMessage()}));
        }
    }
    return items;
}
