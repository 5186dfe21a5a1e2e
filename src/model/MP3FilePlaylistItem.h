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
    // Writes the item's XML into the tag at the file's start, every other
    // frame kept as it was and the tag's version with it: in place where
    // the tag fits its old room, else by a copy written beside the file
    // that replaces it. Refused, the file untouched, where the audio could
    // suffer: a tag this program cannot take whole, one that reaches into
    // the audio, a tag elsewhere in a file without one at its start, a
    // larger tag where no new file can replace the old one. A failing
    // write never leaves a broken file; a file that another program changed
    // since it was read is refused.
    void WriteTags() override;

protected:
    TMP3FilePlaylistItem() = default;
    std::shared_ptr<TPlaylistItem> CreateSameKind() const override;
    void ReadDurationAndTags() override;

private:
    void ReadTags(TFileBytes& bytes);
    void ReadCommentConvention(const QString& comment);
};
