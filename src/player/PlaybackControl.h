#pragma once

#include "model/Playlist.h"
#include "model/PlaylistItem.h"
#include "platform/core/Interface.h"
#include "platform/core/MessageTarget.h"
#include "player/PlayerControl.h"

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class IDialogs;
class QDialog;
class QMimeData;
class TPlaybackControl;
class TSongDatabase;

// Posted to the controller's own message target: rerun the automation.
constexpr unsigned WM_UPDATE_PLAYERS = 1101;

class IPlaybackControlClient : public virtual IInterface {
public:
    // After any change of the controller's state, players or playlist.
    virtual void PlaybackControlChanged(TPlaybackControl* sender) = 0;
    // Just before a playlist entry is deleted, once no player vetoed it.
    virtual void ItemRemoving(TPlaybackControl* sender, const std::shared_ptr<IPlaylistItem>& item) = 0;
};

class IPlaybackControlTickClient : public virtual IInterface {
public:
    virtual void PlayerTick(TPlaybackControl* sender, TPlayerControl* player) = 0;
};

// A component keeping an element of its own in the playlist XML document.
class IPlaylistXMLClient : public virtual IInterface {
public:
    // A new element of document holding the client's own data.
    virtual QDomElement GetXMLNode(QDomDocument& document) = 0;
    // Every element child of the document root that is not a playlist; the
    // client decides by the name whether it is its own.
    virtual void LoadXMLNode(const QDomElement& node) = 0;
};

// Where a playlist-item drag keeps its items.
class IPlaylistItemDragObject : public virtual IInterface {
public:
    // Item 0 is the first dragged item; null outside the drag.
    virtual std::shared_ptr<IPlaylistItem> GetItem(int index) const = 0;
};

using TItemPlayEvent = std::function<void(QObject* sender, const std::shared_ptr<IPlaylistItem>& item)>;
using TItemStopEvent =
    std::function<void(QObject* sender, const std::shared_ptr<IPlaylistItem>& item, std::int64_t duration)>;
// Shows a dialog modally and returns its result.
using TShowDialog = std::function<int(QDialog& dialog)>;

