#pragma once

#include <QTreeWidget>

// The item data role of a tree node's state index.
constexpr int StateIndexRole = Qt::UserRole;

// A tree of page names whose nodes carry a state index. A node whose state
// index is negative is refused before the selection moves, whether the
// mouse, the keyboard or the program moves it: the current node and the
// selection stay as they were, and no change is signalled. Such a node can
// still be expanded and collapsed.
class TPageTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TPageTree(const QString& objectName, QWidget* parent = nullptr);

    static int StateIndex(const QTreeWidgetItem* node);
    static void SetStateIndex(QTreeWidgetItem* node, int stateIndex);
};
