#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TFileBytes;

// The ID3v2 tag at the start of a file as its bytes lie: its frames, each
// kept whole as it was stored, and the room the tag takes. Frames are
// walked the way the common readers walk them (sizes followed until the
// padding), so that a tag made again from these frames reads the same for
// them, however little of the frames this program knows.
struct TId3v2Layout {
    // The major version (2, 3 or 4); 0 where the file does not begin with
    // "ID3".
    int Version = 0;
    // The bytes the tag takes from the file's start, footer included; 0
    // without a tag.
    std::int64_t End = 0;
    std::uint8_t Revision = 0;
    std::uint8_t Flags = 0;
    // Sizes of version 4 frames written as plain integers, as an old
    // player's tagger did, not as synchsafe ones.
    bool PlainFrameSizes = false;
    // Each frame whole, header included; in versions 2 and 3 with the
    // unsynchronisation of the whole tag undone.
    std::vector<QByteArray> Frames;
    // Why a write may not make this tag again, in words for the operator;
    // empty where it may.
    QString Unwritable;

    int FrameHeaderSize() const { return Version == 2 ? 6 : 10; }
    // The frame's identifier: three characters in version 2, else four.
    QByteArray FrameId(const QByteArray& frame) const { return frame.first(Version == 2 ? 3 : 4); }
};

// The tag at the start of bytes. Reads no further than the tag claims and
// the file holds; a damaged tag gives the frames that lie whole within it.
TId3v2Layout ReadId3v2Layout(TFileBytes& bytes);

// Whether an ID3v2 header lies anywhere in the file, as a reader that
// looks for a tag before the audio or after it would find one.
bool HoldsId3v2Header(TFileBytes& bytes);

// A frame of layout's version holding the user text value with the
// description, in that version's text encodings.
QByteArray UserTextFrame(const TId3v2Layout& layout, const QString& description, const QString& value);

// The tag made again of frames, with layout's version, revision and
// unsynchronisation: as many bytes as room where they fit in it, zeros
// filling the rest; else the frames with fresh padding. The extended
// header and the footer are left out: their check sums and sizes would be
// stale, and a tag at the start needs neither.
QByteArray RenderId3v2(const TId3v2Layout& layout, const std::vector<QByteArray>& frames, std::int64_t room);
