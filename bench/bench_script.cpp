// A script loop of N passes (an Integer counter, a comparison and a call of a
// registered procedure per pass) against the same loop in C++ calling the
// same callback, measured in the same iteration. The ratio tells the cost of
// interpreting; its change from 100,000 to 200,000 passes tells whether the
// cost grows with the length of the run rather than with the passes.
#include "platform/pascalscript/PascalScript.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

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

} // namespace

BENCHMARK_MAIN();
