#pragma once

#include <QColor>
#include <QComboBox>
#include <cstdint>
#include <functional>
#include <optional>

// A drop-down list of colours with their names: the standard, extended and
// system colours, after a custom entry at the top. Colours are the stored
// form, red in bits 0-7, green 8-15, blue 16-23; a system colour has bit 31
// set and its element number in the low bits. A system colour is found in
// either of the forms the playout program stores ($8000000F and $FF00000F
// are both BtnFace) and stays in the form given while it is shown. A colour
// the list does not hold is kept in the custom entry exactly as given, so
// showing it changes nothing.
class TColorBox : public QComboBox {
    Q_OBJECT
public:
    using TColorPicker = std::function<std::optional<QColor>(const QColor& initial)>;

    explicit TColorBox(const QString& objectName, QWidget* parent = nullptr);

    // Asked when the operator picks the custom entry; none means cancelled.
    void SetCustomPicker(TColorPicker picker) { FPicker = std::move(picker); }

    std::int32_t Selected() const;
    // Emits nothing: only the operator's pick is reported.
    void SetSelected(std::int32_t color);

signals:
    // The operator picked a colour, also the same one again.
    void ColorPicked(std::int32_t color);

private:
    void ItemActivated(int index);
    void SetCustomColor(std::int32_t color);

    TColorPicker FPicker;
    int FLastIndex = -1;
    // The colour given for the entry at FLastIndex when the list holds that
    // system colour in its other form.
    std::optional<std::int32_t> FGivenForm;
};
