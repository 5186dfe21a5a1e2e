// Cost of the decoder against FFmpeg decoding alone (demuxing and avcodec,
// no resampling, no conversion), over the same span of the same files, in
// the same run. The decoder's benchmarks report "vs_ffmpeg": their time
// divided by the plain decode's.
#include "platform/bass/Decoder.h"
#include "support/AudioFiles.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr std::int64_t FileFrames = std::int64_t(Rate) * 20;
// The span decoded: 15 s from 2 s in, so both sides start mid-file.
constexpr std::int64_t SpanStart = std::int64_t(Rate) * 2;
constexpr std::int64_t SpanFrames = std::int64_t(Rate) * 15;

struct TBenchFile {
    const char* Name;
    TTestAudioFormat Format;
};
const TBenchFile Files[] = {
    {"mp3", TTestAudioFormat::Mp3},
    {"ogg", TTestAudioFormat::OggVorbis},
    {"wma", TTestAudioFormat::Wma},
};

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

QString PathOf(const TBenchFile& file)
{
    return Folder().filePath(QString::fromLatin1(file.Name) + TestAudioExtension(file.Format));
}

// Seconds per iteration of each plain decode, for the ratios.
std::map<std::string, double>& Baselines()
{
    static std::map<std::string, double> baselines;
    return baselines;
}

using TClock = std::chrono::steady_clock;

// FFmpeg's own objects for one file, opened outside the timed part as the
// decoder is.
class TFFmpegFile {
public:
    explicit TFFmpegFile(const QString& path)
    {
        const QByteArray location = "file:" + QFile::encodeName(path);
        if (avformat_open_input(&FFormat, location.constData(), nullptr, nullptr) < 0) return;
        avformat_find_stream_info(FFormat, nullptr);
        FIndex = av_find_best_stream(FFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodecParameters* parameters = FFormat->streams[FIndex]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        FCodec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(FCodec, parameters);
        avcodec_open2(FCodec, codec, nullptr);
        FPacket = av_packet_alloc();
        FFrame = av_frame_alloc();
    }

    ~TFFmpegFile()
    {
        av_frame_free(&FFrame);
        av_packet_free(&FPacket);
        avcodec_free_context(&FCodec);
        avformat_close_input(&FFormat);
    }

    // Demuxes and decodes SpanFrames samples from about SpanStart.
    std::int64_t DecodeSpan()
    {
        const AVStream* stream = FFormat->streams[FIndex];
        av_seek_frame(FFormat, FIndex, av_rescale_q(SpanStart, AVRational{1, Rate}, stream->time_base),
                      AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(FCodec);
        std::int64_t decoded = 0;
        while (decoded < SpanFrames && av_read_frame(FFormat, FPacket) >= 0) {
            if (FPacket->stream_index == FIndex && avcodec_send_packet(FCodec, FPacket) >= 0) {
                while (avcodec_receive_frame(FCodec, FFrame) >= 0) {
                    decoded += FFrame->nb_samples;
                    benchmark::DoNotOptimize(FFrame->extended_data[0][0]);
                }
            }
            av_packet_unref(FPacket);
        }
        return decoded;
    }

private:
    AVFormatContext* FFormat = nullptr;
    AVCodecContext* FCodec = nullptr;
    AVPacket* FPacket = nullptr;
    AVFrame* FFrame = nullptr;
    int FIndex = -1;
};

void FFmpegAlone(benchmark::State& state, const TBenchFile* file)
{
    const QString path = PathOf(*file);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TFFmpegFile input(path);
        state.ResumeTiming();
        const TClock::time_point start = TClock::now();
        const std::int64_t decoded = input.DecodeSpan();
        seconds += std::chrono::duration<double>(TClock::now() - start).count();
        if (decoded < SpanFrames) state.SkipWithError("span not decoded");
    }
    Baselines()[file->Name] = seconds / double(state.iterations());
}

void Report(benchmark::State& state, const TBenchFile* file, double seconds)
{
    const auto baseline = Baselines().find(file->Name);
    if (baseline != Baselines().end() && baseline->second > 0)
        state.counters["vs_ffmpeg"] = seconds / double(state.iterations()) / baseline->second;
}

// Opening (with its measuring scan) is timed apart in DecoderOpen, whose
// ratio is to the plain decode of the span.
void DecoderSpan(benchmark::State& state, const TBenchFile* file)
{
    const QString path = PathOf(*file);
    std::vector<float> buffer(4096 * TDecoder::Channels);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TDecoder decoder(Rate);
        if (decoder.OpenFile(path) != DecodeOk) {
            state.SkipWithError("open failed");
            break;
        }
        state.ResumeTiming();
        const TClock::time_point start = TClock::now();
        decoder.Seek(SpanStart);
        std::int64_t decoded = 0;
        while (decoded < SpanFrames) {
            const int read = decoder.Read(buffer.data(), 4096);
            if (read <= 0) break;
            decoded += read;
        }
        benchmark::DoNotOptimize(buffer.data());
        seconds += std::chrono::duration<double>(TClock::now() - start).count();
    }
    Report(state, file, seconds);
}

void DecoderOpen(benchmark::State& state, const TBenchFile* file)
{
    const QString path = PathOf(*file);
    double seconds = 0;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        TDecoder decoder(Rate);
        benchmark::DoNotOptimize(decoder.OpenFile(path));
        seconds += std::chrono::duration<double>(TClock::now() - start).count();
    }
    Report(state, file, seconds);
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_QUIET);
    for (const TBenchFile& file : Files) WriteTestAudio(PathOf(file), {file.Format, Rate, 2, FileFrames});
    // Plain decodes first: the decoder's ratios need their times.
    for (const TBenchFile& file : Files)
        benchmark::RegisterBenchmark((std::string("FFmpegAlone/") + file.Name).c_str(), FFmpegAlone, &file)
            ->Unit(benchmark::kMillisecond);
    for (const TBenchFile& file : Files) {
        benchmark::RegisterBenchmark((std::string("DecoderSpan/") + file.Name).c_str(), DecoderSpan, &file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("DecoderOpen/") + file.Name).c_str(), DecoderOpen, &file)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
