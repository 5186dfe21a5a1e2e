#pragma once

#include "support/AudioFiles.h"

#include <QString>

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// The audio the decoding benchmarks measure, and FFmpeg decoding it alone,
// which their ratios are taken against.

constexpr int BenchRate = 44100;
// Long enough for a span to start mid-file and play for 15 s.
constexpr std::int64_t BenchFileFrames = std::int64_t(BenchRate) * 20;

struct TBenchFile {
    const char* Name;
    TTestAudioFormat Format;
};
// The compressed formats, then WAV, which needs no decoding to speak of.
inline constexpr TBenchFile BenchFiles[] = {
    {"mp3", TTestAudioFormat::Mp3},
    {"ogg", TTestAudioFormat::OggVorbis},
    {"wma", TTestAudioFormat::Wma},
    {"wav", TTestAudioFormat::Wav},
};

// Writes every file of the table, stereo at BenchRate, into a temporary
// folder that lasts as long as the program.
void WriteBenchFiles();
QString BenchFilePath(const TBenchFile& file);

// FFmpeg's own objects for one file (demuxing and avcodec, no conversion),
// opened on construction so that a benchmark can leave the opening out of
// its timing. Given an output rate other than the file's, every decoded
// frame is also resampled to interleaved float stereo at that rate, as the
// engine plays it.
class TPlainDecode {
public:
    explicit TPlainDecode(const QString& path, int outputRate = 0);
    ~TPlainDecode();
    TPlainDecode(const TPlainDecode&) = delete;
    TPlainDecode& operator=(const TPlainDecode&) = delete;

    // To the packet at or before the frame, with the codec flushed.
    void Seek(std::int64_t frame);
    // Demuxes and decodes until at least `frames` samples came out, or the
    // file ended; returns how many came out (at the file's rate).
    std::int64_t Decode(std::int64_t frames);
    // 0 when the file could not be opened.
    int SourceRate() const;

private:
    void Resample();

    AVFormatContext* FFormat = nullptr;
    AVCodecContext* FCodec = nullptr;
    AVPacket* FPacket = nullptr;
    AVFrame* FFrame = nullptr;
    int FIndex = -1;
    int FOutputRate = 0;
    SwrContext* FResampler = nullptr;
    std::vector<float> FResampled;
};
