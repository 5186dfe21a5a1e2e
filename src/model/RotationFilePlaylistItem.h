#pragma once

#include "model/FilePlaylistItem.h"

// A rotation list: a small INI file naming files that play in turn. Each
// source built takes the next entry, and the position is kept in the file,
// so several items on one list share it.
class TRotationFilePlaylistItem : public TFilePlaylistItem {
public:
    static std::shared_ptr<TFilePlaylistItem> Create();

    QString GetTypeName() const override;
    // The next entry (relative ones against the list's folder); the list's
    // NextIndex moves on at once. Empty for a list without entries.
    QString GetPlayFileName() override;
    // Plays the next entry; an empty one fails like a file that will not
    // open.
    TBrondaloSourcePtr BuildSource(const QString& deviceText) override;

protected:
    TRotationFilePlaylistItem() = default;
    std::shared_ptr<TPlaylistItem> CreateSameKind() const override;
};
