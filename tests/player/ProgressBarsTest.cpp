/*
 * Pixel tests for PaintProgressBars. Each test paints onto a 130 x 40 canvas filled with a green
 * the bars never use. It compares every pixel with an image built from boxes, which are either
 * outlined (black frame, white inside) or filled with one color. The values are given as position,
 * cue, ramp, duration. Inside the intro (position before the ramp) two overlapping bars are
 * expected: a countdown to the ramp on top and remaining time below. Otherwise a single bar fills
 * the whole height. Empty or reversed rectangles must leave the canvas untouched.
 */
#include "platform/widgets/Colors.h"
#include "player/ProgressBars.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int64_t Second = 10'000'000;
// Frame, background, progress and ramp fill, the same order and colors as the QColors two lines
// below.
const TProgressColors Colors = {static_cast<std::int32_t>(Rgb(0, 0, 0)), static_cast<std::int32_t>(Rgb(255, 255, 255)),
                                static_cast<std::int32_t>(Rgb(255, 0, 0)), static_cast<std::int32_t>(Rgb(0, 0, 255))};
// Any pixel still this green was not touched by the painter.
const QColor Untouched(0, 200, 0);
const QColor Frame = Qt::black, Background = Qt::white, Progress = Qt::red, RampFill = Qt::blue;

// A box as the drawing rules give them: right and bottom exclusive.
struct TBox {
    int Left, Top, Right, Bottom;
    QColor Color;
    // An outlined box paints its edge pixels with Frame and its inside with Background, and
    // ignores Color.
    bool Outline;
};

QImage Canvas()
{
    // Wider and taller than any rectangle painted here, so drawing outside a rectangle shows up.
    QImage image(130, 40, QImage::Format_RGB32);
    image.fill(Untouched);
    return image;
}

QImage Paint(const TPaintRect& rect, const TProgressValues& values)
{
    QImage image = Canvas();
    QPainter painter(&image);
    PaintProgressBars(painter, rect, Colors, values);
    painter.end();
    return image;
}

// The canvas with the boxes drawn in order at (dx, dy), pixel by pixel.
QImage Expected(int dx, int dy, const std::vector<TBox>& boxes)
{
    QImage image = Canvas();
    for (const TBox& box : boxes)
        for (int y = box.Top; y < box.Bottom; ++y)
            for (int x = box.Left; x < box.Right; ++x) {
                // A pixel is on the edge if it is in the box's first or last column or row.
                const bool edge = x == box.Left || x == box.Right - 1 || y == box.Top || y == box.Bottom - 1;
                image.setPixelColor(dx + x, dy + y, box.Outline ? (edge ? Frame : Background) : box.Color);
            }
    return image;
}

void ExpectSame(const QImage& actual, const QImage& expected)
{
    // ASSERT stops at the first differing pixel and reports its coordinates, instead of reporting
    // every pixel.
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            ASSERT_EQ(actual.pixelColor(x, y), expected.pixelColor(x, y)) << "at " << x << ", " << y;
}

} // namespace

TEST(ProgressBars, CountdownAndRemainingTimeAtTheirExactRectangles)
{
    // 100 x 20 at (10, 5): Cue 0, Ramp 10 s, position 5 s, duration 100 s.
    const QImage image = Paint({10, 5, 110, 25}, {5 * Second, 0, 10 * Second, 100 * Second});
    // The countdown spans rows 0 to 10 and the remaining bar rows 10 to 19, so they share row 10.
    // At 5 s of a 10 s ramp, half is left, and the blue fill starts at x 50. At 5 s of 100 s, 5 %
    // has passed, and the red fill starts at x 5.
    ExpectSame(image, Expected(10, 5,
                               {{0, 0, 100, 11, {}, true},
                                {50, 1, 99, 10, RampFill, false},
                                {0, 10, 100, 20, {}, true},
                                {5, 11, 99, 19, Progress, false}}));
}

TEST(ProgressBars, OneBarOverTheWholeHeightOutsideTheIntro)
{
    struct Case {
        const char* what;
        TProgressValues values;
        std::vector<TBox> boxes;
    };
    // Each case gives one bar. At 25 s of 100 s the fill starts at x 25. A position past the
    // duration, or a duration of 0, leaves only the outline. A negative position starts the fill
    // at the inner edge, x 1.
    const Case cases[] = {
        {"no ramp", {25 * Second, 0, 0, 100 * Second}, {{0, 0, 100, 20, {}, true}, {25, 1, 99, 19, Progress, false}}},
        {"ramp before the cue", {25 * Second, 30 * Second, 10 * Second, 100 * Second},
         {{0, 0, 100, 20, {}, true}, {25, 1, 99, 19, Progress, false}}},
        {"at the ramp", {10 * Second, 0, 10 * Second, 100 * Second},
         {{0, 0, 100, 20, {}, true}, {10, 1, 99, 19, Progress, false}}},
        {"past the duration", {120 * Second, 0, 0, 100 * Second}, {{0, 0, 100, 20, {}, true}}},
        {"duration 0", {5 * Second, 0, 0, 0}, {{0, 0, 100, 20, {}, true}}},
        {"before the start", {-5 * Second, 0, 0, 100 * Second},
         {{0, 0, 100, 20, {}, true}, {1, 1, 99, 19, Progress, false}}},
    };
    for (const Case& c : cases) {
        // Names the failing case in gtest's output.
        SCOPED_TRACE(c.what);
        ExpectSame(Paint({0, 0, 100, 20}, c.values), Expected(0, 0, c.boxes));
    }
}

TEST(ProgressBars, CountdownIsFullBeforeTheCue)
{
    // At 2 s, before the cue at 5 s, the countdown is full from x 1. The progress at 2 s of 100 s
    // starts at x 2.
    const QImage image = Paint({0, 0, 100, 20}, {2 * Second, 5 * Second, 15 * Second, 100 * Second});
    ExpectSame(image, Expected(0, 0,
                               {{0, 0, 100, 11, {}, true},
                                {1, 1, 99, 10, RampFill, false},
                                {0, 10, 100, 20, {}, true},
                                {2, 11, 99, 19, Progress, false}}));
}

TEST(ProgressBars, EmptyAndReversedRectanglesDrawNothing)
{
    const TProgressValues values{5 * Second, 0, 10 * Second, 100 * Second};
    // Rectangles are left, top, right, bottom: zero width, zero height, reversed width and
    // reversed height in turn.
    for (const TPaintRect rect : {TPaintRect{10, 5, 10, 25}, TPaintRect{10, 5, 110, 5}, TPaintRect{110, 5, 10, 25},
                                  TPaintRect{10, 25, 110, 5}})
        ExpectSame(Paint(rect, values), Canvas());
}
