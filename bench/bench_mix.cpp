// What a station's playing costs: N streams opened and played in real time,
// against FFmpeg opening and decoding the same audio alone (with the same
// resampling for files that are not at the device's rate), measured in the
// same run. The streams play on device 0, which mixes them on its own
// clock, and on a card that takes 16-bit samples and plays them in real
// time (the tests' ALSA plug-in, through ALSA's plug layer as every card).
// Each file is as long as what a stream plays and buffers, so that every
// stream plays its file through, as a station does: the reading that
// measures a file is charged for the audio it measures.
//
// Costs are CPU time of the whole process, since the engine opens on the
// calling thread and decodes and mixes on threads of its own; waiting for
// the clock costs nothing. Each case runs once, for PlaySeconds of audio.
// Counters:
//   vs_ffmpeg            the engine's CPU time over the baseline's (the
//                        compressed formats; WAV needs no decoding to speak of)
//   us_per_stream_second the engine's CPU microseconds per stream and second
//                        of audio decoded
//   threads              the process's threads while the streams played
//   kb_per_stream        memory the engine allocated while the streams played,
//                        per stream (the 0.5 s buffer at 44.1 kHz is 172 KB)
//   underruns            mixing blocks a stream had too little decoded for
#include "platform/bass/Bass.h"
#include "support/BenchAudio.h"
#include "support/PacedCard.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int DeviceRate = 44100;
constexpr double PlaySeconds = 2;
// What a stream decodes ahead of the mix, which the engine has decoded on
// top of what was heard once its buffer is full again.
constexpr double AheadSeconds = 0.5;
constexpr double FileSeconds = PlaySeconds + AheadSeconds;
constexpr std::uint32_t FillMilliseconds = 60'000;
const int FileRates[] = {44100, 48000};
const int StreamCounts[] = {1, 10, 50, 200};
const char* const PacedCardName = "Brondalo paced";

struct TMixCase {
    const TBenchFile* File;
    int Rate;
    QString Path;
    std::uint32_t Device;
};

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Memory taken from the allocator, mapped chunks included. Resident size
// would not do: freed streams leave pages that the next ones reuse.
double AllocatedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// CPU seconds of count plain opens and decodes of frames at the device's
// rate each, one after the other.
double PlainDecodes(const TMixCase& mix, int count, std::int64_t frames, benchmark::State& state)
{
    const double start = ProcessSeconds();
    for (int i = 0; i < count; ++i) {
        TPlainDecode decode(mix.Path, DeviceRate);
        const std::int64_t wanted = frames * decode.SourceRate() / DeviceRate;
        if (decode.Decode(wanted) < wanted) state.SkipWithError("audio not decoded");
    }
    return ProcessSeconds() - start;
}