// Joins one playlist, which it owns, to the players its owner hands over:
// fills idle players, keeps one playing under automation, removes played
// entries, takes drops onto players and loads playlist files and documents.
// Players are not owned; a slot that is empty or whose player is gone is
// passed over by every walk, and a command on it does nothing. Main thread
// only.
class TPlaybackControl : public QObject,
                         public IPlaylistClient,
                         public IPlayerDropClient,
                         public IPlayerControlClient {
    Q_OBJECT
public:
    // dialogs serves the item editor.
    TPlaybackControl(QObject* owner, IDialogs& dialogs);
    // Leaves the client lists of the players and of the playlist before the
    // playlist and its entries go.
    ~TPlaybackControl() override;

    virtual TPlaylist& Playlist() const { return *FPlaylist; }
    int PlayerCount() const { return static_cast<int>(FPlayers.size()); }
    // The index checks raise "Range check error".
    virtual TPlayerControl* GetPlayer(int index) const;
    virtual void SetPlayer(int index, TPlayerControl* player);
    virtual void SetPlayerCount(int value);

    virtual bool Automation() const { return FAutomation; }
    virtual void SetAutomation(bool value);
    bool AllowAutomation() const { return FAllowAutomation; }
    virtual void SetAllowAutomation(bool value);
    bool AutoLoad() const { return FAutoLoad; }
    virtual void SetAutoLoad(bool value);
    bool AutoUnload() const { return FAutoUnload; }
    void SetAutoUnload(bool value) { FAutoUnload = value; }
    bool AutoUnloadEOF() const { return FAutoUnloadEOF; }
    void SetAutoUnloadEOF(bool value) { FAutoUnloadEOF = value; }
    bool AutomationPlaying() const { return FAutomationPlaying; }
    bool AutoPFLOff() const { return FAutoPFLOff; }
    void SetAutoPFLOff(bool value) { FAutoPFLOff = value; }
    QString ExtraPFLDevice() const { return FExtraPFLDevice; }
    void SetExtraPFLDevice(const QString& value) { FExtraPFLDevice = value; }
    TSongDatabase* SongDatabase() const { return FSongDatabase; }
    void SetSongDatabase(TSongDatabase* value) { FSongDatabase = value; }
    // Observers, each asked for the interface of a notification.
    TInterfaceList& Clients() { return FClients; }

    // Declared for the owner; the players report starts and stops of items
    // through their own clients.
    TItemPlayEvent OnItemPlay;
    TItemStopEvent OnItemStop;

    // Where WM_UPDATE_PLAYERS goes.
    TMessageTargetId MessageTargetId() const { return FMessageTarget->Id(); }

    // Player commands. Load, Unload: the index check raises; Stop, Start,
    // EndPlayerPFL: nothing at or above PlayerCount, a negative index raises.
    // Whether the player ends loaded with item, the entry's error mark
    // cleared; a failed load marks the entry and stays in PS_ERROR.
    virtual bool LoadPlayer(int index, const std::shared_ptr<IPlaylistItem>& item);
    virtual void UnloadPlayer(int index);
    virtual void StopPlayer(int index);
    virtual void StartPlayer(int index);
    void EndPlayerPFL(int index);
    // Sender must be a player; a fading or ended one reruns the automation
    // from the message loop.
    virtual void CheckPlayer(QObject* sender);

    // The automation commands of the event scripts: nothing while
    // automation is off.
    virtual void AutomationPlay();
    virtual void AutomationStop();
    virtual void AutomationNext();

    // The automation engine; a call made while it runs returns at once.
    void UpdatePlayers();
    void DoChanged();

    // Unless append, the playlist is cleared first. "Playlist" children are
    // appended in order, other element children go to the XML clients. The
    // engine runs afterwards, also when the reading raises. A document
    // beyond the XML bounds (model/XmlBounds.h) is refused before the clear.
    virtual void LoadFromXML(const QDomElement& root, bool append);
    virtual void LoadFromFile(const QString& fileName, bool append);
    // The item editor on the playlist entry at index, with SongDatabase;
    // nothing for an index outside the playlist. The editor writes its
    // changes itself, so its result is not examined.
    virtual void EditItem(int index);
    // How EditItem shows its dialog; the default runs exec().
    void SetShowDialog(TShowDialog show) { FShowDialog = std::move(show); }
    // The lowest index of a player holding item; -1 for null or none.
    virtual int IndexOfPlayerItem(const std::shared_ptr<IPlaylistItem>& item) const;

    // Drops onto players; a sender that is no player raises.
    void PlayerDragOver(QObject* sender, const QMimeData* source, int x, int y, TDragState state,
                        bool& accept) override;
    void PlayerDragDrop(QObject* sender, const QMimeData* source, int x, int y) override;
    void PlayerExplorerDropped(QObject* sender, const QStringList& files, std::uint32_t a,
                               std::uint32_t b, std::uint32_t c) override;

    void PlaylistChanged(TPlaylist* sender, const std::shared_ptr<IPlaylistItem>& item, int data) override;
    void ItemInserted(TPlaylist* sender, int index) override;
    void BeforeDeleteItem(TPlaylist* sender, int index, bool& allow) override;
    void ItemsMoved(TPlaylist* sender, int index1, int index2) override;

    void PlayerChanged(TPlayerControl* sender) override;
    void PlayerStateChanged(TPlayerControl* sender, TPlayerState state) override;
    void PlayerTick(TPlayerControl* sender) override;

protected:
    virtual void WndProc(unsigned message, std::intptr_t wParam, std::intptr_t lParam);

private:
    // The player in slot index, null for an empty slot or a player gone.
    TPlayerControl* Slot(int index) const;
    // The highest slot of player; -1 when it stands in none.
    int IndexOfSlot(const TPlayerControl* player) const;
    // The highest slot whose player holds item; -1 when none does.
    int HolderOf(const std::shared_ptr<IPlaylistItem>& item) const;
    // The highest slot holding sender; raises "<method>: Invalid Sender".
    int SenderIndex(QObject* sender, const char* method) const;
    void CheckIndex(int index) const;
    // Deletes the playlist entry of item, when it is in the playlist.
    void DeleteEntry(const std::shared_ptr<IPlaylistItem>& item);
    void RunEngine();
    void UnloadEndedPlayers();
    void FillPlayers();
    bool CleanUpAutomation();
    bool StartNext();
    void FadePlayingPlayers();
    void PostUpdate();
    // Runs load, then the engine and DoChanged, also when load raises.
    void LoadThenUpdate(const std::function<void()>& load);

    template <typename I, typename Call>
    void Notify(Call&& call)
    {
        for (int i = 0; i < FClients.Count(); ++i)
            if (I* client = Supports<I>(FClients.Get(i))) call(client);
    }

    IDialogs& FDialogs;
    std::unique_ptr<TPlaylist> FPlaylist;
    std::vector<QPointer<TPlayerControl>> FPlayers;
    bool FAutomation = false;
    bool FAllowAutomation = true;
    bool FAutoLoad = false;
    bool FAutoUnload = false;
    bool FAutoUnloadEOF = false;
    bool FAutomationPlaying = false;
    bool FAutoPFLOff = false;
    QString FExtraPFLDevice;
    TSongDatabase* FSongDatabase = nullptr;
    TInterfaceList FClients;
    std::unique_ptr<TMessageTarget> FMessageTarget;
    std::atomic<int> FUpdateCount{0};
    TShowDialog FShowDialog;
};
