#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// What FFmpeg's own demuxer and decoders find in a file: the reference
// nobody here wrote for how many frames a decoder plays and how long
// they last.
struct TDemuxedAudio {
    // Of the first audio stream.
    std::int64_t Packets = 0;
    // Where each packet begins in the file.
    std::vector<std::int64_t> Offsets;
    int SampleRate = 0;
    // The samples of each packet where the codec fixes them (MPEG audio);
    // 0 where they vary.
    int SamplesPerPacket = 0;
    // Where the last packet ends, by its time stamps.
    double Seconds = 0;
};

// Empty when FFmpeg cannot open the file.
TDemuxedAudio DemuxAudio(const QString& path);

// The samples of one channel that a decode of the whole file gives, as
// FFmpeg plays it (the encoder's delay and padding taken off where the
// container says them), and their rate; rate 0 when it cannot be decoded.
struct TDecodedAudio {
    std::int64_t Samples = 0;
    int SampleRate = 0;
};
TDecodedAudio DecodeAudio(const QString& path);
