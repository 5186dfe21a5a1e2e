#pragma once

#include <QString>

#include <cstdint>

// What the header of a RIFF/WAVE (or RF64) file says of its audio.
struct TWavInfo {
    int FormatTag = 0;  // 1 PCM, 3 float, 0xFFFE extensible, ...
    int Channels = 0;
    int SampleRate = 0;
    std::uint32_t ByteRate = 0;
    int BitsPerSample = 0;
    // The audio bytes: the data chunk's size, or the bytes present after its
    // header where the size is 0, 0xFFFFFFFF or reaches past the end.
    std::uint64_t DataBytes = 0;

    // The length in ticks of 100 ns, truncated, exact in integers.
    std::int64_t DurationTicks() const;
};

// Reads the header of fileName. Raises EBrondalo when the file cannot be
// read, is not RIFF/WAVE, lacks a "fmt " or "data" chunk or has a byte rate
// of 0.
TWavInfo ReadWavInfo(const QString& fileName);
// The same on bytes already in memory; name is only for the messages.
TWavInfo ParseWavInfo(const unsigned char* data, std::int64_t size, const QString& name);
