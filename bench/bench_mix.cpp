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
#include "support/BenchAudio.h"
#include "support/FakeBassBackend.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The span played: 10 s from 2 s in.
constexpr std::int64_t SpanStart = std::int64_t(BenchRate) * 2;
constexpr std::int64_t SpanFrames = std::int64_t(BenchRate) * 10;
constexpr std::int64_t TicksPerSecond = 10'000'000;
constexpr std::int64_t StepFrames = BenchRate / 2;
// More than a step: the mixer never waits, so a stream must hold the whole
// step before it is played.
constexpr std::uint32_t BehindMilliseconds = 600;
const int StreamCounts[] = {1, 10, 50};

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// CPU seconds of N plain decodes of the span, one after the other.
double PlainDecodes(const TBenchFile& file, int count, benchmark::State& state)
{
    double seconds = 0;
    for (int i = 0; i < count; ++i) {
        TPlainDecode decode(BenchFilePath(file));
        decode.Seek(SpanStart);
        const double start = ProcessSeconds();
        const std::int64_t decoded = decode.Decode(SpanFrames);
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
    const QByteArray path = BenchFilePath(*file).toUtf8();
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
        BASS_Init(0, BenchRate, 0, nullptr, nullptr);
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
            manual->Advance(StepFrames * TicksPerSecond / BenchRate);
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
        state.counters["us_per_stream_second"] = perIteration * 1e6 / count / (double(SpanFrames) / BenchRate);
        return;
    }
    state.counters["vs_ffmpeg"] = Median(ratios);
}

}  // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_QUIET);
    WriteBenchFiles();
    for (const TBenchFile& file : BenchFiles) {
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
