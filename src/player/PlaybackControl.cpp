/*
 * Keeps a row of player slots in step with one playlist. It subscribes as a client of the playlist
 * and of each player placed in a slot, and turns their notifications into runs of an engine:
 * UpdatePlayers batches the playlist, unloads ended players, fills empty players with the first
 * entries no slot holds, and under automation drops failed or ended entries and starts the next
 * loaded entry. A player that reaches the fading or end state does not trigger the engine
 * directly; the player posts WM_UPDATE_PLAYERS to this object's message target, so the engine runs
 * from the message loop. FUpdateCount stops engine runs from nesting when loads and deletions call
 * back into this object. Drag, drop and file drops load items into idle players, and every change
 * is passed on through DoChanged.
 */
#include "player/PlaybackControl.h"

#include "model/FilePlaylistItem.h"
#include "model/XmlBounds.h"
#include "platform/core/Errors.h"
#include "player/EditItem.h"

#include <QMimeData>
#include <algorithm>

namespace {

// Unload acts in these states, and a drop may load into them.
bool Idle(TPlayerState state)
{
    // PS_EOF is not idle: a player that has reached the end refuses deletion of its entry and
    // takes no drop.
    return state == PS_EMPTY || state == PS_LOADED || state == PS_ERROR || state == PS_PAUSED;
}

// Players in these states keep their items when entries move around them.
bool Running(TPlayerState state)
{
    return state == PS_PLAYING || state == PS_FADING || state == PS_PFL;
}

// Raised for out-of-range slot indices and negative counts.
[[noreturn]] void RangeError()
{
    throw EBrondalo(QStringLiteral("Range check error"));
}

// Holds the engine's counter for one run, released on every way out.
class TEngineRun {
public:
    // Counts up on creation and down on destruction, so an exception inside the engine still
    // releases the guard; copying is deleted so one run cannot be released twice.
    explicit TEngineRun(std::atomic<int>& counter) : FCounter(counter) { ++FCounter; }
    ~TEngineRun() { --FCounter; }
    TEngineRun(const TEngineRun&) = delete;
    TEngineRun& operator=(const TEngineRun&) = delete;

private:
    std::atomic<int>& FCounter;
};

} // namespace

TPlaybackControl::TPlaybackControl(QObject* owner, IDialogs& dialogs)
    : QObject(owner),
      FDialogs(dialogs),
      FPlaylist(std::make_unique<TPlaylist>()),
      FMessageTarget(std::make_unique<TMessageTarget>([this](unsigned message, std::intptr_t wParam,
                                                             std::intptr_t lParam) {
          // Every posted message reaches WndProc inside RunLogged.
          RunLogged([&] { WndProc(message, wParam, lParam); });
      })),
      FShowDialog([](QDialog& dialog) { return dialog.exec(); })
{
    FPlaylist->GetClients().Add(static_cast<IInterface*>(this));
}

TPlaybackControl::~TPlaybackControl()
{
    // The message target goes first, before the players and the playlist it would drive are
    // detached.
    FMessageTarget.reset();
    IInterface* self = static_cast<IInterface*>(this);
    // QPointer slots turn null when their player is destroyed, so destroyed players are skipped.
    for (const QPointer<TPlayerControl>& player : FPlayers)
        if (player) player->Clients().Remove(self);
    FPlayers.clear();
    FPlaylist->GetClients().Remove(self);
    FPlaylist.reset();
}

TPlayerControl* TPlaybackControl::Slot(int index) const
{
    // No range check here: callers check the index first, or loop within PlayerCount.
    return FPlayers[std::size_t(index)].data();
}

void TPlaybackControl::CheckIndex(int index) const
{
    if (index < 0 || index >= PlayerCount()) RangeError();
}

TPlayerControl* TPlaybackControl::GetPlayer(int index) const
{
    CheckIndex(index);
    return Slot(index);
}

void TPlaybackControl::SetPlayer(int index, TPlayerControl* player)
{
    CheckIndex(index);
    TPlayerControl* old = Slot(index);
    FPlayers[std::size_t(index)] = player;
    IInterface* self = static_cast<IInterface*>(this);
    // One player may fill several slots, so the old one loses this subscription only when no other
    // slot still holds it.
    if (old && old != player && IndexOfSlot(old) < 0) old->Clients().Remove(self);
    if (!player) return;
    // The player is subscribed only once, however many slots it fills; its tag is the slot index
    // assigned last.
    if (player->Clients().IndexOf(self) < 0) player->Clients().Add(self);
    player->SetTag(index);
}

