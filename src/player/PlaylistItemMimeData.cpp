/*
 * Holds the dragged items by value in a vector and adds one format, named per process, to those
 * the base mime data reports.
 */
#include "player/PlaylistItemMimeData.h"

#include <QCoreApplication>

TPlaylistItemMimeData::TPlaylistItemMimeData(std::vector<std::shared_ptr<IPlaylistItem>> items)
    : FItems(std::move(items))
{
}

std::shared_ptr<IPlaylistItem> TPlaylistItemMimeData::GetItem(int index) const
{
    // With two items, index 2 or -1 gives null.
    if (index < 0 || std::size_t(index) >= FItems.size()) return nullptr;
    return FItems[std::size_t(index)];
}

QString TPlaylistItemMimeData::Format()
{
    return QStringLiteral("application/x-brondalo-playlist-items-%1").arg(QCoreApplication::applicationPid());
}

bool TPlaylistItemMimeData::hasFormat(const QString& mimeType) const
{
    return mimeType == Format() || QMimeData::hasFormat(mimeType);
}

QStringList TPlaylistItemMimeData::formats() const
{
    return QStringList{Format()} + QMimeData::formats();
}
