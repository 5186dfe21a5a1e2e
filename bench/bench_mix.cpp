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
// The floor is what playing in real time cannot do without: the plain
// decoding, and one thread woken once an output period for as long as the
// streams played, shared by all of them. A wake-up's price is measured in
// the same run, since it differs a lot between machines.
//
// Costs are CPU time of the whole process, since the engine opens on the
// calling thread and decodes and mixes on threads of its own; waiting for
// the clock costs nothing. Each case runs once, for PlaySeconds of audio.
// Counters:
//   vs_decode            the engine's CPU time over the plain decoding's (the
//                        compressed formats; WAV needs no decoding to speak of)
//   vs_floor             the engine's CPU time over the floor's
//   wake_us              the CPU microseconds of one wake-up
//   us_per_stream_second the engine's CPU microseconds per stream and second
//                        of audio decoded
//   threads              the process's threads while the streams played
//   kb_per_stream        memory the engine allocated while the streams played,
//                        per stream (the 0.5 s buffer at 44.1 kHz is 172 KB)
//   underruns            mixing blocks a stream had too little decoded for
//
// Against a plain player: one MP3 file played through on the paced card by
// the engine and by mpg123 (its ALSA output on the same card), one after
// the other in the same run, the CPU per second of audio of each and their
// ratio (vs_mpg123).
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
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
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
const char* const PacedPcm = "brondalo_bench_paced";
// The output periods: device 0's clock reports and the card's interrupts.
constexpr std::chrono::milliseconds SilentPeriod{20};
constexpr std::chrono::milliseconds CardPeriod{10};
// Wake-ups measured for a wake-up's price.
constexpr int PricedWakes = 25;
// The file both players play through: long enough that starting a player
// is a small part of it.
constexpr double PlayerFileSeconds = 10;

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

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The CPU seconds of one wake-up of a thread sleeping to a deadline once a
// period, as an output thread does; the thread's own, so that the engine's
// threads do not count.
double WakeSeconds(std::chrono::milliseconds period)
{
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const double start = ThreadSeconds();
    for (int i = 0; i < PricedWakes; ++i) {
        next.tv_nsec += std::chrono::nanoseconds(period).count();
        next.tv_sec += next.tv_nsec / 1'000'000'000;
        next.tv_nsec %= 1'000'000'000;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    return (ThreadSeconds() - start) / PricedWakes;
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
        const double wallStart = WallSeconds();
        const double start = ProcessSeconds();
        std::vector<HSTREAM> streams;
        for (int i = 0; i < count; ++i) {
            const HSTREAM stream = BASS_StreamCreateFile(false, path.constData(), 0, 0, 0);
            if (!stream) {
                state.SkipWithError("stream not created");
                return;
            }
            // A volume below full, so that every sample is scaled as on air,
            // and buffered as a source opening it does.
            BASS_ChannelSetAttributes(stream, -1, 80, -101);
            BASS_ChannelPreBuf(stream, 1);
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
        const double wallSeconds = WallSeconds() - wallStart;
        for (const HSTREAM stream : streams) BASS_StreamFree(stream);
        state.SetIterationTime(seconds);

        const double decodedSeconds = std::min(double(heard) / DeviceRate / count + AheadSeconds, fileSeconds) * count;
        const auto perStreamFrames = static_cast<std::int64_t>(decodedSeconds / count * DeviceRate);
        const double plain = PlainDecodes(*mix, count, perStreamFrames, state);
        const std::chrono::milliseconds period = mix->Device == 0 ? SilentPeriod : CardPeriod;
        const double wake = WakeSeconds(period);
        const double floor = plain + wake * wallSeconds / std::chrono::duration<double>(period).count();
        state.counters["us_per_stream_second"] = seconds * 1e6 / decodedSeconds;
        if (mix->File->Format != TTestAudioFormat::Wav && plain > 0) state.counters["vs_decode"] = seconds / plain;
        state.counters["vs_floor"] = seconds / floor;
        state.counters["wake_us"] = wake * 1e6;
        state.counters["threads"] = threads;
        state.counters["kb_per_stream"] = allocated / 1024 / count;
        state.counters["underruns"] = double(underruns);
    }
}

// Counts down the end syncs of the streams played, without waking the
// waiting thread before the last one.
struct TEnds {
    std::mutex Lock;
    std::condition_variable Done;
    int Left = 0;

    static void Proc(HSYNC, std::uint32_t, std::uint32_t, void* user)
    {
        auto* ends = static_cast<TEnds*>(user);
        const std::lock_guard<std::mutex> lock(ends->Lock);
        if (--ends->Left == 0) ends->Done.notify_all();
    }
};

// The engine's CPU seconds for playing the file through on the device.
double EnginePlaysThrough(const QString& path, std::uint32_t device, benchmark::State& state)
{
    BASS_SetDevice(device);
    const double start = ProcessSeconds();
    const HSTREAM stream = BASS_StreamCreateFile(false, path.toUtf8().constData(), 0, 0, 0);
    if (!stream) {
        state.SkipWithError("stream not created");
        return 0;
    }
    TEnds ends;
    ends.Left = 1;
    BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &TEnds::Proc, &ends);
    BASS_ChannelPreBuf(stream, 1);
    BASS_ChannelPlay(stream, false);
    {
        std::unique_lock<std::mutex> lock(ends.Lock);
        ends.Done.wait(lock, [&] { return ends.Left == 0; });
    }
    const double seconds = ProcessSeconds() - start;
    BASS_StreamFree(stream);
    return seconds;
}

// mpg123's CPU seconds for playing the file through on the ALSA PCM, or a
// negative number when it could not be run.
double Mpg123PlaysThrough(const QString& path, const char* pcm)
{
    const QByteArray file = QFile::encodeName(path);
    const char* const arguments[] = {"mpg123", "-q", "-o", "alsa", "-a", pcm, file.constData(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "mpg123", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void PlayersPlayThrough(benchmark::State& state, const QString* path, std::uint32_t card)
{
    for (auto _ : state) {
        const double engine = EnginePlaysThrough(*path, card, state);
        const double mpg123 = Mpg123PlaysThrough(*path, PacedPcm);
        if (mpg123 <= 0) {
            state.SkipWithError("mpg123 could not play the file");
            return;
        }
        state.SetIterationTime(engine);
        state.counters["engine_ms_per_s"] = engine * 1e3 / PlayerFileSeconds;
        state.counters["mpg123_ms_per_s"] = mpg123 * 1e3 / PlayerFileSeconds;
        state.counters["vs_mpg123"] = engine / mpg123;
    }
}

// Declares the paced card in an ALSA configuration of this process's own,
// which ALSA reads once, at its first use: before anything else here.
bool DeclarePacedCard(const QTemporaryDir& home)
{
    QFile configuration(home.filePath(QStringLiteral(".asoundrc")));
    return configuration.open(QIODevice::WriteOnly)
           && configuration.write(PacedCardConfiguration(QString::fromLatin1(PacedPcm), DeviceRate,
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
    const QString playerFile = folder.filePath(QStringLiteral("player.mp3"));
    WriteTestAudio(playerFile, {TTestAudioFormat::Mp3, DeviceRate, 2, static_cast<std::int64_t>(DeviceRate * PlayerFileSeconds)});
    benchmark::RegisterBenchmark("PlayersPlayThrough/paced/mp3/44100", PlayersPlayThrough, &playerFile, card)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
