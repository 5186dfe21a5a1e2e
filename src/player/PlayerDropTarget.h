#pragma once

#include "player/PlayerControl.h"

#include <QObject>
#include <QPointer>

class QDropEvent;
class QWidget;

// Hands the drags over a widget that shows a player to that player: items
// of this process to DragOver and DragDrop, local files from the desktop to
// ExplorerDropped (with x, y and the keyboard modifiers). Other URLs are
// dropped. Files are accepted on entering also under automation: the drop
// decides. What the player's clients raise is logged.
class TPlayerDropTarget : public QObject {
    Q_OBJECT
public:
    // Accepts drops on widget and filters its events; owned by widget.
    TPlayerDropTarget(QWidget* widget, TPlayerControl* player);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Over(QDropEvent& event, TDragState state);
    void Drop(QDropEvent& event);

    QPointer<TPlayerControl> FPlayer;
};
