#pragma once

#include <QGroupBox>
#include <QString>
#include <vector>

class QButtonGroup;
class QRadioButton;

// A captioned group of radio buttons with one item index, the position of
// the checked button, or -1 when none is checked. The buttons fill the
// columns one after the other, top to bottom, and share the space below
// the caption evenly. The QButtonGroup carries the group's objectName too.
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    void SetColumns(int columns);  // at least 1
    int Columns() const { return FColumns; }
    // The group asks for room for at least this many rows, so that a
    // window around it keeps its size while the items change.
    void SetReservedRows(int rows);

    // Room for the caption and every button (at least the reserved rows).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void Clear();  // leaves no item checked
    void AddItem(const QString& text);
    int Count() const { return static_cast<int>(FButtons.size()); }
    QRadioButton* Button(int index) const;  // nullptr outside the items
    QButtonGroup* Group() const { return FGroup; }

    int ItemIndex() const { return FItemIndex; }
    // An index outside the items checks none. Emits nothing: only the
    // operator's pick is reported.
    void SetItemIndex(int index);

signals:
    // The operator checked another item, by mouse or keyboard. Clicking the
    // item that is already checked is no change and is not reported.
    void ItemClicked(int index);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ButtonClicked(int index);
    void ArrangeButtons();
    // The space the frame and the caption take around the buttons' area.
    QMargins FrameMargins() const;

    QButtonGroup* FGroup;
    std::vector<QRadioButton*> FButtons;
    int FColumns = 1;
    int FReservedRows = 1;
    int FItemIndex = -1;
};