void EnginePlays(benchmark::State& state, const TMixCase* mix)
{
    const int count = static_cast<int>(state.range(0));
    const QByteArray path = mix->Path.toUtf8();
    BASS_SetDevice(mix->Device);
    for (auto _ : state) {
        const double allocatedBefore = AllocatedBytes();
        const double start = ProcessSeconds();
        std::vector<HSTREAM> streams;
        for (int i = 0; i < count; ++i) {
            const HSTREAM stream = BASS_StreamCreateFile(false, path.constData(), 0, 0, 0);
            if (!stream) {
                state.SkipWithError("stream not created");
                return;
            }
            // A volume below full, so that every sample is scaled as on air.
            BASS_ChannelSetAttributes(stream, -1, 80, -101);
            streams.push_back(stream);
        }
        for (const HSTREAM stream : streams) BASS_ChannelPlay(stream, false);
        std::this_thread::sleep_for(std::chrono::duration<double>(PlaySeconds));
        const int threads = ThreadCount();
        const double allocated = AllocatedBytes() - allocatedBefore;

        // Stopped, then buffered full again, so that the engine's count is
        // what was heard and a full buffer ahead.
        std::uint64_t heard = 0;
        std::uint64_t underruns = 0;
        // What decoding the file gives, which may differ from what was
        // encoded by a frame.
        const double fileSeconds = double(BASS_ChannelGetLength(streams.front()) / 4) / DeviceRate;
        for (const HSTREAM stream : streams) {
            BASS_ChannelStop(stream);
            heard += BASS_ChannelGetPosition(stream) / 4;
            underruns += BASS_ChannelGetUnderruns(stream);
        }
        for (const HSTREAM stream : streams) BASS_ChannelPreBuf(stream, FillMilliseconds);
        const double seconds = ProcessSeconds() - start;
        for (const HSTREAM stream : streams) BASS_StreamFree(stream);
        state.SetIterationTime(seconds);

        const double decodedSeconds = std::min(double(heard) / DeviceRate / count + AheadSeconds, fileSeconds) * count;
        const auto perStreamFrames = static_cast<std::int64_t>(decodedSeconds / count * DeviceRate);
        const double plain = PlainDecodes(*mix, count, perStreamFrames, state);
        state.counters["us_per_stream_second"] = seconds * 1e6 / decodedSeconds;
        if (mix->File->Format != TTestAudioFormat::Wav && plain > 0) state.counters["vs_ffmpeg"] = seconds / plain;
        state.counters["threads"] = threads;
        state.counters["kb_per_stream"] = allocated / 1024 / count;
        state.counters["underruns"] = double(underruns);
    }
}

// Declares the paced card in an ALSA configuration of this process's own,
// which ALSA reads once, at its first use: before anything else here.
bool DeclarePacedCard(const QTemporaryDir& home)
{
    QFile configuration(home.filePath(QStringLiteral(".asoundrc")));
    return configuration.open(QIODevice::WriteOnly)
           && configuration.write(PacedCardConfiguration(QStringLiteral("brondalo_bench_paced"), DeviceRate,
                                                         QStringLiteral("S16_LE"), QLatin1String(PacedCardName)))
                  > 0
           && configuration.flush() && qputenv("HOME", QFile::encodeName(home.path()));
}

}  // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_QUIET);
    QTemporaryDir home;
    if (!DeclarePacedCard(home)) return 1;
    if (!BASS_Init(0, DeviceRate, 0, nullptr, nullptr)) return 1;
    const std::uint32_t card = BassDeviceNamed(PacedCardName);
    if (card == 0 || !BASS_Init(int(card), DeviceRate, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "the paced card cannot be opened\n");
        return 1;
    }
    QTemporaryDir folder;
    std::vector<TMixCase> cases;
    for (const std::uint32_t device : {0u, card}) {
        for (const TBenchFile& file : BenchFiles) {
            for (const int rate : FileRates) {
                const QString path = folder.filePath(
                    QStringLiteral("%1-%2%3").arg(file.Name).arg(rate).arg(TestAudioExtension(file.Format)));
                if (device == 0)
                    WriteTestAudio(path, {file.Format, rate, 2, static_cast<std::int64_t>(rate * FileSeconds)});
                cases.push_back({&file, rate, path, device});
            }
        }
    }
    // The decoders' library loads with the first stream, once a process:
    // not a cost of the streams measured.
    BASS_StreamFree(BASS_StreamCreateFile(false, cases.front().Path.toUtf8().constData(), 0, 0, 0));
    for (const TMixCase& mix : cases) {
        const std::string name = std::string("EnginePlays/") + (mix.Device == 0 ? "device0/" : "paced/")
                                 + mix.File->Name + "/" + std::to_string(mix.Rate);
        auto* benchmark = benchmark::RegisterBenchmark(name.c_str(), EnginePlays, &mix);
        for (const int count : StreamCounts) benchmark->Arg(count);
        // One run is at the mercy of what else the machine does: the median of
        // three is reported.
        benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
        benchmark->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
