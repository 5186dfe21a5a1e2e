#pragma once

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// The kinds of test file the generator writes, each through FFmpeg's own
// encoders and muxers.
enum class TTestAudioFormat {
    Wav,             // PCM 16-bit little-endian in RIFF
    Aiff,            // PCM 16-bit big-endian
    Mp3,             // constant bit rate, with the encoder's info header
    Mp3NoHeader,     // constant bit rate without an info header: the frames must be counted
    Mp3Vbr,          // variable bit rate, with the info header (delay and padding known)
    Mp3VbrNoHeader,  // variable bit rate without an info header: only a scan finds the length
    Mp2,             // MPEG-1 layer II
    OggVorbis,
    Wma,             // WMA version 2 in ASF
    AacAdts,         // AAC in ADTS frames, as internet radio sends it
};

struct TTestAudio {
    TTestAudioFormat Format = TTestAudioFormat::Wav;
    int SampleRate = 44100;
    int Channels = 2;
    std::int64_t Frames = 44100;
};

// Metadata the muxer writes in the format's own form (Vorbis comments for
// Ogg), as key and value: {"TITLE", "Song"}.
using TTestAudioTags = std::vector<std::pair<QString, QString>>;

// The signal every generated file carries: a different tone per channel at
// half scale, so channel swaps and offsets show in the samples.
float TestSignal(int channel, std::int64_t frame, int sampleRate);

// The file extension for a format, with its dot (".mp3").
QString TestAudioExtension(TTestAudioFormat format);

// Writes the signal as a file of the given format; throws EBrondalo when an
// encoder or muxer fails. Lossy encoders may pad the end to whole frames.
void WriteTestAudio(const QString& path, const TTestAudio& audio, const TTestAudioTags& tags = {});
