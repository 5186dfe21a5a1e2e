// Start-up of the configuration utility to its main window shown
// (config_window, linked as the utility is), against a program of its own
// that loads only Qt Widgets and shows a bare dialog of the same size
// (bare_dialog): both lie beside this program and run as fresh processes on
// the offscreen platform, so each pays for its libraries and Qt's own
// start-up as the operator's start does. The utility's window loads a
// configuration file, translates its texts and builds the page tree and the
// action vocabulary on the way.

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string ProgramPath;
std::string BaselinePath;
std::string ConfigPath;

// A busy studio: four playlists of four players and a cartwall of 5 x 8.
QByteArray StudioConfiguration()
{
    QByteArray ini = "[General]\r\nLocale=de\r\nPlaylistCount=4\r\n";
    for (int n = 0; n < 4; ++n) {
        ini += "[Playlist" + QByteArray::number(n) + "]\r\nPlayerCount=4\r\n";
        for (int m = 0; m < 4; ++m)
            ini += "[Player" + QByteArray::number(n) + '_' + QByteArray::number(m)
                 + "]\r\nDevice=BASS::\"0\"::\"No sound\"::0::44100\r\n";
    }
    ini += "[Cartwall]\r\nEnabled=on\r\nPlayerCountX=5\r\nPlayerCountY=8\r\n";
    return ini;
}

void RunChild(benchmark::State& state, std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the child process");
            return;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child process failed");
            return;
        }
    }
}

void BareDialog(benchmark::State& state)
{
    RunChild(state, {BaselinePath});
}

void ConfigWindow(benchmark::State& state)
{
    RunChild(state, {ProgramPath, ConfigPath});
}

BENCHMARK(BareDialog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ConfigWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the utility's start-up as a multiple of the bare dialog's.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                FTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (FTimes.count("BareDialog") && FTimes.count("ConfigWindow") && FTimes["BareDialog"] > 0)
            std::printf("ConfigWindow / BareDialog: %.2f (target at most 1.5)\n",
                        FTimes["ConfigWindow"] / FTimes["BareDialog"]);
    }

private:
    std::map<std::string, double> FTimes;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    ProgramPath = (self.parent_path() / "config_window").string();
    BaselinePath = (self.parent_path() / "bare_dialog").string();

    QTemporaryDir folder;
    // Qt wants a runtime folder of the user's own; the children inherit it.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    ConfigPath = folder.filePath(QStringLiteral("Brondalo.ini")).toStdString();
    QFile file(QString::fromStdString(ConfigPath));
    if (!file.open(QIODevice::WriteOnly) || file.write(StudioConfiguration()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", ConfigPath.c_str());
        return 1;
    }
    file.close();

    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
