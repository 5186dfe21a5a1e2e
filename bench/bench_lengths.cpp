// Measuring MP3 files without an info header, whose frames are counted:
// a 60 s file with one damaged byte against the same file undamaged, and
// a 10-minute file against reading its bytes through once. Each pair takes
// turns in every iteration, so that a load on the machine weighs on both.
#include "platform/mediainfo/MpegInfo.h"
#include "support/AudioFiles.h"
#include "support/ReferenceDecode.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr int Rate = 44100;

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

QString PathOf(const char* name)
{
    return Folder().filePath(QString::fromLatin1(name));
}

const QString& Minute()
{
    static const QString path = PathOf("minute.mp3");
    return path;
}

const QString& DamagedMinute()
{
    static const QString path = PathOf("damaged-minute.mp3");
    return path;
}

const QString& TenMinutes()
{
    static const QString path = PathOf("ten-minutes.mp3");
    return path;
}

// A sync bit of the frame at 30 s flipped: the count resynchronises there.
void WriteDamagedCopy()
{
    QFile in(Minute());
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read");
    QByteArray bytes = in.readAll();
    const std::vector<std::int64_t> offsets = DemuxAudio(Minute()).Offsets;
    const std::int64_t frame = offsets.at(offsets.size() / 2);
    bytes[qsizetype(frame + 1)] = char(bytes[qsizetype(frame + 1)] & 0x7F);
    QFile out(DamagedMinute());
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) throw std::runtime_error("cannot write");
}

void WriteFiles()
{
    WriteTestAudio(Minute(), {TTestAudioFormat::Mp3NoHeader, Rate, 2, std::int64_t(Rate) * 60});
    WriteDamagedCopy();
    WriteTestAudio(TenMinutes(), {TTestAudioFormat::Mp3NoHeader, Rate, 2, std::int64_t(Rate) * 600});
}

// What cat does with the bytes: through a buffer, once.
void ReadThrough(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open");
    static char buffer[256 * 1024];
    std::int64_t total = 0;
    for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;) total += count;
    close(fd);
    benchmark::DoNotOptimize(total);
}

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the work and its baseline in turn; reports their ratio.
void Compare(benchmark::State& state, const std::function<void()>& work, const std::function<void()>& baseline,
             const char* ratioName)
{
    double workTotal = 0;
    double baselineTotal = 0;
    for (auto _ : state) {
        baselineTotal += Seconds(baseline);
        workTotal += Seconds(work);
    }
    state.counters[ratioName] = baselineTotal > 0 ? workTotal / baselineTotal : 0;
}

void BM_CountDamagedMinute(benchmark::State& state)
{
    const std::int64_t frames = ReadMpegInfo(DamagedMinute()).Frames;
    const std::int64_t undamaged = ReadMpegInfo(Minute()).Frames;
    Compare(state, [] { benchmark::DoNotOptimize(ReadMpegInfo(DamagedMinute())); },
            [] { benchmark::DoNotOptimize(ReadMpegInfo(Minute())); }, "ratio_to_undamaged");
    state.SetLabel(QStringLiteral("%1 frames counted, %2 undamaged").arg(frames).arg(undamaged).toStdString());
}
BENCHMARK(BM_CountDamagedMinute)->Unit(benchmark::kMillisecond);

void BM_CountTenMinutes(benchmark::State& state)
{
    const std::int64_t frames = ReadMpegInfo(TenMinutes()).Frames;
    Compare(state, [] { benchmark::DoNotOptimize(ReadMpegInfo(TenMinutes())); }, [] { ReadThrough(TenMinutes()); },
            "ratio_to_read");
    state.SetLabel(QStringLiteral("%1 frames, %2 bytes").arg(frames).arg(QFile(TenMinutes()).size()).toStdString());
}
BENCHMARK(BM_CountTenMinutes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    WriteFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
