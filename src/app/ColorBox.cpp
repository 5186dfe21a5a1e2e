#include "app/ColorBox.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

constexpr int ColorRole = Qt::UserRole;  // where addItem puts the data
constexpr int CustomIndex = 0;
constexpr std::uint32_t SystemColorFlag = 0x80000000u;
constexpr int SwatchSize = 12;

struct TNamedColor {
    std::uint32_t Value;
    const char* Name;
};

constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

constexpr TNamedColor StandardColors[] = {
    {Rgb(0, 0, 0), "Black"},         {Rgb(128, 0, 0), "Maroon"},  {Rgb(0, 128, 0), "Green"},
    {Rgb(128, 128, 0), "Olive"},     {Rgb(0, 0, 128), "Navy"},    {Rgb(128, 0, 128), "Purple"},
    {Rgb(0, 128, 128), "Teal"},      {Rgb(128, 128, 128), "Gray"}, {Rgb(192, 192, 192), "Silver"},
    {Rgb(255, 0, 0), "Red"},         {Rgb(0, 255, 0), "Lime"},    {Rgb(255, 255, 0), "Yellow"},
    {Rgb(0, 0, 255), "Blue"},        {Rgb(255, 0, 255), "Fuchsia"}, {Rgb(0, 255, 255), "Aqua"},
    {Rgb(255, 255, 255), "White"},
};

constexpr TNamedColor ExtendedColors[] = {
    {Rgb(192, 220, 192), "Money Green"},
    {Rgb(166, 202, 240), "Sky Blue"},
    {Rgb(255, 251, 240), "Cream"},
    {Rgb(160, 160, 164), "Medium Gray"},
};

// The system colours by element number, as the playout program names them;
// the swatch shows the nearest role of this desktop's palette.
struct TSystemColor {
    int Element;
    const char* Name;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

constexpr TSystemColor SystemColors[] = {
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

QColor SwatchColor(std::int32_t color)
{
    const auto value = static_cast<std::uint32_t>(color);
    if (value & SystemColorFlag) {
        const int element = static_cast<int>(value & 0xFF);
        for (const TSystemColor& system : SystemColors)
            if (system.Element == element) return QApplication::palette().color(system.Group, system.Role);
        return QApplication::palette().color(QPalette::Window);
    }
    return TColorBox::ToQColor(color);
}

QIcon Swatch(std::int32_t color)
{
    QPixmap pixmap(SwatchSize, SwatchSize);
    pixmap.fill(SwatchColor(color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, SwatchSize - 1, SwatchSize - 1);
    return QIcon(pixmap);
}

} // namespace

TColorBox::TColorBox(const QString& objectName, QWidget* parent) : QComboBox(parent)
{
    setObjectName(objectName);
    setIconSize(QSize(SwatchSize, SwatchSize));
    setMaxVisibleItems(16);
    addItem(QStringLiteral("Custom..."));
    for (const TNamedColor& named : StandardColors) addItem(QLatin1String(named.Name), static_cast<std::int32_t>(named.Value));
    for (const TNamedColor& named : ExtendedColors) addItem(QLatin1String(named.Name), static_cast<std::int32_t>(named.Value));
    for (const TSystemColor& system : SystemColors)
        addItem(QLatin1String(system.Name), static_cast<std::int32_t>(SystemColorFlag | static_cast<std::uint32_t>(system.Element)));
    for (int i = CustomIndex + 1; i < count(); ++i) setItemIcon(i, Swatch(itemData(i, ColorRole).toInt()));
    SetCustomColor(0);
    SetSelected(Rgb(255, 0, 0));
    connect(this, &QComboBox::activated, this, &TColorBox::ItemActivated);
}

std::int32_t TColorBox::Selected() const
{
    return currentIndex() < 0 ? 0 : itemData(currentIndex(), ColorRole).toInt();
}

void TColorBox::SetSelected(std::int32_t color)
{
    const QSignalBlocker blocker(this);
    for (int i = CustomIndex + 1; i < count(); ++i)
        if (itemData(i, ColorRole).toInt() == color) {
            setCurrentIndex(i);
            FLastIndex = i;
            return;
        }
    SetCustomColor(color);
    setCurrentIndex(CustomIndex);
    FLastIndex = CustomIndex;
}

QColor TColorBox::ToQColor(std::int32_t color)
{
    const auto value = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

std::int32_t TColorBox::FromQColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return static_cast<std::int32_t>(Rgb(static_cast<std::uint32_t>(rgb.red()), static_cast<std::uint32_t>(rgb.green()),
                                         static_cast<std::uint32_t>(rgb.blue())));
}

void TColorBox::SetCustomColor(std::int32_t color)
{
    setItemData(CustomIndex, color, ColorRole);
    setItemIcon(CustomIndex, Swatch(color));
}

// The custom entry asks for a colour each time it is picked; a cancelled
// pick returns to the entry shown before.
void TColorBox::ItemActivated(int index)
{
    if (index == CustomIndex) {
        const std::optional<QColor> picked = FPicker ? FPicker(SwatchColor(itemData(FLastIndex, ColorRole).toInt()))
                                                     : std::nullopt;
        if (!picked) {
            const QSignalBlocker blocker(this);
            setCurrentIndex(FLastIndex);
            return;
        }
        SetCustomColor(FromQColor(*picked));
    }
    FLastIndex = index;
    emit ColorPicked(Selected());
}
