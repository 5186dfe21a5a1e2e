/*
 * Runs one playlist item through a player state machine and tells its clients of each step through
 * Notify. Load moves the player from empty or error to loaded; Play, Pause, Stop, FadeOut and the
 * PFL calls then move it between loaded, playing, fading, end of file, paused and PFL. Load builds
 * a main source, plus a second source for PFL when a different PFL device is set. The callbacks of
 * the main source and two timers drive the automatic changes: the status timer sends ticks and
 * starts fades that a source cannot do itself, and the fade timer steps the volume down. FBusy
 * keeps Load and Unload from running inside one another, and drag events are passed on to drop
 * clients with this player as the sender.
 */
#include "player/PlayerControl.h"

#include "model/FilePlaylistItem.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"

#include <QPainter>
#include <cmath>

namespace {

// Interval of the status timer, which sets the rate of the PlayerTick notifications and of the
// fade-out position check.
constexpr int StatusInterval = 50;
// A timer fade sets the volume to 99, 98 … 0 on ticks 1 to 100 and stops on tick 101, so it takes
// FadeSteps + 1 ticks.
constexpr int FadeSteps = 100;

// Restores a flag on every way out of a scope.
class TBusyScope {
public:
    // The destructor sets the flag to false, not to its earlier value. This suits only a flag that
    // is false on entry, which Load and Unload ensure by returning while FBusy is set.
    explicit TBusyScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TBusyScope() { FFlag = false; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    bool& FFlag;
};

// Keeps only the fractional part of the clock's value: 12.25 gives 0.25.
double TimeOfDay(const IClock& clock)
{
    const double now = clock.Now();
    return now - std::floor(now);
}

}  // namespace

TPlayerControl::TPlayerControl(QObject* owner, TTimerFactory timers, const IClock& clock, IDialogs& dialogs)
    : QObject(owner), FFadeTimer(timers()), FStatusTimer(timers()), FClock(clock), FTimers(std::move(timers)),
      FDialogs(dialogs)
{
    FFadeTimer->SetInterval(100);
    // The status timer runs from construction on; the fade timer runs only during a timer fade.
    FFadeTimer->SetOnTimer([this] { RunLogged([this] { FadeTimerTimer(); }); });
    FStatusTimer->SetInterval(StatusInterval);
    FStatusTimer->SetOnTimer([this] { RunLogged([this] { StatusTimerTimer(); }); });
    FStatusTimer->SetEnabled(true);
}

TPlayerControl::~TPlayerControl()
{
    // The window points at a source: it goes first.
    delete FPFLForm.data();
    // The timers stop before the sources go, because their handlers use FSource. ReleaseItem then
    // takes the player off the item's client list.
    FFadeTimer->SetEnabled(false);
    FStatusTimer->SetEnabled(false);
    FSource.reset();
    FPFLSource.reset();
    ReleaseItem();
}

void TPlayerControl::SetCaption(const QString& value)
{
    FCaption = value;
    DoChanged();
}

void TPlayerControl::SetColor(TColor value)
{
    FColor = value;
    DoChanged();
}

void TPlayerControl::SetAdvancedPFL(bool value)
{
    FAdvancedPFL = value;
    // Outside PFL only the flag changes; StartPFL reads it.
    if (FState != PS_PFL) return;
    if (value)
        ShowPFLForm();
    else
        HidePFLForm();
}

std::int64_t TPlayerControl::Position()
{
    // Reads the PFL source while previewing on its own device, otherwise the main source; 0 with
    // no source.
    TBrondaloSource* source = GetSource();
    return source ? source->GetPosition() : 0;
}

TBrondaloSource* TPlayerControl::GetSource() const
{
    if (FState == PS_PFL && FPFLSource) return FPFLSource.get();
    return FSource.get();
}

std::int64_t TPlayerControl::PositionValue(TPlaybackPositionType kind) const
{
    return FItem ? FItem->GetPositions().GetPositionValue(kind) : 0;
}

void TPlayerControl::DoChanged()
{
    Notify<IPlayerControlClient>([this](IPlayerControlClient* client) { client->PlayerChanged(this); });
}

void TPlayerControl::SetState(TPlayerState value)
{
    // The state is stored before the notification, so clients that read it see the new value.
    FState = value;
    Notify<IPlayerControlClient>([this, value](IPlayerControlClient* client) { client->PlayerStateChanged(this, value); });
}

void TPlayerControl::SourceEnd(TBrondaloSource*)
{
    // The fade timer stops so it cannot stop the source later. Only a playing or fading player
    // turns to end of file; in any other state an end leaves the state as it is.
    FFadeTimer->SetEnabled(false);
    if (FState == PS_PLAYING || FState == PS_FADING) SetState(PS_EOF);
}

void TPlayerControl::SourceFadePoint(TBrondaloSource*)
{
    // A player already fading is not faded again.
    if (FState == PS_PLAYING) FadeOut();
}

void TPlayerControl::SourceCueOut(TBrondaloSource*)
{
    FFadeTimer->SetEnabled(false);
    if (FState != PS_PLAYING && FState != PS_FADING) return;
    // Nothing may be heard past the point where playback is to stop.
    FSource->Pause();
    SetState(PS_EOF);
}

void TPlayerControl::StatusTimerTimer()
{
    if (FState == PS_PLAYING || FState == PS_FADING || FState == PS_PFL)
        Notify<IPlayerControlClient>([this](IPlayerControlClient* client) { client->PlayerTick(this); });
    // For sources that cannot fade themselves, the fade starts once playback passes the item's
    // fade-out position. Sources that can fade get that point through SetFadeOut in ItemChanged
    // and report it through SourceFadePoint.
    if (FAutoFadeOut && FState == PS_PLAYING && !(FSource->GetCapabilities() & SOURCE_CAN_FADE) &&
        FItem->GetPositions().HasPosition(ptFadeOut) && !FFadeTimer->Enabled() &&
        FSource->GetPosition() >= PositionValue(ptFadeOut))
        FadeOut();
}

void TPlayerControl::FadeTimerTimer()
{
    // Tick 1 gives volume 99 and tick 100 gives 0; only tick 101 reaches the stop below.
    ++FFadeStep;
    if (FFadeStep <= FadeSteps) {
        FSource->SetVolume(static_cast<std::uint8_t>(FadeSteps - FFadeStep));
        return;
    }
    FFadeTimer->SetEnabled(false);
    FSource->Stop();
    // Volume is left at full for the next use of the source.
    FSource->SetVolume(100);
    SetState(PS_EOF);
}

void TPlayerControl::LoadFile(const QString& fileName)
{
    // Checked before the file item is built, so no item is created for a player that would refuse
    // it.
    if (FBusy || (FState != PS_EMPTY && FState != PS_ERROR)) return;
    Load(CreateFileItem(fileName, true));
}

void TPlayerControl::Load(const std::shared_ptr<IPlaylistItem>& item)
{
    if (FBusy || (FState != PS_EMPTY && FState != PS_ERROR)) return;
    // While loading, any Load or Unload that a notification sets off returns at once.
    const TBusyScope busy(FBusy);
    // A failed item is let go first, so the player is listed by no item it
    // does not hold.
    ReleaseItem();
    FItem = item;
    // As a client of the item the player receives ItemChanged when the item's positions are
    // edited.
    FItem->GetClients().Add(this);
    try {
        FSource = FItem->BuildSource(FOutputDevice);
        if (!FSource) throw EBrondalo(QStringLiteral("no source"));
        // Turns a member handler into a source callback that runs under RunLogged.
        const auto logged = [this](void (TPlayerControl::*handler)(TBrondaloSource*)) {
            return [this, handler](TBrondaloSource* sender) { RunLogged([&] { (this->*handler)(sender); }); };
        };
        FSource->OnEnd = logged(&TPlayerControl::SourceEnd);
        FSource->OnFadePoint = logged(&TPlayerControl::SourceFadePoint);
        FSource->OnCueOut = logged(&TPlayerControl::SourceCueOut);
        FItem->SetDuration(FSource->GetLength());
        // Playback and PFL start from the cue-in position.
        FSource->SetPosition(PositionValue(ptCueIn));
        // A second source is built only for a PFL device that is set and differs from the output;
        // otherwise StartPFL plays the main source.
        if (!FPFLOutputDevice.isEmpty() && FPFLOutputDevice != FOutputDevice) {
            try {
                FPFLSource = FItem->BuildSource(FPFLOutputDevice);
                if (!FPFLSource) throw EBrondalo(QStringLiteral("no source"));
                FPFLSource->SetPosition(PositionValue(ptCueIn));
            } catch (...) {
                FPFLSource.reset();
                throw;
            }
        }
    } catch (...) {
        // Any failure drops the main source and leaves the player in PS_ERROR while it keeps the
        // item and stays its client. The original exception is replaced by a translated EBrondalo.
        FailLoad();
        throw EBrondalo(_("Error opening source."));
    }
    SetState(PS_LOADED);
}

void TPlayerControl::FailLoad()
{
    FSource.reset();
    SetState(PS_ERROR);
}

void TPlayerControl::Unload()
{
    // A playing, fading or ended player must be stopped before it can be unloaded.
    if (FBusy || (FState != PS_LOADED && FState != PS_ERROR && FState != PS_PAUSED)) return;
    const TBusyScope busy(FBusy);
    if (FSource) {
        FSource->Stop();
        FSource.reset();
    }
    if (FPFLSource) {
        FPFLSource->Stop();
        FPFLSource.reset();
    }
    ReleaseItem();
    SetState(PS_EMPTY);
    DoChanged();
}

void TPlayerControl::ReleaseItem()
{
    if (!FItem) return;
    FItem->GetClients().Remove(this);
    FItem.reset();
}

void TPlayerControl::Play()
{
    // A paused source resumes where Pause left it, since Pause does not rewind. FStartPosition is
    // the base of the duration that EndStretch reports.
    if (FState != PS_LOADED && FState != PS_PAUSED) return;
    FSource->SetVolume(100);
    FStartPosition = FSource->GetPosition();
    FSource->Play();
    FItem->SetLastPlayed(TimeOfDay(FClock));
    FItem->SetActualStartTime(TimeOfDay(FClock));
    SetState(PS_PLAYING);
    const std::shared_ptr<IPlaylistItem> item = FItem;
    Notify<IPlayerItemClient>([this, &item](IPlayerItemClient* client) { client->ItemPlay(this, item); });
}

void TPlayerControl::EndStretch(bool pause)
{
    FFadeTimer->SetEnabled(false);
    const std::shared_ptr<IPlaylistItem> item = FItem;
    Notify<IPlayerItemClient>([this, &item](IPlayerItemClient* client) {
        // The duration is measured before the source moves: a start at 2000 and a stop at 52000
        // report 50000.
        client->ItemStop(this, item, FSource->GetPosition() - FStartPosition);
    });
    if (pause) {
        FSource->Pause();
    } else {
        FSource->Stop();
        // Stop rewinds to cue-in; pause keeps the position.
        FSource->SetPosition(PositionValue(ptCueIn));
    }
    FItem->SetActualStartTime(-1);
}

void TPlayerControl::Stop()
{
    // An ended player can also be stopped back to loaded, rewound to cue-in.
    if (FState != PS_PLAYING && FState != PS_FADING && FState != PS_EOF) return;
    EndStretch(false);
    SetState(PS_LOADED);
}

void TPlayerControl::Pause()
{
    if (FState != PS_PLAYING && FState != PS_FADING && FState != PS_EOF) return;
    EndStretch(true);
    SetState(PS_PAUSED);
}

void TPlayerControl::FadeOut()
{
    // A negative fade time raises before anything changes; zero is accepted.
    if (FFadeTime < 0) throw EBrondalo(QStringLiteral("Range check error"));
    if (!FSource) return;
    if (FSource->GetCapabilities() & SOURCE_CAN_FADE) {
        FSource->FadeOut(FFadeTime);
    } else {
        FFadeStep = 0;
        // An interval of 0 would never tick and leave the fade hanging.
        FFadeTimer->SetInterval(std::max(1, FFadeTime / FadeSteps));
        FFadeTimer->SetEnabled(false);
        FFadeTimer->SetEnabled(true);
    }
    // A source that fades by itself ends through SourceEnd, which sets end of file.
    SetState(PS_FADING);
}

void TPlayerControl::StartPFL()
{
    if (FState != PS_LOADED && FState != PS_PAUSED) return;
    const std::int64_t cue = PositionValue(ptCueIn);
    // Only the main source is rewound here. A separate PFL source plays from where it was left,
    // which Load and EndPFL set to the cue.
    FSource->SetPosition(cue);
    TBrondaloSource* pfl = FPFLSource ? FPFLSource.get() : FSource.get();
    pfl->SetVolume(100);
    pfl->Play();
    SetState(PS_PFL);
    if (FAdvancedPFL) ShowPFLForm();
}

void TPlayerControl::EndPFL()
{
    if (FState != PS_PFL) return;
    // In PFL state GetSource returns the PFL source when there is one; both sources are rewound to
    // the cue afterwards.
    TBrondaloSource* source = GetSource();
    source->SetPFL(false);
    source->Stop();
    if (FAdvancedPFL) HidePFLForm();
    const std::int64_t cue = PositionValue(ptCueIn);
    FSource->SetPosition(cue);
    if (FPFLSource) FPFLSource->SetPosition(cue);
    SetState(PS_LOADED);
}

void TPlayerControl::ShowPFLForm()
{
    // One form at a time: FPFLForm becomes null once the form is deleted, so the next call builds
    // a new one.
    if (FPFLForm) return;
    // Without FPFLFormParent the form is a top-level window; with it, the form is embedded at the
    // parent's corner.
    FPFLForm = new TAdvancedPFLForm(nullptr, GetSource(), FItem, FTimers, FDialogs);
    FPFLForm->UpdateDisplay();
    FPFLForm->setWindowTitle(QStringLiteral("PFL ") + FCaption);
    if (FPFLFormParent) {
        FPFLForm->setParent(FPFLFormParent, Qt::Widget);
        FPFLForm->move(0, 0);
    }
    FPFLForm->show();
    Notify<IPlayerPFLClient>([this](IPlayerPFLClient* client) { client->PFLFormShown(this); });
}

void TPlayerControl::HidePFLForm()
{
    if (!FPFLForm) return;
    // Clients hear of the closing while the form still exists.
    Notify<IPlayerPFLClient>([this](IPlayerPFLClient* client) { client->PFLFormClosing(this); });
    FPFLForm->close();
    delete FPFLForm.data();
}

void TPlayerControl::PaintProgress(QPainter& canvas, const TPaintRect& rect, const TProgressColors& colors)
{
    // Nothing is drawn without an item and a source. The position comes from GetSource, so PFL
    // progress is shown during a preview.
    if (!FItem || !FSource) return;
    TProgressValues values;
    values.Position = GetSource()->GetPosition();
    values.Cue = PositionValue(ptCueIn);
    values.Ramp = PositionValue(ptRamp);
    values.Duration = FItem->GetDuration();
    PaintProgressBars(canvas, rect, colors, values);
}

void TPlayerControl::DragOver(QObject*, const QMimeData* source, int x, int y, TDragState state, bool& accept)
{
    // This player goes out as the sender, which lets a drop client find its slot.
    Notify<IPlayerDropClient>([&](IPlayerDropClient* client) { client->PlayerDragOver(this, source, x, y, state, accept); });
}

void TPlayerControl::DragDrop(QObject*, const QMimeData* source, int x, int y)
{
    Notify<IPlayerDropClient>([&](IPlayerDropClient* client) { client->PlayerDragDrop(this, source, x, y); });
}

void TPlayerControl::ExplorerDropped(QObject*, const QStringList& files, std::uint32_t a, std::uint32_t b,
                                     std::uint32_t c)
{
    Notify<IPlayerDropClient>([&](IPlayerDropClient* client) { client->PlayerExplorerDropped(this, files, a, b, c); });
}

void TPlayerControl::ItemChanged(const std::shared_ptr<IPlaylistItem>& item, std::uint8_t, TPlaybackPosition*)
{
    // Only changes of the held item matter. The cue-in moves the source only while it is loaded,
    // not during playback; cue-out and fade-out go only to sources that handle them.
    if (!item || item.get() != FItem.get()) return;
    const TPlaybackPositionList& positions = FItem->GetPositions();
    if (FState == PS_LOADED && positions.HasPosition(ptCueIn)) FSource->SetPosition(positions.GetPositionValue(ptCueIn));
    if (FSource && (FSource->GetCapabilities() & SOURCE_CAN_CUE_OUT))
        FSource->SetCueOut(positions.GetPositionValue(ptCueOut));
    if (FSource && (FSource->GetCapabilities() & SOURCE_CAN_FADE))
        FSource->SetFadeOut(positions.GetPositionValue(ptFadeOut));
    DoChanged();
}
