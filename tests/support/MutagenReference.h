#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// What mutagen (python3-mutagen, which scripts/setup installs) reads of a
// file: the judge of tags that nobody here wrote.
struct TMutagenView {
    // The ID3 version read ("2.3.0"; "1.1" for ID3v1 alone); empty where
    // mutagen read no ID3 tag.
    QString Version;
    // Every ID3 frame by mutagen's key, with ID3v1 merged in as mutagen
    // merges it: as the tag holds them ("ID3 TYER") and as mutagen turns
    // them into version 2.4's frames ("ID3v24 TDRC"), those it cannot read
    // as their bytes ("ID3 unknown EQUA 0"); and every APEv2 item
    // ("APE Title"); each with mutagen's full account of its value.
    std::map<QString, QString> Frames;
    // The ID3v2 tag's title (its strings joined by blanks) and first artist.
    std::optional<QString> Title;
    std::optional<QString> Artist;
};

// One run of mutagen over all paths.
std::map<QString, TMutagenView> MutagenRead(const QStringList& paths);

// Whether the key is one of the frame that holds an item's XML.
bool IsMutagenXmlFrame(const QString& key);

// For every MP3 file among paths, on a copy in folder: the MP3 item reads
// the title and artist that mutagen reads (where no XML frame is there),
// then writes its tag; the write leaves what TagWriteFault demands, the
// item reads its new title back, and mutagen reads every frame it read
// before with the same value, but the item's XML frame, and the same ID3v2
// version. Returns the paths whose write was refused.
QStringList ExpectTagWritesKeepWhatMutagenReads(const QStringList& paths, const QString& folder);
