#pragma once

#include "events/EventList.h"
#include "model/SongDatabase.h"
#include "platform/core/Interface.h"
#include "platform/core/Timer.h"
#include "platform/pascalscript/PascalBudget.h"
#include "player/PlaybackControl.h"

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TPascalScript;

// Makes the station's schedule act: owns an event list, follows a playback
// controller's automation and runs each due event's script against that
// controller. The events arrive in the "EventList" element of every
// playlist document, from wherever the document came, and run unattended:
// a script reaches nothing but the procedures registered here, within the
// limits of a run (steps, cost and time, the time on the clock given), and
// every failure goes to the error log with the event's description. The
// changes a run makes to the playlist are one batch.
class TEventControl : public QObject,
                      public IPlaylistXMLClient,
                      public IPlaybackControlClient,
                      public IEventListClient {
public:
    // Unix seconds now; SQLite and PostgreSQL have no server clock we ask.
    using TUnixClock = std::function<std::int64_t()>;

    explicit TEventControl(QObject* owner = nullptr, const TTimerFactory& timers = QtTimerFactory(),
                           const IClock& clock = SystemClock(), TUnixClock unixClock = {});
    // Leaves the controller's clients first.
    ~TEventControl() override;
    TEventControl(const TEventControl&) = delete;
    TEventControl& operator=(const TEventControl&) = delete;

    // Not owned; a controller or database destroyed first reads as none.
    TPlaybackControl* PlaybackControl() const { return FPlaybackControl; }
    // Leaves the old controller's clients and joins the new one's; the event
    // list then follows its automation. Setting none leaves Active as it was.
    virtual void SetPlaybackControl(TPlaybackControl* value);
    TSongDatabase* SongDatabase() const { return FSongDatabase; }
    void SetSongDatabase(TSongDatabase* value) { FSongDatabase = value; }
    // For observers of the control; nothing here adds to it or sends to it.
    TInterfaceList& Clients() { return FClients; }
    TEventList& EventList() const { return *FEventList; }
    // What one run of a script may spend; by default 250 ms at most.
    const TScriptLimits& ScriptLimits() const;
    void SetScriptLimits(const TScriptLimits& limits);
    // How long one check of the event list may run events (the list's
    // CheckMilliseconds): the time of a script's run unless set, and again
    // once set to none.
    int CheckMilliseconds() const;
    void SetCheckMilliseconds(std::optional<int> milliseconds);

    void PlaybackControlChanged(TPlaybackControl* sender) override;
    void ItemRemoving(TPlaybackControl* sender, const std::shared_ptr<IPlaylistItem>& item) override;

    // A new element "EventList" of document.
    QDomElement GetXMLNode(QDomDocument& document) override;
    // Takes a node named exactly "EventList"; ignores every other.
    void LoadXMLNode(const QDomElement& node) override;

    void EventListChanged(TEventList* sender) override;
    // Runs the event's script when a controller is set; a script of one line
    // is a list of statements, any other a whole program. Each procedure
    // acts at its call, but the playlist's observers, its start times and
    // the automation that follows its changes see the run's changes once,
    // when it has ended, however it ended. Never raises.
    void ExecuteEvent(TEventList* sender, TEventListItem* item) override;

    // The script component's compile handler: binds the procedures below.
    void RegisterProcedures(TPascalScript& sender);

    // The procedures of the scripts; they need the controller.
    void AutomationOn();
    void AutomationOff();
    void AutomationPlay();
    void AutomationStop();
    void AutomationNext();
    // A file item with its information read, put at the top of the playlist.
    void InsertFile(const QString& fileName);
    void PlayFile(const QString& fileName);
    // Replaces the playlist by the songs of the planned playlist that went on
    // air within the last hour; nothing without a song database. A failure
    // of the database is logged and leaves the playlist as it was; a song
    // without a usable file is left out and logged.
    void DatabaseLoadCurrentPlaylist();

private:
    // The message, with the running event's description in front.
    void LogEventError(const QString& message) const;
    // Runs a procedure of the scripts and charges the running script for
    // it: the call, and each entry it made the controller's playlist touch.
    void RunCharged(const std::function<void()>& procedure);

    TInterfaceList FClients;
    std::unique_ptr<TEventList> FEventList;
    std::unique_ptr<TPascalScript> FScript;
    QPointer<TPlaybackControl> FPlaybackControl;
    QPointer<TSongDatabase> FSongDatabase;
    TUnixClock FUnixClock;
    std::optional<int> FCheckMilliseconds;
    std::optional<QString> FRunningEvent;
};
