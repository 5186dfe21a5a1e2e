// Loading and saving a full configuration (10 playlists of 10 players, every
// list filled), and a large one whose lists hold 10,000 entries each,
// against reading and replacing the same file's bytes, the least any load
// and save must do. Each save changes one value, so that it writes.
#include "app/ConfigFile.h"
#include "app/Startup.h"
#include "platform/ini/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

namespace {

// Builds one output device from a number: the number gives the device ID as text and the channel
// as number modulo 3, so devices 1, 2, 3 and 4 get channels 1, 2, 0 and 1.
TOutputDevice Device(int number, const QString& name)
{
    TOutputDevice device;
    device.InterfaceName = QStringLiteral("BASS");
    device.DeviceID = QString::number(number);
    device.DeviceName = name;
    device.Channel = number % 3;
    device.SampleRate = 48000;
    return device;
}

// Fills every playlist slot up to MaxPlaylists and every player slot up to MaxPlayers. Each list
// gets listEntries hotkeys and MIDI events, while hot folders and cartwall favorites get half as
// many: 60 gives 60, 60, 30 and 30.
TConfigData FullConfig(int listEntries)
{
    TConfigData data;
    data.PlaylistCount = MaxPlaylists;
    for (int n = 0; n < MaxPlaylists; ++n) {
        data.FPlayerCount[n] = MaxPlayers;
        data.FPlaylistFont[n].Name = QStringLiteral("DejaVu Sans");
        for (int m = 0; m < MaxPlayers; ++m) {
            // The colour scales with the player's index, so every player in a playlist gets its
            // own value: m = 0 gives 0x102030 and m = 1 gives 0x204060.
            data.FPlayerColor[n][m] = 0x102030 * (m + 1);
            data.FPlayerDevice[n][m].Choose(Device(m + 1, QStringLiteral("Studio card %1").arg(m)));
            // The main device follows the player and the PFL device follows the playlist, so
            // device values vary along both axes of the grid.
            data.FPlayerPFLDevice[n][m].Choose(Device(n + 1, QStringLiteral("Headphones %1").arg(n)));
            data.FPlayerFlashEOF[n][m] = 10;
        }
    }
    data.FExtraPFLDevice.Choose(Device(2, QStringLiteral("Extra")));
    data.FCartwallDevice.Choose(Device(3, QStringLiteral("Cartwall")));
    data.FCartwallPFLDevice.Choose(Device(4, QStringLiteral("Cartwall PFL")));
    for (int i = 0; i < listEntries; ++i) {
        data.Hotkeys.push_back({QStringLiteral("F%1").arg(i), QStringLiteral("PLAYER_%1_START").arg(i),
                                QString::number(0x70 + i)});
        // The key is i as four zero-padded hex digits, upper-cased, after "0090": i = 26 gives
        // "0090001A", with the code 0x900000 + 26.
        data.MidiEvents.push_back({QStringLiteral("0090%1").arg(i, 4, 16, QLatin1Char('0')).toUpper(),
                                   QStringLiteral("PLAYER_%1_STOP").arg(i), static_cast<std::uint32_t>(0x900000 + i)});
    }
    for (int i = 0; i < listEntries / 2; ++i) {
        data.HotDirs << QStringLiteral("/srv/music/folder%1").arg(i);
        data.Cartwall.Favorites << QStringLiteral("/srv/carts/set%1.cart").arg(i);
    }
    data.Database.Enabled = true;
    data.Database.Host = QStringLiteral("db.studio");
    data.Database.Logging = true;
    data.Database.LoggingStatement = QStringLiteral("INSERT INTO log (file) VALUES ('%1')");
    return data;
}

// Two joysticks of 12 buttons each. Every button holds a command in Down and an empty string in
// Up, and the two GUIDs differ in a single digit.
TConfigSaveInputs Joysticks()
{
    TConfigSaveInputs inputs;
    inputs.MidiInputOpen = true;
    for (int j = 0; j < 2; ++j) {
        TConfigJoystick joystick;
        joystick.GUIDText = QStringLiteral("{6F1D2B6%1-D5A0-11CF-BFC7-444553540000}").arg(j);
        for (int b = 0; b < 12; ++b) {
            joystick.Down << QStringLiteral("PLAYER_%1_START").arg(b);
            joystick.Up << QString();
        }
        inputs.Joysticks.push_back(joystick);
    }
    return inputs;
}

// The small file's lists hold 60 entries, the large one's 10,000.
int ListEntries(const benchmark::State& state)
{
    // Any non-zero argument selects the large file.
    return state.range(0) ? 10000 : 60;
}

// Writes the configuration once and counts its lines. FDir is declared before FPath, so it is
// constructed first; FPath's initializer calls FDir.filePath and depends on that order. The
// temporary folder, and the file with it, goes away when the fixture is destroyed.
class TConfigFileFixture {
public:
    explicit TConfigFileFixture(int listEntries)
        : FPath(FDir.filePath(QStringLiteral("Brondalo.ini"))), FInputs(Joysticks())
    {
        TIniFile ini(FPath);
        SaveConfig(ini, FullConfig(listEntries), FInputs);
        QFile file(FPath);
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read");
        // Lines are counted as '\n' bytes, so a last line without a newline is not counted.
        FLines = file.readAll().count('\n');
    }
    const QString& Path() const { return FPath; }
    const TConfigSaveInputs& Inputs() const { return FInputs; }
    double Lines() const { return static_cast<double>(FLines); }

private:
    QTemporaryDir FDir;
    QString FPath;
    TConfigSaveInputs FInputs;
    qsizetype FLines = 0;
};

// Throws on any failed step, so a copy that fails is never reported as a fast run. QSaveFile
// writes to a temporary file and replaces the target only on commit.
void CopyBytes(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read");
    const QByteArray bytes = in.readAll();
    // Releases the read handle before the same path is opened for replacing.
    in.close();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error("cannot write");
}

void LoadAndSave(const TConfigFileFixture& file)
{
    TIniFile ini(file.Path());
    TConfigData data;
    LoadConfig(ini, 2, data);
    // Flipping the flag on every run makes the file alternate between two states. Each save
    // therefore differs from what is on disk.
    data.AutoLayout = !data.AutoLayout;
    SaveConfig(ini, data, file.Inputs());
}

// Mean wall time of runs calls; runs must be above zero.
double SecondsPerRun(void (*run)(const TConfigFileFixture&), const TConfigFileFixture& file, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) run(file);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

void BM_ReadWriteBytes(benchmark::State& state)
{
    // The fixture is built before the timed loop, so writing the file is never measured.
    const TConfigFileFixture file(ListEntries(state));
    state.counters["bytes"] = static_cast<double>(QFile(file.Path()).size());
    // Each iteration writes back the same bytes, so the file is unchanged from one iteration to
    // the next.
    for (auto _ : state) CopyBytes(file.Path());
}
BENCHMARK(BM_ReadWriteBytes)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Reports the ratio to the byte copy measured in the same run, and the
// cost per line of the file, which stays flat when the load and the save
// grow with the file's size.
void BM_LoadAndSave(benchmark::State& state)
{
    const TConfigFileFixture file(ListEntries(state));
    // 20 baseline runs for the large file and 200 for the small one.
    const double baseline =
        SecondsPerRun([](const TConfigFileFixture& f) { CopyBytes(f.Path()); }, file, state.range(0) ? 20 : 200);
    double total = 0;
    std::int64_t runs = 0;
    // Only LoadAndSave is timed by hand, and the per-run mean from that timing feeds the counters.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        LoadAndSave(file);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    // With zero iterations the mean is set to 0 instead of dividing by zero.
    const double perRun = runs > 0 ? total / static_cast<double>(runs) : 0;
    // For example, 3 ms per run against a 0.1 ms copy gives a ratio of 30.
    state.counters["ratio_to_bytes"] = perRun / baseline;
    state.counters["lines"] = file.Lines();
    // For example, 3 ms over 1,500 lines gives 3e-3 × 1e6 / 1500 = 2 µs per line.
    state.counters["us_per_line"] = perRun * 1e6 / file.Lines();
}
BENCHMARK(BM_LoadAndSave)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The units' start-up registers the audio interface whose default device
// the load needs.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    StartUnits({});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Units are stopped only after the benchmark library has shut down.
    StopUnits();
    return 0;
}
