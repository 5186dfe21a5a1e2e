// The progress bars a player repaints every 50 ms, against one fill of the
// same rectangle on the same target.
#include "platform/widgets/Colors.h"
#include "player/ProgressBars.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

constexpr int Width = 400;
constexpr int Height = 40;
// With Second at 10,000,000 ticks, Second / 20 is 500,000 ticks, which is one 50 ms repaint step.
constexpr std::int64_t Second = 10'000'000;

void BM_FillRect(benchmark::State& state)
{
    // Painting into an RGB32 image measures drawing alone, with no window to show it.
    QImage target(Width, Height, QImage::Format_RGB32);
    QPainter painter(&target);
    for (auto _ : state) {
        painter.fillRect(0, 0, Width, Height, Qt::white);
        // Passing the pixel data to DoNotOptimize keeps each fill from being dropped.
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_FillRect);

void BM_PaintProgressBars(benchmark::State& state)
{
    QImage target(Width, Height, QImage::Format_RGB32);
    QPainter painter(&target);
    const TProgressColors colors = {0, static_cast<std::int32_t>(Rgb(255, 255, 255)),
                                    static_cast<std::int32_t>(Rgb(255, 0, 0)), static_cast<std::int32_t>(Rgb(0, 0, 255))};
    std::int64_t position = 0;
    for (auto _ : state) {
        PaintProgressBars(painter, {0, 0, Width, Height}, colors, {position, 0, 20 * Second, 180 * Second});
        // The position advances one 50 ms step per iteration and wraps at 180 seconds. After 3,600
        // iterations it returns to 0, so bars are drawn at every step across that span.
        position = (position + Second / 20) % (180 * Second);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PaintProgressBars);

} // namespace

int main(int argc, char** argv)
{
    // The QGuiApplication exists for the whole run, before any QPainter is made.
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
