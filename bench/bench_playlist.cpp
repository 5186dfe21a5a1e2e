// Loading playlists of 1,000 and 10,000 entries, against reading the same
// text alone; the cost per item should not grow with the list.
#include "model/FileItemKinds.h"
#include "model/Playlist.h"
#include "platform/ini/Windows1252.h"
#include "support/AudioFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// An observer that only counts, as a list view would be told.
class TCountingClient : public IPlaylistClient {
public:
    // Every notification except ItemsMoved bumps Calls, so the load benchmarks also pay for
    // dispatching each change to one observer.
    void PlaylistChanged(TPlaylist*, const std::shared_ptr<IPlaylistItem>&, int) override { ++Calls; }
    void ItemInserted(TPlaylist*, int) override { ++Calls; }
    void BeforeDeleteItem(TPlaylist*, int, bool&) override { ++Calls; }
    void ItemsMoved(TPlaylist*, int, int) override {}
    long Calls = 0;
};

// The folder is a function-local static, made on the first call and shared by every benchmark.
// That lets the same list files be reused across benchmarks until the program exits.
QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

QString M3UList(int entries)
{
    // The name depends on the entry count, giving list1000.m3u and list10000.m3u. Because an
    // existing file is returned as is, BM_M3UTextAlone and BM_LoadM3U with the same argument read
    // the same file, and it is written only once.
    const QString path = Folder().filePath(QStringLiteral("list%1.m3u").arg(entries));
    if (QFile::exists(path)) return path;
    const QStringList files = {QStringLiteral("a.wav"), QStringLiteral("b.mp3"), QStringLiteral("c.ogg")};
    WriteTestAudio(Folder().filePath(files[0]), {TTestAudioFormat::Wav, 8000, 1, 800});
    WriteTestAudio(Folder().filePath(files[1]), {TTestAudioFormat::Mp3, 44100, 2, 4410});
    WriteTestAudio(Folder().filePath(files[2]), {TTestAudioFormat::OggVorbis, 44100, 2, 4410});
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i)
        text += "#EXTINF:1,Entry " + QByteArray::number(i) + '\n' + files[i % files.size()].toUtf8() + '\n';
    QFile file(path);
    // A short write aborts the run, since timing a partial list would report a meaningless cost.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) std::abort();
    return path;
}

QString XmlList(int entries)
{
    // The text is built in memory and never written to disk. Each entry has the same shape, with
    // the index placed in both the title and the file name.
    QString text = QStringLiteral("<Playlist>");
    for (int i = 0; i < entries; ++i)
        text += QStringLiteral("<MP3File><Title>Song %1</Title><Artist>Band</Artist><Duration>1800000000</Duration>"
                               "<Positions><CueIn>50000000</CueIn><Outro>900000000</Outro>"
                               "<FadeOut>1700000000</FadeOut></Positions>"
                               "<Filename>/music/song%1.mp3</Filename></MP3File>")
                    .arg(i);
    return text + QStringLiteral("</Playlist>");
}

void SetPerItem(benchmark::State& state)
{
    // Items processed is iterations times entries, which makes per-item rates comparable. For
    // example, 5 iterations of 1,000 entries report 5,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_M3UTextAlone(benchmark::State& state)
{
    const QString path = M3UList(int(state.range(0)));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) std::abort();
        // This baseline decodes and splits the file without parsing entries. For 1,000 entries the
        // split yields 2,002 pieces: the header, 2,000 lines and a trailing empty piece.
        const QStringList lines = DecodeUtf8OrWindows1252(file.readAll()).split(u'\n');
        benchmark::DoNotOptimize(lines.size());
    }
    SetPerItem(state);
}
BENCHMARK(BM_M3UTextAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadM3U(benchmark::State& state)
{
    const QString path = M3UList(int(state.range(0)));
    for (auto _ : state) {
        TPlaylist playlist;
        TCountingClient client;
        // The client is attached before loading so every insert notifies it. It must be removed
        // before the scope ends, because the client, declared after the playlist, is destroyed
        // first.
        playlist.GetClients().Add(&client);
        playlist.LoadFromM3U(path, false);
        // Start times are computed inside the timed loop, so they count as part of loading.
        playlist.CalculateStartTimes();
        benchmark::DoNotOptimize(playlist.GetTotalDuration());
        playlist.GetClients().Remove(&client);
    }
    SetPerItem(state);
}
BENCHMARK(BM_LoadM3U)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_XmlTextAlone(benchmark::State& state)
{
    const QString text = XmlList(int(state.range(0)));
    for (auto _ : state) {
        QDomDocument document;
        if (!document.setContent(text)) std::abort();
        int elements = 0;
        // QDomElement::text gathers the text of all descendants, so Positions also counts. That
        // gives five per entry: 5,000 for 1,000 entries.
        for (QDomElement item = document.documentElement().firstChildElement(); !item.isNull();
             item = item.nextSiblingElement())
            for (QDomElement child = item.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
                elements += child.text().size() > 0;
        benchmark::DoNotOptimize(elements);
    }
    SetPerItem(state);
}
BENCHMARK(BM_XmlTextAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadXml(benchmark::State& state)
{
    const QString text = XmlList(int(state.range(0)));
    for (auto _ : state) {
        QDomDocument document;
        // Parsing happens inside the timed loop, so this time includes the same setContent cost as
        // BM_XmlTextAlone.
        if (!document.setContent(text)) std::abort();
        TPlaylist playlist;
        TCountingClient client;
        playlist.GetClients().Add(&client);
        playlist.LoadFromXML(document.documentElement(), false);
        playlist.CalculateStartTimes();
        benchmark::DoNotOptimize(playlist.GetTotalDuration());
        playlist.GetClients().Remove(&client);
    }
    SetPerItem(state);
}
BENCHMARK(BM_LoadXml)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Clear(benchmark::State& state)
{
    const QString text = XmlList(int(state.range(0)));
    QDomDocument document;
    if (!document.setContent(text)) std::abort();
    for (auto _ : state) {
        // Building and loading the playlist are left out of the timing. Because the client is
        // attached only after loading, it is notified during Clear alone.
        state.PauseTiming();
        TPlaylist playlist;
        TCountingClient client;
        playlist.LoadFromXML(document.documentElement(), false);
        playlist.GetClients().Add(&client);
        state.ResumeTiming();
        playlist.Clear();
        playlist.GetClients().Remove(&client);
    }
    SetPerItem(state);
}
BENCHMARK(BM_Clear)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // File item kinds are started before any benchmark loads a list and stopped only after all
    // have finished.
    StartFileItemKinds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopFileItemKinds();
    return 0;
}
