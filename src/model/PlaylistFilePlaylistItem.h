#pragma once

#include "model/FilePlaylistItem.h"

#include <memory>

class TPlaylist;

// An M3U list played as one item. Setting its file name loads the list.
class TPlaylistFilePlaylistItem : public TFilePlaylistItem {
public:
    static std::shared_ptr<TFilePlaylistItem> Create();
    ~TPlaylistFilePlaylistItem() override;

    TPlaylist& GetPlaylist() const { return *FPlaylist; }

    QString GetTypeName() const override;
    // Loads the list; its errors ("Error loading …") pass on.
    void SetFileName(const QString& value) override;
    // The listed items' lengths summed.
    void ReadDuration() override;
    void ReadTags() override;
    void WriteTags() override;
    // A list is no source: it gives none.
    TBrondaloSourcePtr BuildSource(const QString& deviceText) override;

protected:
    TPlaylistFilePlaylistItem();
    std::shared_ptr<TPlaylistItem> CreateSameKind() const override;

private:
    std::unique_ptr<TPlaylist> FPlaylist;
};