void TPlaybackControl::SetPlayerCount(int value)
{
    if (value < 0) RangeError();
    // The dropped players are collected before the resize, then unsubscribed only if none of the
    // slots that remain still holds them; going from 4 to 2 drops slots 2 and 3, and growing adds
    // empty slots.
    std::vector<QPointer<TPlayerControl>> dropped;
    for (std::size_t i = std::size_t(value); i < FPlayers.size(); ++i) dropped.push_back(FPlayers[i]);
    FPlayers.resize(std::size_t(value));
    for (const QPointer<TPlayerControl>& player : dropped)
        if (player && IndexOfSlot(player) < 0) player->Clients().Remove(static_cast<IInterface*>(this));
}

int TPlaybackControl::IndexOfSlot(const TPlayerControl* player) const
{
    // Searches from the top, so it gives the highest slot that holds the player.
    for (int i = PlayerCount() - 1; i >= 0; --i)
        if (Slot(i) == player) return i;
    return -1;
}

int TPlaybackControl::IndexOfPlayerItem(const std::shared_ptr<IPlaylistItem>& item) const
{
    // Searches from the bottom, so it gives the lowest slot holding the item; a null item is never
    // found.
    if (!item) return -1;
    for (int i = 0; i < PlayerCount(); ++i)
        if (const TPlayerControl* player = Slot(i); player && player->Item() == item) return i;
    return -1;
}

void TPlaybackControl::SetAutomation(bool value)
{
    // Ignored while automation is not allowed.
    if (!FAllowAutomation) return;
    FAutomation = value;
    FAutomationPlaying = false;
    for (int i = 0; i < PlayerCount(); ++i) {
        TPlayerControl* player = Slot(i);
        if (!player) continue;
        if (player->State() == PS_PFL) EndPlayerPFL(i);
        // Slot(i) is read again after each call that can reach other code, since the slot may have
        // been cleared in the meantime.
        if (!(player = Slot(i))) continue;
        player->SetAutoFadeOut(FAutomation);
        const TPlayerState state = player->State();
        // Idle, ended, pre-listening and failed players give up their items so that the engine
        // refills them in playlist order; playing and fading players keep theirs.
        if (player->Item() &&
            (state == PS_LOADED || state == PS_EOF || state == PS_PFL || state == PS_ERROR || state == PS_PAUSED))
            UnloadPlayer(i);
        // If any player still plays after the switch, automation counts as playing.
        if ((player = Slot(i)) && player->State() == PS_PLAYING) FAutomationPlaying = true;
    }
    UpdatePlayers();
    DoChanged();
}

void TPlaybackControl::SetAllowAutomation(bool value)
{
    // Automation is switched off while still allowed, because SetAutomation ignores every call
    // once FAllowAutomation is false.
    if (FAutomation) SetAutomation(false);
    FAllowAutomation = value;
    DoChanged();
}

void TPlaybackControl::SetAutoLoad(bool value)
{
    FAutoLoad = value;
    // Runs the engine so that the new setting takes effect at once.
    UpdatePlayers();
}

bool TPlaybackControl::LoadPlayer(int index, const std::shared_ptr<IPlaylistItem>& item)
{
    // The slot is emptied first; UnloadPlayer raises for an index out of range.
    UnloadPlayer(index);
    // A QPointer, so that a player destroyed during Load is seen as null by the check below.
    const QPointer<TPlayerControl> player = Slot(index);
    if (!item || !player) return false;
    try {
        player->Load(item);
    } catch (...) {
        // A failing load marks the item as faulty and is not passed on; the caller only gets
        // false.
        item->SetHasError(true);
        return false;
    }
    // A busy player ignores Load: only what it holds now counts.
    if (!player || player->State() != PS_LOADED || player->Item() != item) return false;
    // A successful load clears any earlier error mark on the item.
    item->SetHasError(false);
    return true;
}

void TPlaybackControl::UnloadPlayer(int index)
{
    CheckIndex(index);
    if (TPlayerControl* player = Slot(index)) player->Unload();
}

