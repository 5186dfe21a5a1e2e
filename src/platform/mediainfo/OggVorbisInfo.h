#pragma once

#include <QString>

#include <cstdint>

// The stream information and comments of an Ogg Vorbis file.
struct TOggVorbisInfo {
    int Channels = 0;
    int SampleRate = 0;
    long NominalBitRate = 0;  // bit/s, from the stream header; 0 or less where it is unset
    long AverageBitRate = 0;  // bit/s, over the whole file; 0 where nothing plays
    std::int64_t DurationTicks = 0;  // exact, from the sample count
    QString Title;
    QString Artist;
    QString Album;
    int Track = 0;  // the leading digits of TRACKNUMBER ("3/12" is 3)
    QString Date;
    QString Genre;
    QString Comment;
    QString Vendor;
};

// Reads fileName. Raises EBrondalo when it cannot be read or is not an Ogg
// Vorbis file.
TOggVorbisInfo ReadOggVorbisInfo(const QString& fileName);
