#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// MP3 files tagged in every layout that twenty years of taggers left in a
// station's archive, built byte by byte from the published tag formats:
// ID3v2.2, 2.3 and 2.4 with extended headers, footers, unsynchronisation,
// plain frame sizes, compressed frames and data lengths, frames this program
// does not know (volume, equalisation, dates, chapters, lyrics), APE and
// Lyrics3 tags and ID3v1 behind the audio, and tags that are damaged or
// stand where no writer may touch them.

// Bytes of one frame of the ID3v2 version (2, 3 or 4): the identifier, the
// size in that version's form (a plain integer in version 4 where
// plainSize), the flags (versions 3 and 4) and the data.
QByteArray Id3v2Frame(int version, const QByteArray& id, const QByteArray& data, std::uint16_t flags = 0,
                      bool plainSize = false);
// A text frame's data: the encoding byte (0 Latin-1, 1 UTF-16 with a byte
// order mark, 3 UTF-8) and the strings, separated by the encoding's null.
QByteArray Id3v2Text(int encoding, const QStringList& strings);
// A tag: the header with the version and flags, the body as given
// (extended header and frames, unsynchronised where the caller wants it),
// then padding zeros.
QByteArray Id3v2Tag(int version, std::uint8_t flags, const QByteArray& body, int padding);
// Unsynchronisation: a zero after every 0xFF that precedes a byte of 0xE0
// or more, a zero, or the end.
QByteArray Id3v2Unsynchronised(const QByteArray& bytes);

// The tags that follow the audio.
QByteArray Id3v1Tag(const QByteArray& title, const QByteArray& artist);
QByteArray ApeTag(const std::vector<std::pair<QByteArray, QByteArray>>& items);
QByteArray Lyrics3Tag(const QByteArray& lyrics);

// Half a second of MPEG-1 Layer III audio at 44.1 kHz (22.05 kHz mono, an
// MPEG-2 stream, where mpeg2), made by the FFmpeg encoder, its frames only.
QByteArray TagCorpusAudio(bool mpeg2 = false);

struct TTagCorpusFile {
    QString Name;
    QByteArray Bytes;
    // Whether a tag write must refuse the file and leave it as it is.
    bool Refused = false;
};
std::vector<TTagCorpusFile> TagCorpusFiles();
// Writes every file of the corpus into folder and returns their paths.
QStringList WriteTagCorpus(const QString& folder);
