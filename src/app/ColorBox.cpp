/*
 * Fills a combo box with a custom entry at index 0, followed by the standard, extended and system
 * colours, each with a swatch icon and its stored value as item data. SetSelected matches a value
 * to an entry, or else puts it into the custom entry, and records FLastIndex and FGivenForm.
 * ItemActivated handles the operator's picks and asks FPicker for a colour when the custom entry
 * is picked. Selected returns the given form of a system colour for as long as the entry that was
 * set is still shown.
 */
#include "app/ColorBox.h"

#include "platform/widgets/Colors.h"

#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

// addItem stores its user data under Qt::UserRole, so the colour values are read back from this
// role.
constexpr int ColorRole = Qt::UserRole;  // where addItem puts the data
constexpr int CustomIndex = 0;
constexpr int SwatchSize = 12;

struct TNamedColor {
    std::uint32_t Value;
    const char* Name;
};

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

// A system colour is stored with bit 31 set or with the whole high byte
// set, its element number in the low byte either way.
bool SameSystemColor(std::uint32_t listed, std::uint32_t given)
{
    // A listed 0x8000000F matches a given 0x8000000F or 0xFF00000F, but not 0x0000000F, whose high
    // byte is neither form.
    const std::uint32_t form = given & 0xFF000000u;
    return (listed & SystemColorFlag) && (form == SystemColorFlag || form == 0xFF000000u) &&
           (given & 0x00FFFFFFu) == (listed & 0x00FFFFFFu);
}

QIcon Swatch(std::int32_t color)
{
    QPixmap pixmap(SwatchSize, SwatchSize);
    pixmap.fill(ColorToQColor(color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // Size minus one keeps the right and bottom edges of the border inside the 12-pixel pixmap.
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
    for (const TSystemColor& system : SystemColors())
        addItem(QLatin1String(system.Name), static_cast<std::int32_t>(SystemColorFlag | static_cast<std::uint32_t>(system.Element)));
    // The listed entries get their swatches once here; the custom entry's swatch changes with
    // SetCustomColor.
    for (int i = CustomIndex + 1; i < count(); ++i) setItemIcon(i, Swatch(itemData(i, ColorRole).toInt()));
    SetCustomColor(0);
    // Rgb(255, 0, 0) is pure red, the same stored value 255 that the configuration defaults use.
    SetSelected(Rgb(255, 0, 0));
    connect(this, &QComboBox::activated, this, &TColorBox::ItemActivated);
}

std::int32_t TColorBox::Selected() const
{
    // The given form counts only while the entry it was set for is still shown.
    if (FGivenForm && currentIndex() == FLastIndex) return *FGivenForm;
    // With no current entry the result is 0.
    return currentIndex() < 0 ? 0 : itemData(currentIndex(), ColorRole).toInt();
}

void TColorBox::SetSelected(std::int32_t color)
{
    const QSignalBlocker blocker(this);
    FGivenForm.reset();
    // The first entry that matches wins, either by equal value or as the same system colour in its
    // other form.
    for (int i = CustomIndex + 1; i < count(); ++i) {
        const std::int32_t listed = itemData(i, ColorRole).toInt();
        if (listed != color && !SameSystemColor(static_cast<std::uint32_t>(listed), static_cast<std::uint32_t>(color)))
            continue;
        setCurrentIndex(i);
        FLastIndex = i;
        // If 0xFF00000F is given and the list holds 0x8000000F, FGivenForm keeps 0xFF00000F, so
        // Selected returns the value unchanged.
        if (listed != color) FGivenForm = color;
        return;
    }
    // A value the list does not hold goes into the custom entry exactly as given.
    SetCustomColor(color);
    setCurrentIndex(CustomIndex);
    FLastIndex = CustomIndex;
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
        // The picker starts from the colour shown before, and having no picker counts as a cancel.
        const std::optional<QColor> picked = FPicker ? FPicker(ColorToQColor(itemData(FLastIndex, ColorRole).toInt()))
                                                     : std::nullopt;
        if (!picked) {
            const QSignalBlocker blocker(this);
            setCurrentIndex(FLastIndex);
            return;
        }
        // The picked colour's stored form goes into the custom entry, and it is then reported like
        // any other pick.
        SetCustomColor(QColorToColor(*picked));
    }
    // Picking the entry shown again keeps the form it was given in.
    if (index != FLastIndex) FGivenForm.reset();
    FLastIndex = index;
    // Selected is read after FLastIndex is updated, so a changed entry reports its listed value.
    emit ColorPicked(Selected());
}
