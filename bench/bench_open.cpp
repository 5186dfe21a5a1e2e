// What opening a one-hour file costs the thread that opens it, against a
// plain open of the same file by FFmpeg (avformat_open_input, the stream
// analysis and the codec opened: what anything needs before it can decode).
// "vs_open" is the opening's time divided by the plain open's, measured in
// the same run; the target is at most 10. DecoderOpen is the decoder alone,
// StreamCreate the engine's BASS_StreamCreateFile on device 0 with its
// decoding thread started.
#include "platform/bass/Bass.h"
#include "platform/bass/BassBackend.h"
#include "platform/decoding/Decoder.h"
#include "support/BenchAudio.h"
#include "support/FakeBassBackend.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

// One hour of frames at BenchRate, two channels.
constexpr std::int64_t HourFrames = std::int64_t(BenchRate) * 3600;

using TClock = std::chrono::steady_clock;

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

QString HourFilePath(const TBenchFile& file)
{
    return Folder().filePath(QStringLiteral("hour-") + QString::fromLatin1(file.Name) + TestAudioExtension(file.Format));
}

// Each file's mean plain-open seconds, keyed by file name. PlainOpen fills it and Report reads it;
// when a file has no baseline, vs_open is left out.
std::map<std::string, double>& Baselines()
{
    static std::map<std::string, double> baselines;
    return baselines;
}

// Summed seconds over iterations give the mean, which is set against the baseline's mean: a 0.02 s
// mean against 0.004 s gives 5.
void Report(benchmark::State& state, const TBenchFile* file, double seconds)
{
    const auto baseline = Baselines().find(file->Name);
    if (baseline != Baselines().end() && baseline->second > 0)
        state.counters["vs_open"] = seconds / double(state.iterations()) / baseline->second;
}

double Since(TClock::time_point start)
{
    return std::chrono::duration<double>(TClock::now() - start).count();
}

void PlainOpen(benchmark::State& state, const TBenchFile* file)
{
    const QString path = HourFilePath(*file);
    double seconds = 0;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        // Constructing in place lets the close happen under PauseTiming through reset, so teardown
        // counts toward neither the library's time nor seconds.
        std::optional<TPlainDecode> input(std::in_place, path);
        seconds += Since(start);
        state.PauseTiming();
        input.reset();
        state.ResumeTiming();
    }
    Baselines()[file->Name] = seconds / double(state.iterations());
}

void DecoderOpen(benchmark::State& state, const TBenchFile* file)
{
    const QString path = HourFilePath(*file);
    double seconds = 0;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        // Building the decoder is inside the timed span, so it counts as part of opening.
        auto decoder = std::make_unique<TDecoder>(BenchRate);
        if (decoder->OpenFile(path) != DecodeOk) state.SkipWithError("open failed");
        seconds += Since(start);
        state.PauseTiming();
        decoder.reset();
        state.ResumeTiming();
    }
    Report(state, file, seconds);
}

void StreamCreate(benchmark::State& state, const TBenchFile* file)
{
    const QByteArray path = HourFilePath(*file).toUtf8();
    // The backend is replaced before BASS_Init, so device 0 is set up on the test backend and
    // clock.
    BassSetBackendForTesting(std::make_unique<TFakeBassBackend>(std::vector<TFakeBassDevice>{}),
                             std::make_unique<TManualSilentClock>());
    BASS_Init(0, BenchRate, 0, nullptr, nullptr);
    double seconds = 0;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        const HSTREAM stream = BASS_StreamCreateFile(false, path.constData(), 0, 0, 0);
        seconds += Since(start);
        state.PauseTiming();
        // The error check and the free are both paused, so stopping the stream's thread and
        // releasing it are not charged to the opening.
        if (!stream) state.SkipWithError("stream not created");
        BASS_StreamFree(stream);
        state.ResumeTiming();
    }
    Report(state, file, seconds);
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_QUIET);
    for (const TBenchFile& file : BenchFiles)
        WriteTestAudio(HourFilePath(file), {file.Format, BenchRate, 2, HourFrames});
    // Registered ahead of the others, so they run first and each file's baseline exists by the
    // time DecoderOpen and StreamCreate report.
    for (const TBenchFile& file : BenchFiles)
        benchmark::RegisterBenchmark((std::string("PlainOpen/") + file.Name).c_str(), PlainOpen, &file)
            ->Unit(benchmark::kMillisecond);
    for (const TBenchFile& file : BenchFiles) {
        benchmark::RegisterBenchmark((std::string("DecoderOpen/") + file.Name).c_str(), DecoderOpen, &file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("StreamCreate/") + file.Name).c_str(), StreamCreate, &file)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
