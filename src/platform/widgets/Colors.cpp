/*
 * Translates between stored colour numbers and QColor. A number with SystemColorFlag set names a
 * system colour, found by element in a table of palette group and role; any other is unpacked from
 * the layout that Rgb builds. SystemColors exposes the same table, so a list of names and the
 * conversion share one source.
 */
#include "platform/widgets/Colors.h"

#include <QApplication>

namespace {

// No entry holds element 25, so ColorToQColor gives it the window background.
constexpr TSystemColor SystemColorTable[] = {
    {0, "ScrollBar", QPalette::Active, QPalette::Button},
    {1, "Background", QPalette::Active, QPalette::Window},
    {2, "ActiveCaption", QPalette::Active, QPalette::Highlight},
    {3, "InactiveCaption", QPalette::Inactive, QPalette::Highlight},
    {4, "Menu", QPalette::Active, QPalette::Window},
    {5, "Window", QPalette::Active, QPalette::Base},
    {6, "WindowFrame", QPalette::Active, QPalette::Shadow},
    {7, "MenuText", QPalette::Active, QPalette::WindowText},
    {8, "WindowText", QPalette::Active, QPalette::Text},
    {9, "CaptionText", QPalette::Active, QPalette::HighlightedText},
    {10, "ActiveBorder", QPalette::Active, QPalette::Window},
    {11, "InactiveBorder", QPalette::Inactive, QPalette::Window},
    {12, "AppWorkSpace", QPalette::Active, QPalette::Dark},
    {13, "Highlight", QPalette::Active, QPalette::Highlight},
    {14, "HighlightText", QPalette::Active, QPalette::HighlightedText},
    {15, "BtnFace", QPalette::Active, QPalette::Button},
    {16, "BtnShadow", QPalette::Active, QPalette::Mid},
    {17, "GrayText", QPalette::Disabled, QPalette::Text},
    {18, "BtnText", QPalette::Active, QPalette::ButtonText},
    {19, "InactiveCaptionText", QPalette::Inactive, QPalette::HighlightedText},
    {20, "BtnHighlight", QPalette::Active, QPalette::Light},
    {21, "3DDkShadow", QPalette::Active, QPalette::Shadow},
    {22, "3DLight", QPalette::Active, QPalette::Midlight},
    {23, "InfoText", QPalette::Active, QPalette::ToolTipText},
    {24, "InfoBk", QPalette::Active, QPalette::ToolTipBase},
    {26, "HotLight", QPalette::Active, QPalette::Link},
    {27, "GradientActiveCaption", QPalette::Active, QPalette::Highlight},
    {28, "GradientInactiveCaption", QPalette::Inactive, QPalette::Highlight},
    {29, "MenuHighlight", QPalette::Active, QPalette::Highlight},
    {30, "MenuBar", QPalette::Active, QPalette::Window},
};

} // namespace

std::span<const TSystemColor> SystemColors()
{
    return SystemColorTable;
}

QColor ColorToQColor(std::int32_t color)
{
    const auto value = static_cast<std::uint32_t>(color);
    if (value & SystemColorFlag) {
        // Only the low byte names the element; bits between it and the flag are ignored, so
        // 0x80000105 is element 5 too.
        const int element = static_cast<int>(value & 0xFF);
        for (const TSystemColor& system : SystemColorTable)
            if (system.Element == element) return QApplication::palette().color(system.Group, system.Role);
        // An element missing from the table gets the window background.
        return QApplication::palette().color(QPalette::Window);
    }
    // Red sits in the low byte: 0x000000FF is pure red, 0x00FF0000 pure blue.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

std::int32_t QColorToColor(const QColor& color)
{
    // toRgb converts HSV and other specs first; alpha is dropped, and the result never has the
    // system flag set.
    const QColor rgb = color.toRgb();
    return static_cast<std::int32_t>(Rgb(static_cast<std::uint32_t>(rgb.red()), static_cast<std::uint32_t>(rgb.green()),
                                         static_cast<std::uint32_t>(rgb.blue())));
}
