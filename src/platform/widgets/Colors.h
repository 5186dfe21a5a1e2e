#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>
#include <span>

// Colours as the configuration and the item XML store them: 0x00BBGGRR, or
// a system colour (the high bit set, the element number in the low byte).

constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

constexpr std::uint32_t SystemColorFlag = 0x80000000u;

// The system colours by element number, as the playout program names them,
// with the role of this desktop's palette that comes nearest.
struct TSystemColor {
    int Element;
    const char* Name;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};
std::span<const TSystemColor> SystemColors();

// A system colour becomes the nearest role of this desktop's palette.
QColor ColorToQColor(std::int32_t color);
std::int32_t QColorToColor(const QColor& color);
