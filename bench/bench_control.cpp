// Loading a playlist document of 10,000 and 20,000 entries into a playback
// controller with 10 players and AutoLoad, against the playlist's own
// reading of the same document in the same run: the controller should add
// little, and its share should not grow with the list.
#include "audio/Dialogs.h"
#include "model/FileItemKinds.h"
#include "model/Playlist.h"
#include "platform/core/Timer.h"
#include "player/PlaybackControl.h"
#include "player/PlayerSupport.h"

#include <QApplication>
#include <QDomDocument>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// Used both as the controller's player count and as the number of player controls built.
constexpr int Players = 10;

// QString::arg replaces both %1 markers, so i = 7 gives "Song 7" and "/music/song7.wav". The
// program aborts if the text fails to parse, so an empty list is never timed.
QDomDocument Document(int entries)
{
    QString text = QStringLiteral("<Brondalo><Playlist>");
    for (int i = 0; i < entries; ++i)
        text += QStringLiteral("<File><Title>Song %1</Title><Duration>1800000000</Duration>"
                               "<Positions><CueIn>50000000</CueIn><FadeOut>1700000000</FadeOut></Positions>"
                               "<Filename>/music/song%1.wav</Filename></File>")
                    .arg(i);
    QDomDocument document;
    if (!document.setContent(text + QStringLiteral("</Playlist></Brondalo>"))) std::abort();
    return document;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The playlist alone, as the controller hands it each "Playlist" element.
double PlaylistSeconds(const QDomElement& list, int runs)
{
    // A fresh playlist is made for each run so that every load starts empty; its construction
    // falls outside the timed span.
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        TPlaylist playlist;
        const auto start = std::chrono::steady_clock::now();
        playlist.LoadFromXML(list, true);
        total += Seconds(start);
    }
    return total / runs;
}

void BM_ControlLoadXml(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const QDomDocument document = Document(entries);
    // The root's first child element is the Playlist element, loaded 5 times for the mean.
    const double baseline = PlaylistSeconds(document.documentElement().firstChildElement(), 5);

    TFakeSourceInterface fake;
    const TAudioRegistryScope registry{{&fake}};
    TQtDialogs dialogs;
    // Declared outside the loop, so each iteration's control is destroyed at the end of its body
    // while its players live on until the next clear.
    std::vector<std::unique_ptr<TPlayerControl>> players;
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TPlaybackControl control(nullptr, dialogs);
        control.SetPlayerCount(Players);
        players.clear();
        for (int i = 0; i < Players; ++i) {
            players.push_back(std::make_unique<TPlayerControl>(nullptr, QtTimerFactory(), SystemClock(), dialogs));
            players.back()->SetOutputDevice(FakeDevice(QStringLiteral("Main")));
            control.SetPlayer(i, players.back().get());
        }
        control.SetAutoLoad(true);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // Only this call falls inside the hand timing. The control's destruction at the end of the
        // body is timed by the library but not counted here.
        control.LoadFromXML(document.documentElement(), false);
        total += Seconds(start);
        ++runs;
        // Aborts unless the last player reached PS_LOADED, so a load that did not fill the players
        // is never reported.
        if (players.back()->State() != PS_LOADED) std::abort();
        state.PauseTiming();
        // Emptied between iterations, untimed, so the fake's records do not grow across runs.
        fake.Sources.clear();
        fake.Log.clear();
        state.ResumeTiming();
    }
    const double perRun = runs > 0 ? total / double(runs) : 0;
    state.counters["ratio_to_playlist"] = perRun / baseline;
    // For example, 40 ms over 10,000 entries is 4 µs per entry.
    state.counters["us_per_entry"] = perRun * 1e6 / entries;
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_ControlLoadXml)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // File item kinds are started before any benchmark runs and stopped only after shutdown.
    StartFileItemKinds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopFileItemKinds();
    return 0;
}
