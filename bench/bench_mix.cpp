// The engine's cost of playing N streams at once on device 0 (decoder
// threads, resampler, mixer with volume ramps) against FFmpeg decoding the
// same span of the same files alone. Costs are CPU time of the whole
// process, since the engine decodes on threads of its own; each benchmark's
// time is the engine's. Every iteration measures N plain decodes too, under
// the same load of the machine, and "vs_ffmpeg" is the median of the
// engine's cost divided by theirs. WAV, which needs no decoding to speak
// of, reports "us_per_stream_second" instead: the CPU microseconds the
// engine spends per stream and second of audio.
#include "platform/bass/Bass.h"
#include "platform/bass/BassBackend.h"
#include "support/AudioFiles.h"
#include "support/FakeBassBackend.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr std::int64_t FileFrames = std::int64_t(Rate) * 20;
// The span played: 10 s from 2 s in.
constexpr std::int64_t SpanStart = std::int64_t(Rate) * 2;
constexpr std::int64_t SpanFrames = std::int64_t(Rate) * 10;
constexpr std::int64_t TicksPerSecond = 10'000'000;
constexpr std::int64_t StepFrames = Rate / 2;
// More than a step: the mixer never waits, so a stream must hold the whole
// step before it is played.
constexpr std::uint32_t BehindMilliseconds = 600;
const int StreamCounts[] = {1, 10, 50};

struct TBenchFile {
    const char* Name;
    TTestAudioFormat Format;
};
const TBenchFile Files[] = {
    {"mp3", TTestAudioFormat::Mp3},
    {"ogg", TTestAudioFormat::OggVorbis},
    {"wma", TTestAudioFormat::Wma},
    {"wav", TTestAudioFormat::Wav},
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

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Demuxes and decodes the span with FFmpeg alone, opened untimed.
class TPlainDecode {
public:
    explicit TPlainDecode(const QString& path)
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
        const AVStream* stream = FFormat->streams[FIndex];
        av_seek_frame(FFormat, FIndex, av_rescale_q(SpanStart, AVRational{1, Rate}, stream->time_base),
                      AVSEEK_FLAG_BACKWARD);
    }

    ~TPlainDecode()
    {
        av_frame_free(&FFrame);
        av_packet_free(&FPacket);
        avcodec_free_context(&FCodec);
        avformat_close_input(&FFormat);
    }

    std::int64_t Run()
    {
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

// CPU seconds of N plain decodes of the span, one after the other.
double PlainDecodes(const TBenchFile& file, int count, benchmark::State& state)
{
    double seconds = 0;
    for (int i = 0; i < count; ++i) {
        TPlainDecode decode(PathOf(file));
        const double start = ProcessSeconds();
        const std::int64_t decoded = decode.Run();
        seconds += ProcessSeconds() - start;
        if (decoded < SpanFrames) state.SkipWithError("span not decoded");
    }
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Waits until every stream has its buffer full, so that a measurement
// starts and ends with the same audio decoded ahead.
void FillBuffers(const std::vector<HSTREAM>& streams)
{
    for (const HSTREAM stream : streams) BASS_ChannelPreBuf(stream, 60'000);
}

void EnginePlays(benchmark::State& state, const TBenchFile* file)
{
    const int count = static_cast<int>(state.range(0));
    const QByteArray path = PathOf(*file).toUtf8();
    double total = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        // The baseline in the same iteration, under the same load of the
        // machine as the engine's run.
        const double plain = PlainDecodes(*file, count, state);

        auto clock = std::make_unique<TManualSilentClock>();
        TManualSilentClock* manual = clock.get();
        BassSetBackendForTesting(std::make_unique<TFakeBassBackend>(std::vector<TFakeBassDevice>{}),
                                 std::move(clock));
        BASS_Init(0, Rate, 0, nullptr, nullptr);
        std::vector<HSTREAM> streams;
        for (int i = 0; i < count; ++i) {
            const HSTREAM stream = BASS_StreamCreateFile(false, path.constData(), 0, 0, 0);
            if (!stream) {
                state.SkipWithError("stream not created");
                return;
            }
            BASS_ChannelSetPosition(stream, std::uint64_t(SpanStart) * 4);
            // A volume below full, so that every sample is scaled as on air.
            BASS_ChannelSetAttributes(stream, -1, 80, -101);
            streams.push_back(stream);
        }
        FillBuffers(streams);
        for (const HSTREAM stream : streams) BASS_ChannelPlay(stream, false);

        // Half a second at a time, without the idle time of real playing;
        // the decoders refill their buffers of two seconds in the
        // background, each waking once a second as on air. The check
        // between steps waits only for a decoder that fell behind, so that
        // the mixer never runs dry; at the end all buffers are full again,
        // so that all the span's decoding is counted.
        const double start = ProcessSeconds();
        for (std::int64_t played = 0; played < SpanFrames; played += StepFrames) {
            manual->Advance(StepFrames * TicksPerSecond / Rate);
            for (const HSTREAM stream : streams) BASS_ChannelPreBuf(stream, BehindMilliseconds);
        }
        FillBuffers(streams);
        const double seconds = ProcessSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
        if (plain > 0) ratios.push_back(seconds / plain);

        for (const HSTREAM stream : streams) {
            if (BASS_ChannelGetPosition(stream) != std::uint64_t(SpanStart + SpanFrames) * 4)
                state.SkipWithError("span not played");
            BASS_StreamFree(stream);
        }
    }
    const double perIteration = total / double(state.iterations());
    if (file->Format == TTestAudioFormat::Wav) {
        state.counters["us_per_stream_second"] = perIteration * 1e6 / count / (double(SpanFrames) / Rate);
        return;
    }
    state.counters["vs_ffmpeg"] = Median(ratios);
}

}  // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_QUIET);
    for (const TBenchFile& file : Files) WriteTestAudio(PathOf(file), {file.Format, Rate, 2, FileFrames});
    for (const TBenchFile& file : Files) {
        auto* benchmark =
            benchmark::RegisterBenchmark((std::string("EnginePlays/") + file.Name).c_str(), EnginePlays, &file);
        for (const int count : StreamCounts) benchmark->Arg(count);
        benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
