#pragma once

#include "model/FilePlaylistItem.h"

class TFileBytes;

// An MP3 file. The item keeps its own data in the file's ID3v2 tag: its XML
// form in the user text frame "Brondalo"; without it, title, artist and the
// cue values of a comment that begins with "Brondalo ".
class TMP3FilePlaylistItem : public TFilePlaylistItem {
public:
    static std::shared_ptr<TFilePlaylistItem> Create();

    QString GetTypeName() const override;
    QStringList GetInfoLines() const override;
    void ReadDuration() override;
    void ReadTags() override;
    // Writes the item's XML into the tag. The file is replaced by a copy
    // written beside it, so a failing write never leaves a broken file.
    void WriteTags() override;

protected:
    TMP3FilePlaylistItem() = default;
    std::shared_ptr<TPlaylistItem> CreateSameKind() const override;
    void ReadDurationAndTags() override;

private:
    void ReadTags(TFileBytes& bytes);
    void ReadCommentConvention(const QString& comment);
};
