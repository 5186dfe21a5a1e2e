// Event scripts, each against a baseline measured in the same run:
//
// BM_ScriptLoop: a script loop of N passes (an Integer counter, a
// comparison and a call of a registered procedure per pass) against the same
// loop in C++ calling the same callback. The ratio tells the cost of
// interpreting; its change from 100,000 to 200,000 passes tells whether the
// cost grows with the length of the run rather than with the passes.
//
// BM_HostileScript: scripts that would hold the main thread for minutes,
// run by an event control on a controller under automation with the default
// limits; ratio_to_ceiling is a run's whole time (compiling, running and the
// playlist batch's end) over the ceiling of 250 ms, and the label tells what
// stopped the run.
//
// BM_ScriptInserts: N InsertFile calls of one event under automation, on a
// playlist of 10,000 entries (1,000 within the default limits of a run),
// against reading the same files into items and inserting them at the top
// from C++ in one batch on the same set-up;
// per_insert_ratio_to_cpp_1000 compares the script's cost per insert with
// the C++ cost per insert of 1,000 files, which stays flat when the run is
// linear in its inserts.
//
// BM_CompileScript: compiling a script of N MB whose statements sit in a
// branch that never runs, against splitting its text into tokens alone, both
// with the limits raised so that nothing stops them; compile_ms tells what
// size compiles within the ceiling of a run, dropping_ms what freeing the
// compiled form takes. default_limits_ms is what the same Compile takes
// under the default limits, and the label what it gave.
#include "audio/Dialogs.h"
#include "events/EventControl.h"
#include "events/EventListItem.h"
#include "model/FileItemKinds.h"
#include "model/FilePlaylistItem.h"
#include "model/Playlist.h"
#include "platform/core/Errors.h"
#include "platform/core/Timer.h"
#include "platform/pascalscript/PascalLexer.h"
#include "platform/pascalscript/PascalScript.h"
#include "player/PlaybackControl.h"
#include "player/PlayerSupport.h"
#include "support/AudioFiles.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// The statements each pass takes: the loop pass, the block, the call and
// the assignment.
constexpr int StepsPerPass = 4;

double Seconds(TClock::time_point start)
{
    return std::chrono::duration<double>(TClock::now() - start).count();
}

