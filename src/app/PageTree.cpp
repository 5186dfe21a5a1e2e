#include "app/PageTree.h"

#include <QApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>

namespace {

bool IsRefused(const QModelIndex& index)
{
    return index.isValid() && index.data(StateIndexRole).toInt() < 0;
}

class TRefusingSelection : public QItemSelectionModel {
public:
    using QItemSelectionModel::QItemSelectionModel;
    using QItemSelectionModel::select;

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        if (!IsRefused(index)) QItemSelectionModel::setCurrentIndex(index, command);
    }

    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        QItemSelection allowed;
        for (const QModelIndex& index : selection.indexes())
            if (!IsRefused(index)) allowed.select(index, index);
        // A selection of refused nodes only would clear the current one.
        if (allowed.isEmpty() && !selection.isEmpty()) return;
        QItemSelectionModel::select(allowed, command);
    }
};

} // namespace

TPageTree::TPageTree(const QString& objectName, QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(objectName);
    QItemSelectionModel* original = selectionModel();
    auto* selection = new TRefusingSelection(model(), this);
    setSelectionModel(selection);
    delete original;
    // The tree widget announced its changes through the selection model it
    // was created with; the new one takes over.
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                emit currentItemChanged(itemFromIndex(current), itemFromIndex(previous));
            });
    connect(selection, &QItemSelectionModel::selectionChanged, this, &QTreeWidget::itemSelectionChanged);
    ShowSelection(false);
}

int TPageTree::StateIndex(const QTreeWidgetItem* node)
{
    return node->data(0, StateIndexRole).toInt();
}

void TPageTree::SetStateIndex(QTreeWidgetItem* node, int stateIndex)
{
    node->setData(0, StateIndexRole, stateIndex);
}

QModelIndex TPageTree::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QModelIndex target = QTreeWidget::moveCursor(cursorAction, modifiers);
    if (!IsRefused(target)) return target;
    bool downwards = false;
    switch (cursorAction) {
    case MoveDown: case MoveNext: case MovePageDown: case MoveHome:
        downwards = true;
        break;
    case MoveUp: case MovePrevious: case MovePageUp: case MoveEnd:
        break;
    default:
        // Left to a refused parent: the selection stays where it is.
        return currentIndex();
    }
    while (IsRefused(target)) target = downwards ? indexBelow(target) : indexAbove(target);
    // Nothing selectable beyond the refused node: stay.
    return target.isValid() ? target : currentIndex();
}

void TPageTree::focusInEvent(QFocusEvent* event)
{
    // The styles draw the focus frame only in a window that was reached by
    // keyboard.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    ShowSelection(true);
    QTreeWidget::focusInEvent(event);
}

void TPageTree::focusOutEvent(QFocusEvent* event)
{
    ShowSelection(false);
    QTreeWidget::focusOutEvent(event);
}

// The same colours whether the window is active or not: the styles tell
// the two apart, but not whether the tree has the focus.
void TPageTree::ShowSelection(bool focused)
{
    const QPalette& system = QApplication::palette(this);
    const QColor background = system.color(QPalette::Active, focused ? QPalette::Highlight : QPalette::Mid);
    const QColor text = system.color(QPalette::Active, focused ? QPalette::HighlightedText : QPalette::Text);
    QPalette shown = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        shown.setColor(group, QPalette::Highlight, background);
        shown.setColor(group, QPalette::HighlightedText, text);
    }
    setPalette(shown);
}
