#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Tags as other programs write them, built byte by byte from their public
// descriptions, for layouts no tool here makes.

QByteArray SyncSafe(int value);
QByteArray BigEndian32(std::uint32_t value);
QByteArray LittleEndian32(std::uint32_t value);
// Bytes in which a frame sync is as likely as in a picture; the same for
// the same seed.
QByteArray Noise(qsizetype size, std::uint32_t seed = 12345);

// One ID3v2 frame of the major version: 3-character identifiers and sizes
// in 2.2, 4-character ones in 2.3 (plain size) and 2.4 (sync-safe size).
QByteArray Id3v2Frame(int version, const QByteArray& id, const QByteArray& payload);
// A text frame in ISO-8859-1.
QByteArray Id3v2TextFrame(int version, const QByteArray& id, const QString& text);
// A tag of the major version whose body (extended header, frames and
// padding) is given as it stands; the footer flag (0x10) adds the footer.
QByteArray Id3v2Tag(int version, std::uint8_t flags, const QByteArray& body);
// The tag body bytes with a zero after every 0xFF that a sync or another
// zero follows, as the unsynchronisation flag (0x80) says they are.
QByteArray Unsynchronise(const QByteArray& body);

// The file without the ID3v2 tag it begins with, if any.
QByteArray WithoutLeadingId3v2(const QByteArray& file);

// An ID3v2.4 tag with its footer, as taggers append it at the end of a
// file, holding one picture of noise.
QByteArray AppendedId3v2(qsizetype pictureSize);
QByteArray Id3v1(const QByteArray& title = "Title");
// An APE tag version 2 with its header, one item.
QByteArray ApeTag();
// A Lyrics3 version 2 block of about 4.5 kB before an ID3v1 tag.
QByteArray Lyrics3();