void BM_ScriptLoop(benchmark::State& state)
{
    const auto passes = static_cast<int32_t>(state.range(0));
    std::int64_t calls = 0;
    const TScriptCallback tick = [&calls](const TScriptArguments&) { benchmark::DoNotOptimize(++calls); };

    TPascalScript script;
    script.SetOnCompile([&tick](TPascalScript& sender) { sender.AddMethod(QStringLiteral("procedure Tick;"), tick); });
    script.SetScript({
        QStringLiteral("var i: Integer;"),
        QStringLiteral("begin"),
        QStringLiteral("  i := 0;"),
        QStringLiteral("  while i < %1 do").arg(passes),
        QStringLiteral("  begin"),
        QStringLiteral("    Tick;"),
        QStringLiteral("    i := i + 1"),
        QStringLiteral("  end"),
        QStringLiteral("end."),
    });
    script.SetLimits({StepsPerPass * passes + 10, TScriptLimits().MaxCost, 60'000});
    if (!script.Compile())
        throw std::runtime_error(script.LastError().Text().toStdString());

    double scriptSeconds = 0;
    double nativeSeconds = 0;
    for (auto _ : state) {
        auto start = TClock::now();
        const TScriptArguments none;
        for (int32_t i = 0; i < passes; ++i) {
            benchmark::DoNotOptimize(i);
            tick(none);
        }
        nativeSeconds += Seconds(start);

        start = TClock::now();
        if (!script.Execute())
            throw std::runtime_error(script.LastError().Text().toStdString());
        scriptSeconds += Seconds(start);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ratio_to_cpp"] = nativeSeconds > 0 ? scriptSeconds / nativeSeconds : 0;
    state.counters["script_ns_per_pass"] = scriptSeconds / iterations / passes * 1e9;
    state.counters["cpp_ns_per_pass"] = nativeSeconds / iterations / passes * 1e9;
}
BENCHMARK(BM_ScriptLoop)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

constexpr int PlaylistLength = 10'000;
constexpr int Files = 1'000;

// Files of 0.1 s, copies of one, for the lifetime of the program.
const QTemporaryDir& FileFolder()
{
    static const QTemporaryDir folder;
    static const bool written = [] {
        const QString first = folder.filePath(QStringLiteral("0.wav"));
        WriteTestAudio(first, {TTestAudioFormat::Wav, 8000, 1, 800});
        for (int i = 1; i < Files; ++i)
            if (!QFile::copy(first, folder.filePath(QStringLiteral("%1.wav").arg(i)))) std::abort();
        return true;
    }();
    (void)written;
    return folder;
}

QString FileName(int index)
{
    return FileFolder().filePath(QStringLiteral("%1.wav").arg(index % Files));
}

// A controller under automation with three players on the fake interface,
// the first playing, the others holding the next entries, its playlist
// long, and an event control on it with its default limits.
class TOnAir {
public:
    TOnAir()
    {
        FControl.SetPlayerCount(3);
        for (int i = 0; i < 3; ++i) {
            FPlayers.push_back(std::make_unique<TPlayerControl>(nullptr, QtTimerFactory(), SystemClock(), FDialogs));
            FPlayers.back()->SetOutputDevice(FakeDevice(QStringLiteral("Main")));
            FControl.SetPlayer(i, FPlayers.back().get());
        }
        TPlaylistUpdate batch(FControl.Playlist());
        for (int i = 0; i < PlaylistLength; ++i) {
            std::shared_ptr<TFilePlaylistItem> entry = TFilePlaylistItem::Create();
            entry->SetFileName(QStringLiteral("/music/%1.wav").arg(i));
            entry->SetDuration(1'800'000'000);
            FControl.Playlist().Add(entry);
        }
        batch.End();
        FControl.SetAutomation(true);
        FControl.AutomationPlay();
        if (FPlayers.front()->State() != PS_PLAYING || FPlayers.back()->State() != PS_LOADED) std::abort();
        FEvents.SetPlaybackControl(&FControl);
    }
    TOnAir(const TOnAir&) = delete;
    TOnAir& operator=(const TOnAir&) = delete;

    TEventControl& Events() { return FEvents; }
    int Count() const { return FControl.Playlist().GetCount(); }

    // The seconds one event's run takes; what it logged goes to logged.
    double Run(const QStringList& script, QString& logged)
    {
        TEventListItem event;
        event.Script = script;
        const TErrorLogScope log([&logged](const QString& message) { logged = message; });
        const auto start = TClock::now();
        FEvents.ExecuteEvent(&FEvents.EventList(), &event);
        return Seconds(start);
    }

    // The seconds the same inserts take from C++ in one batch.
    double Insert(int count)
    {
        const auto start = TClock::now();
        TPlaylistUpdate batch(FControl.Playlist());
        for (int i = 0; i < count; ++i) FControl.Playlist().Insert(0, CreateFileItem(FileName(i), true));
        batch.End();
        return Seconds(start);
    }

private:
    TFakeSourceInterface FFake;
    TAudioRegistryScope FRegistry{{&FFake}};
    TQtDialogs FDialogs;
    std::vector<std::unique_ptr<TPlayerControl>> FPlayers;
    TPlaybackControl FControl{nullptr, FDialogs};
    TEventControl FEvents{nullptr, QtTimerFactory(), SystemClock()};
};

struct THostileShape {
    const char* Name;
    QStringList Script;
};

QString Sum(const QString& term, int terms)
{
    return QStringList(terms, term).join(QStringLiteral(" + "));
}

const std::vector<THostileShape>& HostileShapes()
{
    static const std::vector<THostileShape> shapes = {
        {"endless_loop", {QStringLiteral("while True do ;")}},
        {"big_strings_in_loops",
         {QStringLiteral("var s: string; i: Integer;"),
          QStringLiteral("begin s := 'x'; for i := 1 to 20 do s := s + s;"),
          QStringLiteral("while True do i := %1 end.").arg(Sum(QStringLiteral("Length(UpperCase(s))"), 50))}},
        {"pos_with_big_needles",
         {QStringLiteral("var s, n: string; i: Integer;"),
          QStringLiteral("begin s := 'a'; for i := 1 to 20 do s := s + s; n := Copy(s, 1, 524288) + 'b';"),
          QStringLiteral("while True do i := Pos(n, s) end.")}},
        // 30 pieces of 32,768 characters: as long as a text may be.
        {"joins_of_big_strings",
         {QStringLiteral("var s, t: string; i: Integer;"),
          QStringLiteral("begin s := 'x'; for i := 1 to 15 do s := s + s;"),
          QStringLiteral("while True do t := %1 end.").arg(Sum(QStringLiteral("s"), 30))}},
        {"insert_file_loop_on_air", {QStringLiteral("while True do InsertFile('%1')").arg(FileName(0))}},
    };
    return shapes;
}

void BM_HostileScript(benchmark::State& state)
{
    const THostileShape& shape = HostileShapes()[std::size_t(state.range(0))];
    double seconds = 0;
    QString logged;
    for (auto _ : state) {
        TOnAir rig;
        seconds += rig.Run(shape.Script, logged);
    }
    const double ceiling = TScriptLimits().MaxMilliseconds / 1000.0;
    state.counters["ratio_to_ceiling"] = seconds / double(state.iterations()) / ceiling;
    state.SetLabel(QStringLiteral("%1: %2").arg(QLatin1String(shape.Name), logged.section(QStringLiteral(": "), -1)).toStdString());
}
BENCHMARK(BM_HostileScript)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ScriptInserts(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QStringList script = {
        QStringLiteral("var i: Integer;"),
        QStringLiteral("begin"),
        QStringLiteral("  for i := 0 to %1 do").arg(count - 1),
        QStringLiteral("    InsertFile('%1/' + IntToStr(i mod %2) + '.wav')").arg(FileFolder().path()).arg(Files),
        QStringLiteral("end."),
    };
    double scriptSeconds = 0;
    double cppSeconds = 0;
    double cppThousandSeconds = 0;
    for (auto _ : state) {
        {
            TOnAir rig;
            cppSeconds += rig.Insert(count);
        }
        {
            TOnAir rig;
            // A thousand inserts stay within the default limits; more do not.
            if (count > Files)
                rig.Events().SetScriptLimits(
                    {std::numeric_limits<int>::max(), std::numeric_limits<std::int64_t>::max(), 600'000});
            QString logged;
            scriptSeconds += rig.Run(script, logged);
            if (!logged.isEmpty() || rig.Count() != PlaylistLength + count) throw std::runtime_error(logged.toStdString());
        }
        TOnAir rig;
        cppThousandSeconds += rig.Insert(Files);
    }
    const double iterations = double(state.iterations());
    state.counters["ratio_to_cpp"] = scriptSeconds / cppSeconds;
    state.counters["per_insert_ratio_to_cpp_1000"] = (scriptSeconds / count) / (cppThousandSeconds / Files);
    state.counters["script_us_per_insert"] = scriptSeconds / iterations / count * 1e6;
    state.counters["cpp_us_per_insert"] = cppSeconds / iterations / count * 1e6;
}
BENCHMARK(BM_ScriptInserts)->Arg(1000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond);

// A script of as good as megabytes MB (in characters, line breaks
// included) whose statements sit in a branch that never runs: the work of
// compiling, none of running.
QStringList UnreachedScript(int megabytes)
{
    const QStringList block = {
        QStringLiteral("    InsertFile('/music/jingles/station ident.mp3');"),
        QStringLiteral("    if i mod 7 = 3 then AutomationNext else i := i + Length('abc');"),
        QStringLiteral("    while i < 10 do begin Inc(i); AutomationPlay end;"),
    };
    const QStringList end = {QStringLiteral("    AutomationStop"), QStringLiteral("  end"), QStringLiteral("end.")};
    QStringList lines = {QStringLiteral("var i: Integer;"), QStringLiteral("begin"), QStringLiteral("  if False then begin")};
    qsizetype size = lines.join(u'\n').size() + end.join(u'\n').size() + 1;
    for (std::size_t i = 0;; ++i) {
        const QString& line = block[i % std::size_t(block.size())];
        if (size + line.size() + 1 > qsizetype(megabytes) << 20)
            break;
        lines.append(line);
        size += line.size() + 1;
    }
    return lines + end;
}

void BM_CompileScript(benchmark::State& state)
{
    const QStringList lines = UnreachedScript(int(state.range(0)));
    const TScriptCallback none = [](const TScriptArguments&) {};
    TPascalScript script;
    script.SetOnCompile([&none](TPascalScript& sender) {
        for (const char* name : {"AutomationPlay", "AutomationStop", "AutomationNext"})
            sender.AddMethod(QStringLiteral("procedure %1;").arg(QLatin1String(name)), none);
        sender.AddMethod(QStringLiteral("procedure InsertFile(iFilename: string);"), none);
    });
    script.SetScript(lines);

    double compileSeconds = 0;
    double lexSeconds = 0;
    double freeSeconds = 0;
    double defaultSeconds = 0;
    QString outcome;
    for (auto _ : state) {
        auto start = TClock::now();
        benchmark::DoNotOptimize(TokenizePascal(lines).size());
        lexSeconds += Seconds(start);

        script.SetLimits({std::numeric_limits<int>::max(), std::numeric_limits<std::int64_t>::max(), 600'000,
                          std::numeric_limits<int>::max()});
        start = TClock::now();
        if (!script.Compile())
            throw std::runtime_error(script.LastError().Text().toStdString());
        compileSeconds += Seconds(start);
        // New text drops the compiled form of the old.
        start = TClock::now();
        script.SetScript(lines);
        freeSeconds += Seconds(start);

        script.SetLimits(TScriptLimits());
        start = TClock::now();
        outcome = script.Compile() ? QStringLiteral("compiled") : script.LastError().Text();
        defaultSeconds += Seconds(start);
        script.SetScript(lines);
    }
    const double iterations = double(state.iterations());
    state.counters["characters"] = double(lines.join(u'\n').size());
    state.counters["ratio_to_lexing"] = compileSeconds / lexSeconds;
    state.counters["compile_ms"] = compileSeconds / iterations * 1e3;
    state.counters["lexing_ms"] = lexSeconds / iterations * 1e3;
    state.counters["dropping_ms"] = freeSeconds / iterations * 1e3;
    state.counters["default_limits_ms"] = defaultSeconds / iterations * 1e3;
    state.SetLabel(outcome.toStdString());
}
BENCHMARK(BM_CompileScript)->Arg(1)->Arg(6)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    StartFileItemKinds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopFileItemKinds();
    return 0;
}