void TPlaybackControl::DeleteEntry(const std::shared_ptr<IPlaylistItem>& item)
{
    if (!item) return;
    const int entry = FPlaylist->IndexOf(item.get());
    // An item that is not in the playlist is left alone.
    if (entry >= 0) FPlaylist->Delete(entry);
}

void TPlaybackControl::StopPlayer(int index)
{
    // A negative index raises, while an index past the last slot is silently ignored.
    if (index < 0) RangeError();
    if (index >= PlayerCount()) return;
    TPlayerControl* player = Slot(index);
    if (!player) return;
    const TPlayerState state = player->State();
    // Only playing, fading or ended players are stopped; in any other state the call does nothing.
    if (state != PS_PLAYING && state != PS_FADING && state != PS_EOF) return;
    player->Stop();
    if (!FAutoUnload && !FAutomation) return;
    // The item is taken before the unload, after which the player no longer holds it.
    const std::shared_ptr<IPlaylistItem> item = player->Item();
    UnloadPlayer(index);
    DeleteEntry(item);
    // The engine refills the slot just freed.
    UpdatePlayers();
}

void TPlaybackControl::StartPlayer(int index)
{
    if (index < 0) RangeError();
    if (index >= PlayerCount()) return;
    TPlayerControl* player = Slot(index);
    if (!player || !player->Item()) return;
    // With automatic PFL off set, pre-listening ends before the player starts.
    if (FAutoPFLOff && player->State() == PS_PFL) {
        player->EndPFL();
        if (!(player = Slot(index))) return;
    }
    player->Play();
}

void TPlaybackControl::EndPlayerPFL(int index)
{
    if (index < 0) RangeError();
    // Under automation the call does nothing.
    if (index >= PlayerCount() || FAutomation) return;
    TPlayerControl* player = Slot(index);
    if (!player || !player->Item()) return;
    player->EndPFL();
    DoChanged();
}

void TPlaybackControl::CheckPlayer(QObject* sender)
{
    const auto* player = qobject_cast<TPlayerControl*>(sender);
    // Only player objects may call this; any other sender raises.
    if (!player) throw EBrondalo(QStringLiteral("Invalid class typecast"));
    if (player->State() == PS_FADING || player->State() == PS_EOF) PostUpdate();
}

void TPlaybackControl::PostUpdate()
{
    // Posting lets the current notification finish first. Each post causes a full engine run, and
    // FUpdateCount guards only against nesting, not against repeated posts.
    TMessageTarget::Post(FMessageTarget->Id(), WM_UPDATE_PLAYERS);
}

void TPlaybackControl::FadePlayingPlayers()
{
    // Only players in the playing state are faded; players already fading are left as they are.
    for (int i = 0; i < PlayerCount(); ++i)
        if (TPlayerControl* player = Slot(i); player && player->State() == PS_PLAYING) player->FadeOut();
}

void TPlaybackControl::AutomationPlay()
{
    if (!FAutomation) return;
    FAutomationPlaying = true;
    UpdatePlayers();
    DoChanged();
}

void TPlaybackControl::AutomationStop()
{
    if (!FAutomation) return;
    FAutomationPlaying = false;
    // With FAutomationPlaying cleared, StartNext starts nothing, so the faded players are not
    // replaced.
    FadePlayingPlayers();
    UpdatePlayers();
    DoChanged();
}

void TPlaybackControl::AutomationNext()
{
    if (!FAutomation) return;
    // The playing player turns to fading, so StartNext finds no player playing and starts the
    // first loaded or paused entry while the previous one fades out.
    FadePlayingPlayers();
    UpdatePlayers();
    DoChanged();
}

void TPlaybackControl::UpdatePlayers()
{
    // A call made while a run is active returns at once; the outer run's loop picks up the
    // changes.
    if (FUpdateCount.load() > 0) return;
    const TEngineRun run(FUpdateCount);
    // Every load sets its entry's duration and every deletion changes the
    // list: in one batch the start times are recomputed once per run, not
    // once per player.
    TPlaylistUpdate batch(*FPlaylist);
    RunEngine();
    batch.End();
}

void TPlaybackControl::RunEngine()
{
    UnloadEndedPlayers();
    if (!FAutoLoad && !FAutomation) return;
    for (;;) {
        FillPlayers();
        if (FAutomation && CleanUpAutomation()) continue;
        if (FAutomation && FAutomationPlaying && StartNext()) continue;
        return;
    }
}

