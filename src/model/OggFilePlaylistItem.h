#pragma once

#include "model/FilePlaylistItem.h"
#include "platform/mediainfo/OggVorbisInfo.h"

#include <optional>

// An Ogg Vorbis file: duration, title and artist from the stream and its
// comments.
class TOggFilePlaylistItem : public TFilePlaylistItem {
public:
    static std::shared_ptr<TFilePlaylistItem> Create();

    QString GetTypeName() const override;
    QStringList GetInfoLines() const override;
    void ReadDuration() override;
    void ReadTags() override;

protected:
    TOggFilePlaylistItem() = default;
    std::shared_ptr<TPlaylistItem> CreateSameKind() const override;

private:
    // Reads the file afresh; a file that cannot be read leaves no info.
    void LoadInfo() const;

    mutable std::optional<TOggVorbisInfo> FInfo;
};
