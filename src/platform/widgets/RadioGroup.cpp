/*
 * Lays out radio buttons inside a QGroupBox and keeps the index of the checked one. A QButtonGroup
 * gives each button its position as id; its idClicked reaches ButtonClicked, which updates
 * FItemIndex and emits ItemClicked. ArrangeButtons places the buttons in the style's contents area
 * whenever items, columns, size, font or style change, and sizeHint asks for the room that layout
 * needs.
 */
#include "platform/widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>

namespace {

const int ButtonIndent = 6;

} // namespace

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), FGroup(new QButtonGroup(this))
{
    connect(FGroup, &QButtonGroup::idClicked, this, &TRadioGroup::ButtonClicked);
    // Keeps the button group's name equal to the box's after each change.
    connect(this, &QObject::objectNameChanged, FGroup, [this](const QString& name) { FGroup->setObjectName(name); });
}

void TRadioGroup::SetColumns(int columns)
{
    FColumns = std::max(columns, 1);
    ArrangeButtons();
}

void TRadioGroup::SetReservedRows(int rows)
{
    FReservedRows = std::max(rows, 1);
    updateGeometry();
}

QMargins TRadioGroup::FrameMargins() const
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    // The contents area is measured on a made-up 1000 by 1000 box and the margins taken as
    // differences, so no real size is needed.
    const QRect outer(0, 0, 1000, 1000);
    option.rect = outer;
    const QRect area =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this).adjusted(ButtonIndent, 0, 0, 0);
    return {area.left() - outer.left(), area.top() - outer.top(), outer.right() - area.right(),
            outer.bottom() - area.bottom()};
}

QSize TRadioGroup::sizeHint() const
{
    // A button of the group's font stands in for the buttons not there yet.
    QRadioButton probe(QStringLiteral("X"));
    probe.setFont(font());
    QSize button = probe.sizeHint();
    for (const QRadioButton* each : FButtons) button = button.expandedTo(each->sizeHint());
    // Rows rounded up: 5 items in 2 columns need 3, unless more are reserved.
    const int rows = std::max((Count() + FColumns - 1) / FColumns, FReservedRows);
    const QMargins margins = FrameMargins();
    const int captionWidth = fontMetrics().horizontalAdvance(title()) + 2 * ButtonIndent;
    return QSize(std::max(FColumns * button.width(), captionWidth) + margins.left() + margins.right(),
                 rows * button.height() + margins.top() + margins.bottom());
}

QSize TRadioGroup::minimumSizeHint() const
{
    return sizeHint();
}

void TRadioGroup::Clear()
{
    for (QRadioButton* button : FButtons) {
        // Taken out of the group before it is deleted.
        FGroup->removeButton(button);
        delete button;
    }
    FButtons.clear();
    FItemIndex = -1;
}

void TRadioGroup::AddItem(const QString& text)
{
    auto* button = new QRadioButton(text, this);
    // The id is the count before the push, so ids equal indices.
    FGroup->addButton(button, Count());
    FButtons.push_back(button);
    ArrangeButtons();
    updateGeometry();
    // A child added after its parent was shown stays hidden until shown.
    button->show();
}

QRadioButton* TRadioGroup::Button(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return FButtons[static_cast<size_t>(index)];
}

void TRadioGroup::SetItemIndex(int index)
{
    QRadioButton* button = Button(index);
    FItemIndex = button ? index : -1;
    if (button) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps its checked button; unchecking it needs the
    // exclusivity lifted for a moment.
    FGroup->setExclusive(false);
    for (QRadioButton* each : FButtons) each->setChecked(false);
    FGroup->setExclusive(true);
}

void TRadioGroup::ButtonClicked(int index)
{
    // Ignoring a repeat keeps a second click on the checked button silent.
    if (index == FItemIndex) return;
    FItemIndex = index;
    emit ItemClicked(index);
}

bool TRadioGroup::event(QEvent* event)
{
    // The base handles the event first, so the arrangement uses the new font and style.
    const bool result = QGroupBox::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) ArrangeButtons();
    return result;
}

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    ArrangeButtons();
}

void TRadioGroup::ArrangeButtons()
{
    if (FButtons.empty()) return;
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    // Indented from the frame, so the first column does not touch it.
    const QRect area = style()
                           ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this)
                           .adjusted(ButtonIndent, 0, 0, 0);

    const int count = Count();
    const int rows = (count + FColumns - 1) / FColumns;
    const int columnWidth = area.width() / FColumns;
    // Uses the items' rows, not the reserved ones: an area 100 high with 3 rows gives rows of 33
    // and 1 pixel over.
    const int rowHeight = area.height() / rows;
    // What the rows leave over is shared above and below them.
    const int top = area.top() + (area.height() - rows * rowHeight) / 2;
    for (int i = 0; i < count; ++i) {
        // Column by column: with 5 items and 3 rows, item 3 starts column 1.
        const int column = i / rows;
        const int row = i % rows;
        FButtons[static_cast<size_t>(i)]->setGeometry(area.left() + column * columnWidth, top + row * rowHeight,
                                                      columnWidth, rowHeight);
    }
}