void TPlaybackControl::UnloadEndedPlayers()
{
    // Under automation, ended players are handled by CleanUpAutomation instead.
    if (!FAutoUnloadEOF || FAutomation) return;
    for (int i = 0; i < PlayerCount(); ++i) {
        TPlayerControl* player = Slot(i);
        if (!player || player->State() != PS_EOF) continue;
        player->Stop();
        const std::shared_ptr<IPlaylistItem> item = player->Item();
        UnloadPlayer(i);
        DeleteEntry(item);
    }
}

void TPlaybackControl::FillPlayers()
{
    for (int i = 0; i < PlayerCount(); ++i) {
        // A player that holds an item while still empty is inside its own
        // load (the item's new duration reached the playlist and so this
        // run): it is not loaded twice.
        const TPlayerControl* player = Slot(i);
        if (!player || player->State() != PS_EMPTY || player->Item()) continue;
        for (int entry = 0; entry < FPlaylist->GetCount(); ++entry) {
            const std::shared_ptr<IPlaylistItem> item = FPlaylist->GetItem(entry);
            if (IndexOfPlayerItem(item) >= 0) continue;
            LoadPlayer(i, item);
            // Only one attempt is made per slot in each pass; a failed load leaves the slot as it
            // is until the next engine run.
            break;
        }
    }
}

// A failed player's entry is deleted, and BeforeDeleteItem unloads it because PS_ERROR is idle. An
// ended player goes through StopPlayer, which under automation unloads it and deletes its entry.
// Either case returns true so that the engine fills again.
bool TPlaybackControl::CleanUpAutomation()
{
    bool changed = false;
    for (int i = 0; i < PlayerCount(); ++i) {
        TPlayerControl* player = Slot(i);
        if (!player) continue;
        if (player->State() == PS_ERROR && player->Item()) {
            const int entry = FPlaylist->IndexOf(player->Item().get());
            if (entry >= 0) {
                FPlaylist->Delete(entry);
                changed = true;
            }
        }
        if ((player = Slot(i)) && player->State() == PS_EOF) {
            StopPlayer(i);
            changed = true;
        }
    }
    return changed;
}

// Starts nothing while any player plays. Otherwise the first entry, in playlist order, whose
// holder is loaded or paused is started, and false is returned.
bool TPlaybackControl::StartNext()
{
    for (int i = 0; i < PlayerCount(); ++i)
        if (const TPlayerControl* player = Slot(i); player && player->State() == PS_PLAYING) return false;
    for (int entry = 0; entry < FPlaylist->GetCount(); ++entry) {
        const int holder = IndexOfPlayerItem(FPlaylist->GetItem(entry));
        if (holder < 0) continue;
        const TPlayerState state = Slot(holder)->State();
        if (state == PS_LOADED || state == PS_PAUSED) {
            StartPlayer(holder);
            return false;
        }
    }
    // With nothing to start, the first fading holder is stopped, which under automation frees its
    // slot, and true makes the engine fill and try again.
    for (int entry = 0; entry < FPlaylist->GetCount(); ++entry) {
        const int holder = IndexOfPlayerItem(FPlaylist->GetItem(entry));
        if (holder >= 0 && Slot(holder)->State() == PS_FADING) {
            StopPlayer(holder);
            return true;
        }
    }
    return false;
}

void TPlaybackControl::DoChanged()
{
    Notify<IPlaybackControlClient>([this](IPlaybackControlClient* client) { client->PlaybackControlChanged(this); });
}

void TPlaybackControl::WndProc(unsigned message, std::intptr_t, std::intptr_t)
{
    // Only the update request is handled; every other message is ignored.
    if (message != WM_UPDATE_PLAYERS) return;
    UpdatePlayers();
    DoChanged();
}

void TPlaybackControl::LoadThenUpdate(const std::function<void()>& load)
{
    // The engine runs and clients are notified even when loading throws, so a partly loaded list
    // is still shown before the exception is thrown again.
    try {
        load();
    } catch (...) {
        UpdatePlayers();
        DoChanged();
        throw;
    }
    UpdatePlayers();
    DoChanged();
}

