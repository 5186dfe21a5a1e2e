#include "model/OggFilePlaylistItem.h"

#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"

namespace {

QString ChannelModeText(int channels)
{
    switch (channels) {
    case 1: return QStringLiteral("Mono");
    case 2: return QStringLiteral("Stereo");
    default: return QStringLiteral("Unknown");
    }
}

} // namespace

std::shared_ptr<TFilePlaylistItem> TOggFilePlaylistItem::Create()
{
    return MakeItem<TOggFilePlaylistItem>();
}

std::shared_ptr<TPlaylistItem> TOggFilePlaylistItem::CreateSameKind() const
{
    return Create();
}

QString TOggFilePlaylistItem::GetTypeName() const
{
    return QStringLiteral("OggFile");
}

void TOggFilePlaylistItem::LoadInfo() const
{
    FInfo.reset();
    try {
        FInfo = ReadOggVorbisInfo(FFileName);
    } catch (const EBrondalo&) {
        // What cannot be read shows as a file without stream information.
    }
}

void TOggFilePlaylistItem::ReadTags()
{
    if (!FInfo) LoadInfo();
    if (!FInfo) return;
    // An empty comment keeps what the item has (the file name as title).
    if (!FInfo->Title.isEmpty()) FTitle = FInfo->Title;
    if (!FInfo->Artist.isEmpty()) FArtist = FInfo->Artist;
}

void TOggFilePlaylistItem::ReadDuration()
{
    if (!FInfo) LoadInfo();
    if (FInfo) FDuration = FInfo->DurationTicks;
}

QStringList TOggFilePlaylistItem::GetInfoLines() const
{
    QStringList lines = TFilePlaylistItem::GetInfoLines();
    LoadInfo();
    if (!FInfo) return lines;
    const TOggVorbisInfo& info = *FInfo;
    lines << QString() << _("Format:") + QStringLiteral(" OggVorbis")
          << Format(_("Audio format: %d Hz, %s"), {std::int64_t(info.SampleRate), ChannelModeText(info.Channels)});
    // A rate the encoder left unset, or one that nothing played gives, is
    // no rate at all: the line is left out.
    if (info.NominalBitRate > 0) lines << Format(_("Nominal bit rate: %d"), {std::int64_t(info.NominalBitRate)});
    if (info.AverageBitRate > 0) lines << Format(_("Average bit rate: %d"), {std::int64_t(info.AverageBitRate)});
    lines << QString()
          << Format(_("Title: %s"), {info.Title}) << Format(_("Artist: %s"), {info.Artist})
          << Format(_("Album: %s"), {info.Album}) << Format(_("Track: %d"), {std::int64_t(info.Track)})
          << Format(_("Date: %s"), {info.Date}) << Format(_("Genre: %s"), {info.Genre})
          << Format(_("Comment: %s"), {info.Comment}) << Format(_("Vendor: %s"), {info.Vendor});
    return lines;
}
