/*
 * Every drag event that reaches the filter is taken as handled, so the widget itself sees no drag
 * enter, move or drop. For an item drag the player decides acceptance; for any other drag, the
 * presence of local files decides. Drag leave passes through untouched.
 */
#include "player/PlayerDropTarget.h"

#include "platform/core/Errors.h"
#include "player/PlaylistItemMimeData.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

QStringList LocalFiles(const QMimeData& data)
{
    QStringList files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

// The drag is recognised by the mime data object's own type, not by its format string.
bool IsItemDrag(const QMimeData* data)
{
    return dynamic_cast<const IPlaylistItemDragObject*>(data) != nullptr;
}

} // namespace

TPlayerDropTarget::TPlayerDropTarget(QWidget* widget, TPlayerControl* player) : QObject(widget), FPlayer(player)
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool TPlayerDropTarget::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
        return Over(static_cast<QDropEvent&>(*event), dsDragEnter);
    case QEvent::DragMove:
        return Over(static_cast<QDropEvent&>(*event), dsDragMove);
    case QEvent::Drop:
        Drop(static_cast<QDropEvent&>(*event));
        return true;
    default:
        return false;
    }
}

bool TPlayerDropTarget::Over(QDropEvent& event, TDragState state)
{
    bool accept = false;
    const QMimeData* data = event.mimeData();
    if (FPlayer && data) {
        if (IsItemDrag(data)) {
            const QPoint at = event.position().toPoint();
            // accept stays false unless the player's DragOver sets it.
            RunLogged([&] { FPlayer->DragOver(FPlayer, data, at.x(), at.y(), state, accept); });
        } else {
            accept = !LocalFiles(*data).isEmpty();
        }
    }
    if (accept)
        event.acceptProposedAction();
    else
        event.ignore();
    // Returning true even after ignore keeps the widget from handling the event itself.
    return true;
}

void TPlayerDropTarget::Drop(QDropEvent& event)
{
    const QMimeData* data = event.mimeData();
    // FPlayer is a QPointer, so it turns null once the player is destroyed; the drop is then left
    // unaccepted.
    if (!FPlayer || !data) return;
    const QPoint at = event.position().toPoint();
    if (IsItemDrag(data)) {
        RunLogged([&] { FPlayer->DragDrop(FPlayer, data, at.x(), at.y()); });
        event.acceptProposedAction();
        return;
    }
    const QStringList files = LocalFiles(*data);
    if (files.isEmpty()) return;
    RunLogged([&] {
        // The third number is the keyboard modifier flags of the drop, as an integer.
        FPlayer->ExplorerDropped(FPlayer, files, std::uint32_t(at.x()), std::uint32_t(at.y()),
                                 std::uint32_t(event.modifiers().toInt()));
    });
    event.acceptProposedAction();
}