void TPlaybackControl::LoadFromXML(const QDomElement& root, bool append)
{
    // A document out of bounds is refused whole, before the playlist is
    // cleared or any part reaches a client.
    CheckXmlBounds(root);
    LoadThenUpdate([&] {
        // Replacing clears the list; appending keeps it. In both cases every Playlist element is
        // loaded in document order.
        if (!append) FPlaylist->Clear();
        for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.tagName() == QLatin1String("Playlist"))
                FPlaylist->LoadFromXML(child, true);
            else
                Notify<IPlaylistXMLClient>([&](IPlaylistXMLClient* client) { client->LoadXMLNode(child); });
        }
    });
}

void TPlaybackControl::LoadFromFile(const QString& fileName, bool append)
{
    LoadThenUpdate([&] { FPlaylist->LoadFromM3U(fileName, append); });
}

void TPlaybackControl::EditItem(int index)
{
    // An index outside the playlist is ignored. The dialog has no owner, its result is not used,
    // and saves act directly on the shared item.
    if (index < 0 || index >= FPlaylist->GetCount()) return;
    TEditItemForm form(nullptr, FDialogs);
    form.SetSongDatabase(FSongDatabase);
    form.LoadItem(FPlaylist->GetItem(index));
    FShowDialog(form);
}

void TPlaybackControl::PlaylistChanged(TPlaylist*, const std::shared_ptr<IPlaylistItem>& item, int)
{
    // A change with no item stands for the whole list and runs the engine; a change to a single
    // item only notifies.
    if (!item) UpdatePlayers();
    DoChanged();
}

void TPlaybackControl::ItemInserted(TPlaylist*, int index)
{
    if (!FAutoLoad && !FAutomation) return;
    // Nothing stands behind an appended entry.
    if (index >= FPlaylist->GetCount() - 1) return;
    for (int i = 0; i < PlayerCount(); ++i) {
        const TPlayerControl* player = Slot(i);
        if (!player || !player->Item() || Running(player->State())) continue;
        if (FPlaylist->IndexOf(player->Item().get()) > index) UnloadPlayer(i);
    }
}

void TPlaybackControl::ItemsMoved(TPlaylist*, int index1, int index2)
{
    if (!FAutoLoad && !FAutomation) return;
    // Idle holders of any entry between the two positions, both included, are unloaded so that the
    // engine refills them in the new order.
    const int low = std::min(index1, index2);
    const int high = std::max(index1, index2);
    for (int i = 0; i < PlayerCount(); ++i) {
        const TPlayerControl* player = Slot(i);
        if (!player || !player->Item() || Running(player->State())) continue;
        const int entry = FPlaylist->IndexOf(player->Item().get());
        if (entry >= low && entry <= high) UnloadPlayer(i);
    }
}

// A holder that is not idle, for example playing, fading, pre-listening or ended, vetoes the
// deletion; idle holders are unloaded before it. Clients hear about the removal only when the
// deletion goes ahead.
void TPlaybackControl::BeforeDeleteItem(TPlaylist*, int index, bool& allow)
{
    const std::shared_ptr<IPlaylistItem> item = FPlaylist->GetItem(index);
    for (int i = 0; i < PlayerCount(); ++i) {
        TPlayerControl* player = Slot(i);
        if (!player || player->Item() != item) continue;
        if (!Idle(player->State())) {
            allow = false;
            return;
        }
        UnloadPlayer(i);
    }
    Notify<IPlaybackControlClient>([&](IPlaybackControlClient* client) { client->ItemRemoving(this, item); });
}

// Changes other than state changes need no action here.
void TPlaybackControl::PlayerChanged(TPlayerControl*)
{
}

// Other state changes only notify clients; the engine is not run for them.
void TPlaybackControl::PlayerStateChanged(TPlayerControl* sender, TPlayerState)
{
    // The engine runs from the message loop, once the player's transition
    // and the notifications around it are complete.
    if (sender->State() == PS_FADING || sender->State() == PS_EOF)
        PostUpdate();
    else
        DoChanged();
}

void TPlaybackControl::PlayerTick(TPlayerControl* sender)
{
    // Ticks are forwarded to tick clients along with the player that sent them.
    Notify<IPlaybackControlTickClient>(
        [&](IPlaybackControlTickClient* client) { client->PlayerTick(this, sender); });
}

