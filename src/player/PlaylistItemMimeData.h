#pragma once

#include "model/PlaylistItem.h"
#include "player/PlaybackControl.h"

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The drag of playlist items inside this process. Its items are only
// reachable as this very object, so the format carries the process id:
// another program, or another run, finds nothing it could take.
class TPlaylistItemMimeData : public QMimeData, public IPlaylistItemDragObject {
    Q_OBJECT
public:
    explicit TPlaylistItemMimeData(std::vector<std::shared_ptr<IPlaylistItem>> items);

    // Null for an index outside the drag.
    std::shared_ptr<IPlaylistItem> GetItem(int index) const override;

    static QString Format();

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

private:
    std::vector<std::shared_ptr<IPlaylistItem>> FItems;
};
