// Writing an MP3 item's tag into a 50 MB file, against copying the same
// file once as cat does, measured in the same run: a tag that outgrows its
// room, so that a new file takes the audio, and one that fits it, written
// in place.
#include "model/FileItemKinds.h"
#include "model/FilePlaylistItem.h"
#include "support/AudioFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr qint64 SongSize = 50 * 1024 * 1024;

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

QString SongPath()
{
    return Folder().filePath(QStringLiteral("song.mp3"));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read");
    return file.readAll();
}

// The frames of an encoded file, without the encoder's ID3v2 tag.
QByteArray Frames(const QByteArray& file)
{
    if (file.size() < 10 || !file.startsWith("ID3")) return file;
    const auto byte = [&](int i) { return qsizetype(static_cast<unsigned char>(file[i])); };
    return file.mid(10 + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9)));
}

// Ten seconds of encoded audio repeated to 50 MB.
void WriteSong()
{
    const QString piece = Folder().filePath(QStringLiteral("piece.mp3"));
    WriteTestAudio(piece, {TTestAudioFormat::Mp3, 44100, 2, 441000});
    const QByteArray head = ReadAll(piece);
    const QByteArray frames = Frames(head);
    QByteArray song = head;
    while (song.size() < SongSize) song += frames;
    QFile file(SongPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(song) != song.size()) throw std::runtime_error("cannot write");
}

// What cat does: the bytes through a buffer into a file of their own.
void CopySong()
{
    const int in = open(QFile::encodeName(SongPath()).constData(), O_RDONLY | O_CLOEXEC);
    const int out = open(QFile::encodeName(Folder().filePath(QStringLiteral("copy.mp3"))).constData(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) throw std::runtime_error("cannot open");
    static char buffer[128 * 1024];
    for (ssize_t count; (count = read(in, buffer, sizeof buffer)) > 0;)
        if (write(out, buffer, size_t(count)) != count) throw std::runtime_error("cannot write");
    close(in);
    close(out);
}

double SecondsPerCopy(int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) CopySong();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

void BM_CopySong(benchmark::State& state)
{
    for (auto _ : state) CopySong();
}
BENCHMARK(BM_CopySong)->Unit(benchmark::kMillisecond);

// A title that fits the tag's room, or one that outgrows it at every write.
QString Title(bool fits, std::int64_t run)
{
    if (fits) return run % 2 ? QStringLiteral("Song A") : QStringLiteral("Song B");
    return QString(int(2048 * (run + 1)), QLatin1Char('x'));
}

// Reports the ratio to the copy measured just before.
void BM_WriteTags(benchmark::State& state)
{
    const bool fits = state.range(0) != 0;
    const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(SongPath(), true);
    const double baseline = SecondsPerCopy(5);
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        item->SetTitle(Title(fits, runs));
        const auto start = std::chrono::steady_clock::now();
        item->WriteTags();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.counters["ratio_to_copy"] = runs > 0 ? total / static_cast<double>(runs) / baseline : 0;
    state.SetLabel(fits ? "the tag in its room, in place" : "the tag outgrowing its room, a new file");
}
BENCHMARK(BM_WriteTags)->ArgName("fits")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    StartFileItemKinds();
    WriteSong();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopFileItemKinds();
    return 0;
}