int TPlaybackControl::SenderIndex(QObject* sender, const char* method) const
{
    // Gives the highest slot that holds the sender; a null or unknown sender raises with the
    // method's name.
    for (int i = PlayerCount() - 1; i >= 0; --i)
        if (sender && Slot(i) == sender) return i;
    throw EBrondalo(QLatin1String(method) + QStringLiteral(": Invalid Sender"));
}

void TPlaybackControl::PlayerDragOver(QObject* sender, const QMimeData* source, int, int, TDragState, bool& accept)
{
    // Refused by default, and always refused under automation.
    accept = false;
    if (FAutomation) return;
    const auto* drag = dynamic_cast<const IPlaylistItemDragObject*>(source);
    if (!drag) return;
    const TPlayerControl* target = Slot(SenderIndex(sender, "TPlaybackControl.PlayerDragOver"));
    // Only the first item carried by the drag counts.
    const std::shared_ptr<IPlaylistItem> item = drag->GetItem(0);
    if (!item) return;
    // A busy target would take nothing: Load acts only in an empty or
    // failed player, and the holder would be unloaded for nothing.
    if (!Idle(target->State())) return;
    // An item from outside the playlist is accepted; the drop inserts a copy of it.
    if (FPlaylist->IndexOf(item.get()) < 0) {
        accept = true;
        return;
    }
    const int holder = HolderOf(item);
    if (holder < 0) {
        accept = true;
        return;
    }
    const TPlayerControl* holding = Slot(holder);
    const TPlayerState state = holding->State();
    // A held item is accepted only from another player that is loaded, failed or paused; an empty
    // holder, which is still inside its own load, is refused.
    accept = holding != target && (state == PS_LOADED || state == PS_ERROR || state == PS_PAUSED);
}

int TPlaybackControl::HolderOf(const std::shared_ptr<IPlaylistItem>& item) const
{
    // Searches from the top, so it gives the highest slot holding the item.
    for (int i = PlayerCount() - 1; i >= 0; --i)
        if (const TPlayerControl* player = Slot(i); player && player->Item() == item) return i;
    return -1;
}

void TPlaybackControl::PlayerDragDrop(QObject* sender, const QMimeData* source, int, int)
{
    if (FAutomation) return;
    const auto* drag = dynamic_cast<const IPlaylistItemDragObject*>(source);
    if (!drag) return;
    const int target = SenderIndex(sender, "TPlaybackControl.PlayerDragDrop");
    std::shared_ptr<IPlaylistItem> item = drag->GetItem(0);
    if (!item) return;
    // One batch for the unload, the insert and the load, so start times are recomputed once.
    TPlaylistUpdate batch(*FPlaylist);
    if (FPlaylist->IndexOf(item.get()) >= 0) {
        if (!Idle(Slot(target)->State())) return;
        // A holder that does not let go keeps the entry: no item plays in
        // two players.
        if (const int holder = HolderOf(item); holder >= 0) {
            UnloadPlayer(holder);
            if (const TPlayerControl* player = Slot(holder); player && player->Item() == item) return;
        }
    } else {
        // A foreign item is cloned so that the source keeps its own, and the copy goes to the top
        // of the list.
        item = item->Clone();
        FPlaylist->Insert(0, item);
    }
    LoadPlayer(target, item);
    batch.End();
}

void TPlaybackControl::PlayerExplorerDropped(QObject* sender, const QStringList& files, std::uint32_t,
                                             std::uint32_t, std::uint32_t)
{
    const int target = SenderIndex(sender, "TPlaybackControl.PlayerExplorerDropped");
    // Only the first dropped file is used, and only an idle target takes it.
    if (!Idle(Slot(target)->State()) || files.isEmpty()) return;
    {
        // One batch: the insert unloads the idle holders behind the top, and
        // an engine run before the load would fill the target's neighbours
        // with the new item too.
        TPlaylistUpdate batch(*FPlaylist);
        const std::shared_ptr<IPlaylistItem> item = CreateFileItem(files.first(), true);
        FPlaylist->Insert(0, item);
        LoadPlayer(target, item);
        batch.End();
    }
    // The engine runs after the batch has closed, so the neighbours are filled only once the
    // target holds the new item.
    UpdatePlayers();
    DoChanged();
}
