#pragma once

#include <QTreeWidget>

// The item data role of a tree node's state index.
constexpr int StateIndexRole = Qt::UserRole;

// A tree of page names whose nodes carry a state index. A node whose state
// index is negative is refused before the selection moves, whether the
// mouse, the keyboard or the program moves it: the current node and the
// selection stay as they were, and no change is signalled. Such a node can
// still be expanded and collapsed. The keys that step through the nodes
// (Up, Down, Page Up, Page Down, Home, End) step over such a node to the next
// one that can be selected in the same direction. The selection stays
// visible when the tree loses the focus, and shows where the focus is: in
// the highlight colour with the focus frame while the tree has the focus,
// in grey without.
class TPageTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TPageTree(const QString& objectName, QWidget* parent = nullptr);

    static int StateIndex(const QTreeWidgetItem* node);
    static void SetStateIndex(QTreeWidgetItem* node, int stateIndex);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowSelection(bool focused);
};
