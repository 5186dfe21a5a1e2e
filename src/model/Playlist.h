#pragma once

#include "model/PlaylistItem.h"
#include "platform/core/Interface.h"

#include <QDomElement>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class TPlaylist;

// The observer of a playlist.
class IPlaylistClient : public virtual IInterface {
public:
    // The list or its items changed; the playlist sends no item and 0.
    virtual void PlaylistChanged(TPlaylist* sender, const std::shared_ptr<IPlaylistItem>& item, int data) = 0;
    virtual void ItemInserted(TPlaylist* sender, int index) = 0;
    // allow arrives true; setting it false keeps the item.
    virtual void BeforeDeleteItem(TPlaylist* sender, int index, bool& allow) = 0;
    // Sent by whoever moves items; the playlist itself has no move.
    virtual void ItemsMoved(TPlaylist* sender, int index1, int index2) = 0;
};

// Makes an empty item of one kind for the playlist XML reader.
using TPlaylistItemClass = std::shared_ptr<TPlaylistItem> (*)();

// The ordered items a controller plays from. The owner frees it; its items
// only know it as an observer. Every item in the list has the playlist in
// its clients.
class TPlaylist : public IPlaylistItemClient {
public:
    TPlaylist();
    // Detaches every item without asking or telling the observers: a veto
    // cannot keep an item on a playlist that is going away.
    ~TPlaylist() override;
    TPlaylist(const TPlaylist&) = delete;
    TPlaylist& operator=(const TPlaylist&) = delete;

    QString Name = QStringLiteral("Playlist");
    // Entries must support IPlaylistClient.
    TInterfaceList& GetClients() { return FClients; }

    int GetCount() const;
    // The index checks raise "List index out of bounds (%d)" before anything
    // changes.
    std::shared_ptr<IPlaylistItem> GetItem(int index) const;
    int Add(const std::shared_ptr<IPlaylistItem>& item);
    void Insert(int index, const std::shared_ptr<IPlaylistItem>& item);
    // Removes the item unless an observer vetoes.
    void Delete(int index);
    // Removes every item no observer vetoes.
    void Clear();
    // By identity; -1 when absent.
    int IndexOf(const IPlaylistItem* item) const;

    // The items' lengths from their cue-in on, summed.
    std::int64_t GetTotalDuration();
    // Drops the cached total and start times and tells the observers. Inside
    // a batch the start times are only marked stale: the batch's end
    // recomputes them once.
    void Invalidate();
    // Sets every item's start time and whether it is a clock time.
    void CalculateStartTimes();
    void BeginUpdate();
    // The end of the outermost batch recomputes what went stale and sends
    // one PlaylistChanged. A surplus call changes nothing.
    void EndUpdate();
    void NotifyChanged(const std::shared_ptr<IPlaylistItem>& item, int data);

    // Reads an M3U list as one batch; a failure raises "Error loading " and
    // fileName, keeping the items read before.
    void LoadFromM3U(const QString& fileName, bool append);
    // Reads the item elements below node as one batch. A tree beyond the
    // XML bounds (XmlBounds.h) is refused before anything changes.
    void LoadFromXML(const QDomElement& node, bool append);
    // The item kind of an XML element name; raises "Invalid PlaylistItem
    // Class: " and the name for any other.
    static TPlaylistItemClass ItemClassFromName(const QString& name);

    void ItemChanged(const std::shared_ptr<IPlaylistItem>& item, std::uint8_t changes,
                     TPlaybackPosition* data) override;

private:
    void CheckIndex(int index, int limit) const;
    void Detach(const std::shared_ptr<IPlaylistItem>& item);
    void Stored(int index);
    bool AllowDelete(int index);
    void ReadM3U(const QString& path);

    mutable std::recursive_mutex FLock;
    std::deque<std::shared_ptr<IPlaylistItem>> FItems;
    std::atomic<int> FUpdateCount{0};
    std::int64_t FTotalDuration = 0;
    bool FStartTimesStale = false;
    TInterfaceList FClients;
};

// A batch of changes on a playlist: one PlaylistChanged at its end. End()
// closes it on the normal path, letting observer errors pass; when it is
// left by an exception, the destructor closes it and drops observer errors.
class TPlaylistUpdate {
public:
    explicit TPlaylistUpdate(TPlaylist& playlist) : FPlaylist(&playlist) { playlist.BeginUpdate(); }
    ~TPlaylistUpdate();
    TPlaylistUpdate(const TPlaylistUpdate&) = delete;
    TPlaylistUpdate& operator=(const TPlaylistUpdate&) = delete;
    void End();

private:
    TPlaylist* FPlaylist;
};
