// Cost of the decoder against FFmpeg decoding alone (demuxing and avcodec,
// no resampling, no conversion), over the same span of the same files, in
// the same run. The decoder's benchmarks report "vs_ffmpeg": their time
// divided by the plain decode's.
#include "platform/decoding/Decoder.h"
#include "support/BenchAudio.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

// The span decoded: 15 s from 2 s in, so both sides start mid-file.
constexpr std::int64_t SpanStart = std::int64_t(BenchRate) * 2;
constexpr std::int64_t SpanFrames = std::int64_t(BenchRate) * 15;

// Seconds per iteration of each plain decode, for the ratios.
std::map<std::string, double>& Baselines()
{
    static std::map<std::string, double> baselines;
    return baselines;
}

using TClock = std::chrono::steady_clock;

void FFmpegAlone(benchmark::State& state, const TBenchFile* file)
{
    const QString path = BenchFilePath(*file);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TPlainDecode input(path);
        state.ResumeTiming();
        const TClock::time_point start = TClock::now();
        input.Seek(SpanStart);
        const std::int64_t decoded = input.Decode(SpanFrames);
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
    const QString path = BenchFilePath(*file);
    std::vector<float> buffer(4096 * TDecoder::Channels);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TDecoder decoder(BenchRate);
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
    const QString path = BenchFilePath(*file);
    double seconds = 0;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        TDecoder decoder(BenchRate);
        benchmark::DoNotOptimize(decoder.OpenFile(path));
        seconds += std::chrono::duration<double>(TClock::now() - start).count();
    }
    Report(state, file, seconds);
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_QUIET);
    WriteBenchFiles();
    // Plain decodes first: the decoder's ratios need their times. WAV is
    // left out, as it needs no decoding.
    std::vector<const TBenchFile*> files;
    for (const TBenchFile& file : BenchFiles)
        if (file.Format != TTestAudioFormat::Wav) files.push_back(&file);
    for (const TBenchFile* file : files)
        benchmark::RegisterBenchmark((std::string("FFmpegAlone/") + file->Name).c_str(), FFmpegAlone, file)
            ->Unit(benchmark::kMillisecond);
    for (const TBenchFile* file : files) {
        benchmark::RegisterBenchmark((std::string("DecoderSpan/") + file->Name).c_str(), DecoderSpan, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("DecoderOpen/") + file->Name).c_str(), DecoderOpen, file)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
