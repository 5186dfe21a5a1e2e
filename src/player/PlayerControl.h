#pragma once

#include "audio/BrondaloSource.h"
#include "model/BrondaloTypes.h"
#include "model/PlaylistItem.h"
#include "platform/core/Interface.h"
#include "platform/core/Timer.h"
#include "player/AdvancedPFL.h"
#include "player/ProgressBars.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class IDialogs;
class QMimeData;
class QPainter;
class TPlayerControl;

// Where a drag stands relative to the control it passes over.
enum TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };

class IPlayerControlClient : public virtual IInterface {
public:
    virtual void PlayerChanged(TPlayerControl* sender) = 0;
    virtual void PlayerStateChanged(TPlayerControl* sender, TPlayerState state) = 0;
    virtual void PlayerTick(TPlayerControl* sender) = 0;
};

class IPlayerItemClient : public virtual IInterface {
public:
    virtual void ItemPlay(TPlayerControl* sender, const std::shared_ptr<IPlaylistItem>& item) = 0;
    // duration: ticks of main-source position covered by the stretch that ended.
    virtual void ItemStop(TPlayerControl* sender, const std::shared_ptr<IPlaylistItem>& item,
                          std::int64_t duration) = 0;
};

class IPlayerPFLClient : public virtual IInterface {
public:
    virtual void PFLFormShown(TPlayerControl* sender) = 0;
    virtual void PFLFormClosing(TPlayerControl* sender) = 0;
};

// The drag events of a visual player control, handed on with the player as
// sender; a drag's source is its mime data.
class IPlayerDropClient : public virtual IInterface {
public:
    virtual void PlayerDragOver(QObject* sender, const QMimeData* source, int x, int y, TDragState state,
                                bool& accept) = 0;
    virtual void PlayerDragDrop(QObject* sender, const QMimeData* source, int x, int y) = 0;
    virtual void PlayerExplorerDropped(QObject* sender, const QStringList& files, std::uint32_t a,
                                       std::uint32_t b, std::uint32_t c) = 0;
};

// The non-visual player: holds one item, plays it on a main source, fades,
// pauses and stops it, and pre-listens it on a second source when a PFL
// device of its own is configured. Operations outside the states that allow
// them do nothing at all. Main thread only.
class TPlayerControl : public QObject, public IPlaylistItemClient {
    Q_OBJECT
public:
    // The status timer (50 ms) runs from construction on; clock gives the
    // time of day stored as LastPlayed and ActualStartTime; the PFL window
    // shows its errors through dialogs.
    TPlayerControl(QObject* owner, TTimerFactory timers, const IClock& clock, IDialogs& dialogs);
    ~TPlayerControl() override;

    QString Caption() const { return FCaption; }
    virtual void SetCaption(const QString& value);
    TColor Color() const { return FColor; }
    virtual void SetColor(TColor value);
    TPlayerState State() const { return FState; }
    TInterfaceList& Clients() { return FClients; }
    QString OutputDevice() const { return FOutputDevice; }
    void SetOutputDevice(const QString& value) { FOutputDevice = value; }
    QString PFLOutputDevice() const { return FPFLOutputDevice; }
    void SetPFLOutputDevice(const QString& value) { FPFLOutputDevice = value; }
    const std::shared_ptr<IPlaylistItem>& Item() const { return FItem; }
    std::int64_t FlashEOF() const { return FFlashEOF; }
    void SetFlashEOF(std::int64_t value) { FFlashEOF = value; }
    bool AdvancedPFL() const { return FAdvancedPFL; }
    virtual void SetAdvancedPFL(bool value);
    TAdvancedPFLForm* PFLForm() const { return FPFLForm; }
    QWidget* PFLFormParent() const { return FPFLFormParent; }
    void SetPFLFormParent(QWidget* value) { FPFLFormParent = value; }
    bool AutoFadeOut() const { return FAutoFadeOut; }
    void SetAutoFadeOut(bool value) { FAutoFadeOut = value; }
    int FadeTime() const { return FFadeTime; }
    void SetFadeTime(int value) { FFadeTime = value; }
    // The controller keeps the player's index here.
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }

    // The position of Source; 0 without a main source.
    std::int64_t Position();
    // The PFL source while pre-listening on one, else the main source.
    TBrondaloSource* Source() const { return GetSource(); }

    virtual void LoadFile(const QString& fileName);
    virtual void Load(const std::shared_ptr<IPlaylistItem>& item);
    virtual void Unload();
    virtual void Play();
    virtual void Stop();
    virtual void Pause();
    virtual void FadeOut();
    virtual void StartPFL();
    virtual void EndPFL();
    virtual void ShowPFLForm();
    virtual void HidePFLForm();
    // Both progress bars into rect (right and bottom exclusive).
    virtual void PaintProgress(QPainter& canvas, const TPaintRect& rect, const TProgressColors& colors);
    virtual void DragOver(QObject* sender, const QMimeData* source, int x, int y, TDragState state, bool& accept);
    virtual void DragDrop(QObject* sender, const QMimeData* source, int x, int y);
    virtual void ExplorerDropped(QObject* sender, const QStringList& files, std::uint32_t a, std::uint32_t b,
                                 std::uint32_t c);

    void ItemChanged(const std::shared_ptr<IPlaylistItem>& item, std::uint8_t changes,
                     TPlaybackPosition* data) override;

protected:
    virtual TBrondaloSource* GetSource() const;
    virtual void DoChanged();
    virtual void SetState(TPlayerState value);
    virtual void SourceEnd(TBrondaloSource* sender);
    virtual void SourceFadePoint(TBrondaloSource* sender);
    virtual void SourceCueOut(TBrondaloSource* sender);
    virtual void StatusTimerTimer();
    virtual void FadeTimerTimer();
    virtual void ReleaseItem();

private:
    std::int64_t PositionValue(TPlaybackPositionType kind) const;
    // Frees the main source and sets PS_ERROR, after a failed load.
    void FailLoad();
    // One stretch of playback ends: ItemStop to the clients and the start
    // time cleared; the caller stops or pauses in between.
    void EndStretch(bool pause);

    template <typename I, typename Call>
    void Notify(Call&& call)
    {
        const int count = FClients.Count();
        for (int i = 0; i < count && i < FClients.Count(); ++i)
            if (I* client = Supports<I>(FClients.Get(i))) call(client);
    }

    QString FCaption;
    TColor FColor = 255;
    TPlayerState FState = PS_EMPTY;
    TInterfaceList FClients;
    QString FOutputDevice;
    QString FPFLOutputDevice;
    TBrondaloSourcePtr FSource;
    TBrondaloSourcePtr FPFLSource;
    std::shared_ptr<IPlaylistItem> FItem;
    std::int64_t FFlashEOF = 100000000;
    bool FAdvancedPFL = false;
    QPointer<TAdvancedPFLForm> FPFLForm;
    QPointer<QWidget> FPFLFormParent;
    bool FAutoFadeOut = false;
    int FFadeTime = 5000;
    std::unique_ptr<ITimer> FFadeTimer;
    int FFadeStep = 0;
    std::unique_ptr<ITimer> FStatusTimer;
    std::int64_t FStartPosition = 0;
    int FTag = 0;
    const IClock& FClock;
    TTimerFactory FTimers;
    IDialogs& FDialogs;
    // Set while Load or Unload runs: clients called back from inside them
    // must not start another.
    bool FBusy = false;
};
