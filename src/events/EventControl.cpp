/*
 * Runs the event list's due scripts against a playback controller. The constructor makes an event
 * list that stays inactive until a controller with automation is set, and a script engine whose
 * compile handler binds the procedures of this class. ExecuteEvent turns a one-line script into a
 * program, compiles it and runs it inside one playlist update, and logs any failure under the
 * event's description. Each procedure a script calls goes through RunCharged, which charges the
 * run for the call and for the playlist entries it touched. DatabaseLoadCurrentPlaylist reads the
 * whole song list before it changes the playlist.
 */
#include "events/EventControl.h"

#include "events/CurrentPlaylist.h"
#include "model/FilePlaylistItem.h"
#include "model/Playlist.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/pascalscript/PascalScript.h"
#include "platform/text/TextUtils.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QStringList>

namespace {

// What the procedures charge a running script, in the units of its cost
// (about the work of a character each): a call (a file's head read, an
// engine run), and each entry of the playlist that a call stores, moves,
// looks at or recalculates.
constexpr std::int64_t CallCost = 4096;
constexpr std::int64_t EntryCost = 32;

constexpr QChar ByteOrderMark(0xFEFF);

// The interpreter counts the lines of the wrapped text, "begin" first; the
// operator wrote only the middle one. An error the wrap's own lines show
// (a call left open runs into "end.") is placed at the end of that line.
TScriptError InEventLine(TScriptError error, const QString& line)
{
    if (error.Line == 0) return error;
    if (error.Line == 1) {
        error.Column = 1;
    } else if (error.Line > 2) {
        error.Column = static_cast<int>(line.toUcs4().size()) + 1;
    }
    error.Line = 1;
    return error;
}

}  // namespace

// An empty unixClock falls back to the system's current Unix seconds.
TEventControl::TEventControl(QObject* owner, const TTimerFactory& timers, const IClock& clock, TUnixClock unixClock)
    : QObject(owner),
      FEventList(std::make_unique<TEventList>(timers, clock)),
      FScript(std::make_unique<TPascalScript>(nullptr, clock)),
      FUnixClock(unixClock ? std::move(unixClock) : [] { return QDateTime::currentSecsSinceEpoch(); })
{
    // Until a controller is set, due events are passed over, because the list starts out inactive.
    FEventList->Active = false;
    FEventList->Clients.Add(this);
    // Binding happens at every compile, so each compiled script sees the same procedures.
    FScript->SetOnCompile([this](TPascalScript& sender) { RegisterProcedures(sender); });
}

TEventControl::~TEventControl()
{
    // Leaving the controller's clients keeps it from calling this object after it is freed.
    SetPlaybackControl(nullptr);
}

void TEventControl::SetPlaybackControl(TPlaybackControl* value)
{
    if (FPlaybackControl) FPlaybackControl->Clients().Remove(this);
    FPlaybackControl = value;
    if (!value) return;
    value->Clients().Add(this);
    FEventList->Active = value->Automation();
}

void TEventControl::PlaybackControlChanged(TPlaybackControl* sender)
{
    FEventList->Active = sender->Automation();
}

void TEventControl::ItemRemoving(TPlaybackControl*, const std::shared_ptr<IPlaylistItem>&) {}

QDomElement TEventControl::GetXMLNode(QDomDocument& document)
{
    return FEventList->SaveToXML(document);
}

void TEventControl::LoadXMLNode(const QDomElement& node)
{
    if (node.tagName() == QLatin1String("EventList")) FEventList->LoadFromXML(node);
}

void TEventControl::EventListChanged(TEventList*) {}

const TScriptLimits& TEventControl::ScriptLimits() const
{
    return FScript->Limits();
}

void TEventControl::SetScriptLimits(const TScriptLimits& limits)
{
    FScript->SetLimits(limits);
    // Calls the setter again with the stored setting, so that an unset CheckMilliseconds picks up
    // the new MaxMilliseconds, while an explicit value stays as it was.
    SetCheckMilliseconds(FCheckMilliseconds);
}

int TEventControl::CheckMilliseconds() const
{
    return FEventList->CheckMilliseconds;
}

void TEventControl::SetCheckMilliseconds(std::optional<int> milliseconds)
{
    FCheckMilliseconds = milliseconds;
    // With no value set and a MaxMilliseconds of 250, a check of the list may run events for 250
    // ms.
    FEventList->CheckMilliseconds = milliseconds.value_or(FScript->Limits().MaxMilliseconds);
}

void TEventControl::ExecuteEvent(TEventList*, TEventListItem* item)
{
    if (!FPlaybackControl || !item) return;
    // On every exit the guard restores the description that was in place before this run, so a
    // nested run logs under its own event and the outer one's name comes back afterwards.
    const auto leave = qScopeGuard([this, outer = FRunningEvent] { FRunningEvent = outer; });
    FRunningEvent = item->Description;
    // The compiled form of a long script is large and takes time to free:
    // it goes with the run it was made for, not with the next event's.
    const auto drop = qScopeGuard([this] { FScript->SetScript({}); });
    try {
        const QStringList lines = item->Script;
        const bool wrapped = lines.size() == 1;
        // A mark an editor put in front of the text is not one of its
        // statements; the interpreter skips it only at the very start.
        QString line = lines.value(0);
        if (wrapped && line.startsWith(ByteOrderMark)) line.remove(0, 1);
        // A one-line script becomes begin / line / end., so a single statement such as
        // AutomationNext; compiles as a whole program.
        FScript->SetScript(wrapped ? QStringList{QStringLiteral("begin"), line, QStringLiteral("end.")} : lines);
        const auto logScriptError = [&] {
            const TScriptError& error = FScript->LastError();
            LogEventError((wrapped ? InEventLine(error, line) : error).Text());
        };
        // A script that fails to compile never opens a playlist update.
        if (!FScript->Compile()) {
            logScriptError();
            return;
        }
        // The update opens only after a successful compile. Observers see the run's playlist
        // changes once, at End.
        TPlaylistUpdate batch(FPlaybackControl->Playlist());
        if (!FScript->Execute()) logScriptError();
        batch.End();
    } catch (...) {
        LogEventError(CurrentErrorMessage());
    }
}

