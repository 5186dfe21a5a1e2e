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
    // Writes the item's XML into the tag: in place where the tag fits its
    // old room, else by a copy written beside the file that replaces it
    // (in place where the folder takes no new file). A failing write never
    // leaves a broken file; a file that another program changed since it
    // was read is refused.
    void WriteTags() override;

protected:
    TMP3FilePlaylistItem() = default;
    std::shared_ptr<TPlaylistItem> CreateSameKind() const override;
    void ReadDurationAndTags() override;

private:
    void ReadTags(TFileBytes& bytes);
    void ReadCommentConvention(const QString& comment);
};
