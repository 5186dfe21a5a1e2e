/*
 * Plays an M3U list as one item: it owns a nested playlist, reloads it whenever its file name is
 * set, and takes its duration from that playlist; it has no tags and no source.
 */
#include "model/PlaylistFilePlaylistItem.h"

#include "model/Playlist.h"

TPlaylistFilePlaylistItem::TPlaylistFilePlaylistItem() : FPlaylist(std::make_unique<TPlaylist>()) {}

TPlaylistFilePlaylistItem::~TPlaylistFilePlaylistItem() = default;

std::shared_ptr<TFilePlaylistItem> TPlaylistFilePlaylistItem::Create()
{
    return MakeItem<TPlaylistFilePlaylistItem>();
}

std::shared_ptr<TPlaylistItem> TPlaylistFilePlaylistItem::CreateSameKind() const
{
    return Create();
}

QString TPlaylistFilePlaylistItem::GetTypeName() const
{
    return QStringLiteral("Playlist");
}

void TPlaylistFilePlaylistItem::SetFileName(const QString& value)
{
    TFilePlaylistItem::SetFileName(value);
    // Replaces the nested items; runs after the base setter, so a failed load leaves the new name
    // stored.
    FPlaylist->LoadFromM3U(value, false);
}

void TPlaylistFilePlaylistItem::ReadDuration()
{
    FDuration = FPlaylist->GetTotalDuration();
}

void TPlaylistFilePlaylistItem::ReadTags() {}

void TPlaylistFilePlaylistItem::WriteTags() {}

TBrondaloSourcePtr TPlaylistFilePlaylistItem::BuildSource(const QString&)
{
    return nullptr;
}
