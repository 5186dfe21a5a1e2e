#include "player/ProgressBars.h"

#include "platform/widgets/Colors.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

enum TColorIndex { FrameColor, BackgroundColor, ProgressColor, RampColor };

// A rectangle of the bars, right and bottom exclusive as everywhere here.
struct TBox {
    int Left, Top, Right, Bottom;
};

void Fill(QPainter& painter, const TBox& box, const QColor& color)
{
    if (box.Right <= box.Left || box.Bottom <= box.Top) return;
    painter.fillRect(box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top, color);
}

// An outline of one pixel in the frame colour around a background fill.
void Outline(QPainter& painter, const TBox& box, const TProgressColors& colors)
{
    Fill(painter, box, ColorToQColor(colors[FrameColor]));
    Fill(painter, {box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1}, ColorToQColor(colors[BackgroundColor]));
}

// The left edge of a fill at fraction f of the inside, never before the
// first inner column; a fraction past 1 (a position past the end) lands
// beyond the inside and fills nothing.
int FillStart(int width, long double fraction)
{
    const long double offset = std::trunc(static_cast<long double>(width - 2) * fraction);
    return static_cast<int>(std::clamp<long double>(offset, 0, width)) + 1;
}

} // namespace

void PaintProgressBars(QPainter& canvas, const TPaintRect& rect, const TProgressColors& colors,
                       const TProgressValues& values)
{
    if (rect.Left > rect.Right || rect.Top > rect.Bottom) return;
    const int width = rect.Right - rect.Left;
    const int height = rect.Bottom - rect.Top;
    if (width == 0 || height == 0) return;

    QImage image(width, height, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        TBox remaining{0, 0, width, height};
        const std::int64_t position = values.Position;
        if (position < values.Ramp && values.Ramp > values.Cue) {
            Outline(painter, {0, 0, width, height / 2 + 1}, colors);
            const long double span = static_cast<long double>(values.Ramp) - values.Cue;
            const long double fraction = std::max<long double>(0, static_cast<long double>(position) - values.Cue) / span;
            Fill(painter, {FillStart(width, fraction), 1, width - 1, height / 2}, ColorToQColor(colors[RampColor]));
            remaining = {0, height / 2, width, height};
        }
        Outline(painter, remaining, colors);
        if (values.Duration > 0) {
            const long double fraction = static_cast<long double>(position) / values.Duration;
            Fill(painter, {FillStart(width, fraction), remaining.Top + 1, width - 1, remaining.Bottom - 1},
                 ColorToQColor(colors[ProgressColor]));
        }
    }
    canvas.drawImage(rect.Left, rect.Top, image);
}
