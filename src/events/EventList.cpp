#include "events/EventList.h"

#include "model/XmlBounds.h"
#include "platform/core/Errors.h"
#include "platform/pascalscript/PascalBudget.h"

#include <QScopeGuard>
#include <QVarLengthArray>

#include <algorithm>

namespace {

constexpr int CheckInterval = 100;  // milliseconds
// A check that finds the clock further back than this takes it as set back
// (the end of summer time, or the operator), not as jitter.
constexpr double ClockSetBack = 1.0 / (24 * 60);
constexpr std::int64_t TicksPerMillisecond = 10'000;

bool EarlierNextTime(const std::unique_ptr<TEventListItem>& a, const std::unique_ptr<TEventListItem>& b)
{
    return a->NextTime < b->NextTime;
}

// Calls `call` on every event-list client that was in `clients` when the
// walk began and is still in it at its turn, until `call` returns false: a
// client that leaves or joins during the walk makes no other client miss
// its call.
template <typename Call>
void WalkClients(const TInterfaceList& clients, Call call)
{
    QVarLengthArray<IInterface*, 8> walk;
    for (int i = 0; i < clients.Count(); ++i)
        walk.append(clients.Get(i));
    for (IInterface* entry : walk) {
        if (clients.IndexOf(entry) < 0)
            continue;
        if (auto* client = Supports<IEventListClient>(entry); client && !call(*client))
            return;
    }
}

}  // namespace

// Earlier next time first; among equal next times, the event that was
// earlier in the list before.
bool TEventList::EarlierKey(const TKeyedEvent& a, const TKeyedEvent& b)
{
    return a.NextTime < b.NextTime || (a.NextTime == b.NextTime && a.Sequence < b.Sequence);
}

TEventList::TEventList(const TTimerFactory& timers, const IClock& clock)
    : CheckMilliseconds(TScriptLimits().MaxMilliseconds), FClock(clock), FTimer(timers())
{
    FTimer->SetInterval(CheckInterval);
    FTimer->SetOnTimer([this] { RunLogged([this] { TimerTimer(); }); });
    FTimer->SetEnabled(true);
}

TEventList::~TEventList() = default;

void TEventList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EBrondalo(QStringLiteral("List index out of bounds (%1)").arg(index));
}

TEventListItem* TEventList::GetItem(int index) const
{
    CheckIndex(index);
    PlaceMoved();
    return FItems[std::size_t(index)].get();
}

void TEventList::SetItem(int index, std::unique_ptr<TEventListItem> item)
{
    CheckIndex(index);
    PlaceMoved();
    std::unique_ptr<TEventListItem>& entry = FItems[std::size_t(index)];
    Releasing(entry.get());
    item->Owner = this;
    entry = std::move(item);
    FSorted = false;
}

void TEventList::Add(std::unique_ptr<TEventListItem> item)
{
    item->Owner = this;
    TEventListItem* added = item.get();
    FItems.push_back(std::move(item));
    Place(added);
    NotifyChanged();
}

