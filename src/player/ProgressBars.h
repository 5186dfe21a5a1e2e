#pragma once

#include <array>
#include <cstdint>

class QPainter;

// The colours of a player's progress bars, stored colours (0x00BBGGRR):
// frame (both outlines), background (inside both), progress (fill of the
// remaining-time bar), ramp (fill of the intro countdown).
using TProgressColors = std::array<std::int32_t, 4>;

// A rectangle as the painting code gives it: right and bottom exclusive.
struct TPaintRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// What the bars show, in ticks: the position heard, the Cue and Ramp values
// of the item's positions, and its duration.
struct TProgressValues {
    std::int64_t Position = 0;
    std::int64_t Cue = 0;
    std::int64_t Ramp = 0;
    std::int64_t Duration = 0;
};

// Draws the intro countdown (while the position lies before the ramp) and
// the bar of the time that remains into an image of the rectangle's size,
// then onto canvas at the rectangle's top left corner in one step, so a
// player can repaint every 50 ms without flicker.
void PaintProgressBars(QPainter& canvas, const TPaintRect& rect, const TProgressColors& colors,
                       const TProgressValues& values);