void TEventControl::RegisterProcedures(TPascalScript& sender)
{
    // Adapts a member procedure into a script method that runs through RunCharged. callWithText
    // passes the first script argument on as a QString.
    const auto call = [this](void (TEventControl::*procedure)()) {
        return [this, procedure](const TScriptArguments&) { RunCharged([&] { (this->*procedure)(); }); };
    };
    const auto callWithText = [this](void (TEventControl::*procedure)(const QString&)) {
        return [this, procedure](const TScriptArguments& arguments) {
            RunCharged([&] { (this->*procedure)(std::get<QString>(arguments.at(0))); });
        };
    };
    sender.AddMethod(QStringLiteral("procedure AutomationOn;"), call(&TEventControl::AutomationOn));
    sender.AddMethod(QStringLiteral("procedure AutomationOff;"), call(&TEventControl::AutomationOff));
    sender.AddMethod(QStringLiteral("procedure AutomationPlay;"), call(&TEventControl::AutomationPlay));
    sender.AddMethod(QStringLiteral("procedure AutomationStop;"), call(&TEventControl::AutomationStop));
    sender.AddMethod(QStringLiteral("procedure AutomationNext;"), call(&TEventControl::AutomationNext));
    sender.AddMethod(QStringLiteral("procedure InsertFile(iFilename: string);"),
                     callWithText(&TEventControl::InsertFile));
    sender.AddMethod(QStringLiteral("procedure PlayFile(iFilename: string);"), callWithText(&TEventControl::PlayFile));
    sender.AddMethod(QStringLiteral("procedure DatabaseLoadCurrentPlaylist;"),
                     call(&TEventControl::DatabaseLoadCurrentPlaylist));
}

void TEventControl::AutomationOn()
{
    if (FPlaybackControl) FPlaybackControl->SetAutomation(true);
}

void TEventControl::AutomationOff()
{
    if (FPlaybackControl) FPlaybackControl->SetAutomation(false);
}

void TEventControl::AutomationPlay()
{
    if (FPlaybackControl) FPlaybackControl->AutomationPlay();
}

void TEventControl::AutomationStop()
{
    if (FPlaybackControl) FPlaybackControl->AutomationStop();
}

void TEventControl::AutomationNext()
{
    if (FPlaybackControl) FPlaybackControl->AutomationNext();
}

void TEventControl::InsertFile(const QString& fileName)
{
    if (!FPlaybackControl) return;
    FPlaybackControl->Playlist().Insert(0, CreateFileItem(fileName, true));
}

void TEventControl::PlayFile(const QString& fileName)
{
    InsertFile(fileName);
    // Without a controller, both calls do nothing.
    AutomationNext();
}

void TEventControl::DatabaseLoadCurrentPlaylist()
{
    if (!FSongDatabase || !FPlaybackControl) return;
    std::optional<std::vector<std::shared_ptr<IPlaylistItem>>> songs;
    try {
        // The whole read completes before the playlist is touched, so a failure that raises here
        // returns with the playlist as it was.
        songs = ReadCurrentPlaylist(*FSongDatabase, FUnixClock(),
                                    [this](const QString& message) { LogEventError(message); });
    } catch (...) {
        LogEventError(Format(_("The current playlist was not loaded: %s"), {CurrentErrorMessage()}));
        return;
    }
    if (!songs) return;
    // Each song was a record read.
    FScript->Charge(std::int64_t(songs->size()) * CallCost);
    TPlaylist& playlist = FPlaybackControl->Playlist();
    // Clearing and refilling inside one update lets observers see only the new list.
    TPlaylistUpdate update(playlist);
    playlist.Clear();
    for (const std::shared_ptr<IPlaylistItem>& song : *songs) playlist.Add(song);
    update.End();
}

void TEventControl::RunCharged(const std::function<void()>& procedure)
{
    // The charge is taken from the growth of the playlist's entry-work count. A procedure that
    // adds 5 units of it costs 4096 + 32 × 5 = 4256.
    const TPlaylist* playlist = FPlaybackControl ? &FPlaybackControl->Playlist() : nullptr;
    const std::int64_t before = playlist ? playlist->EntryWork() : 0;
    procedure();
    const std::int64_t entries = playlist ? playlist->EntryWork() - before : 0;
    FScript->Charge(CallCost + EntryCost * entries);
}

void TEventControl::LogEventError(const QString& message) const
{
    // Outside a run, the message is logged without a prefix.
    LogError(FRunningEvent ? Format(_("Event \"%s\": %s"), {*FRunningEvent, message}) : message);
}