void TEventList::Delete(int index)
{
    CheckIndex(index);
    PlaceMoved();
    Releasing(FItems[std::size_t(index)].get());
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TEventList::Clear()
{
    FRunning = nullptr;
    DropDueEvents();
    FItems.clear();
    Changed();
}

void TEventList::Changed()
{
    Sort();
    NotifyChanged();
}

void TEventList::ItemChanged(TEventListItem* item)
{
    Place(item);
    NotifyChanged();
}

void TEventList::Sort() const
{
    FKeyed.clear();
    for (auto& item : FItems)
        FKeyed.push_back(Keyed(item, FKeyed.size()));
    std::sort(FKeyed.begin(), FKeyed.end(), EarlierKey);
    for (std::size_t i = 0; i < FKeyed.size(); ++i)
        FItems[i] = std::move(FKeyed[i].Item);
    FSorted = true;
    FMoved.clear();
}

void TEventList::PlaceMoved() const
{
    if (FMoved.empty())
        return;
    if (!FSorted) {
        Sort();
        return;
    }
    if (FMoved.size() == 1) {
        PlaceOne(FMoved.front());
        FMoved.clear();
        return;
    }
    // The moved events are taken out, in their order among themselves, and
    // merged with the others.
    FKeyed.clear();
    FKeyedMoved.clear();
    std::size_t sequence = 0;
    for (auto& item : FItems)
        (item->FAwaitingPlace ? FKeyedMoved : FKeyed).push_back(Keyed(item, sequence++));
    FMoved.clear();
    std::sort(FKeyedMoved.begin(), FKeyedMoved.end(), EarlierKey);
    auto rest = FKeyed.begin();
    auto moved = FKeyedMoved.begin();
    for (auto& item : FItems) {
        const bool fromRest = moved == FKeyedMoved.end() || (rest != FKeyed.end() && !EarlierKey(*moved, *rest));
        item = std::move((fromRest ? rest++ : moved++)->Item);
    }
}

TEventList::TKeyedEvent TEventList::Keyed(std::unique_ptr<TEventListItem>& item, std::size_t sequence)
{
    item->FAwaitingPlace = false;
    return {item->NextTime, sequence, std::move(item)};
}

void TEventList::PlaceOne(const TEventListItem* item) const
{
    const auto found = std::find_if(FItems.begin(), FItems.end(), [item](const auto& entry) { return entry.get() == item; });
    if (found == FItems.end())
        return;
    std::unique_ptr<TEventListItem> moved = std::move(*found);
    moved->FAwaitingPlace = false;
    FItems.erase(found);
    const auto place = std::upper_bound(FItems.begin(), FItems.end(), moved, EarlierNextTime);
    FItems.insert(place, std::move(moved));
}

void TEventList::Place(TEventListItem* item)
{
    AwaitPlace(item);
    PlaceMoved();
}

void TEventList::AwaitPlace(TEventListItem* item)
{
    item->FAwaitingPlace = true;
    FMoved.push_back(item);
}

void TEventList::NotifyChanged()
{
    WalkClients(Clients, [this](IEventListClient& client) {
        client.EventListChanged(this);
        return true;
    });
}

void TEventList::Releasing(const TEventListItem* item)
{
    if (item == FRunning)
        FRunning = nullptr;
    std::replace_if(FDue.begin(), FDue.end(), [item](const TEventListItem* due) { return due == item; }, nullptr);
}

void TEventList::RecalculateFromNow()
{
    for (const auto& item : FItems)
        item->CalcNextTimeFromNow();
    Changed();
}

void TEventList::TimerTimer()
{
    // A client in a modal loop lets the timer tick inside the check.
    if (FChecking)
        return;
    FChecking = true;
    // Events that ran before an error left the check take their places
    // when the list is next read.
    const auto done = qScopeGuard([this] {
        FChecking = false;
        FRunning = nullptr;
    });
    const std::int64_t deadline = FClock.MonotonicTicks() + std::int64_t(CheckMilliseconds) * TicksPerMillisecond;

    // Next times are wall-clock moments: when the clock went back, the
    // span it repeats holds occurrences again, from the second it shows on,
    // for the events still waiting for their turn too.
    const double now = FClock.Now();
    if (FLastCheck && now < *FLastCheck - ClockSetBack) {
        DropDueEvents();
        RecalculateFromNow();
    }
    FLastCheck = now;

    // What earlier checks found due and had no time for goes first. Then
    // one now for all the events due: each gets a next time after it, so
    // each runs once; a second round runs what the clients made due during
    // the first.
    while (FNextDue < FDue.size() || TakeDueEvents(now)) {
        RunDueEvent(FDue[FNextDue++]);
        if (FClock.MonotonicTicks() >= deadline)
            return;
    }
}

bool TEventList::TakeDueEvents(double now)
{
    PlaceMoved();
    if (!FSorted)
        Sort();
    const auto end = std::upper_bound(FItems.begin(), FItems.end(), now,
                                      [](double moment, const auto& item) { return moment < item->NextTime; });
    DropDueEvents();
    FDueMoment = now;
    for (auto entry = FItems.begin(); entry != end; ++entry)
        if ((*entry)->NextTime != -1)
            FDue.push_back(entry->get());
    return !FDue.empty();
}

void TEventList::DropDueEvents()
{
    FDue.clear();
    FNextDue = 0;
}

void TEventList::RunDueEvent(TEventListItem* item)
{
    if (!item || item->NextTime == -1 || item->NextTime > FDueMoment)
        return;
    FRunning = item;
    if (Active)
        WalkClients(Clients, [this, item](IEventListClient& client) {
            RunLogged([&] { client.ExecuteEvent(this, item); });
            // A client that removed the event has freed it.
            return FRunning != nullptr;
        });
    if (!FRunning)
        return;
    FRunning = nullptr;
    item->CalcNextTimeAfter(FDueMoment);
    AwaitPlace(item);
    NotifyChanged();
}

QDomElement TEventList::SaveToXML(QDomDocument& document) const
{
    PlaceMoved();
    QDomElement element = document.createElement(QStringLiteral("EventList"));
    for (const auto& item : FItems)
        element.appendChild(item->SaveToXML(document));
    return element;
}

void TEventList::LoadFromXML(const QDomElement& node)
{
    CheckXmlBounds(node);
    // Without an owner each event's own Changed computes only its next
    // time; the list sorts once at the end.
    std::vector<std::unique_ptr<TEventListItem>> items;
    const QString name = QStringLiteral("Event");
    for (QDomElement child = node.firstChildElement(name); !child.isNull(); child = child.nextSiblingElement(name)) {
        auto item = std::make_unique<TEventListItem>(FClock);
        item->LoadFromXML(child);
        items.push_back(std::move(item));
    }
    Clear();
    for (const auto& item : items)
        item->Owner = this;
    FItems = std::move(items);
    Changed();
}
