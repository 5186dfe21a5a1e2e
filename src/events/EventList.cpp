#include "events/EventList.h"

#include "platform/core/Errors.h"

#include <QScopeGuard>
#include <QVarLengthArray>

#include <algorithm>

namespace {

constexpr int CheckInterval = 100;  // milliseconds
// A check that finds the clock further back than this takes it as set back
// (the end of summer time, or the operator), not as jitter.
constexpr double ClockSetBack = 1.0 / (24 * 60);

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

TEventList::TEventList(const TTimerFactory& timers, const IClock& clock) : FClock(clock), FTimer(timers())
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
    return FItems[std::size_t(index)].get();
}

void TEventList::SetItem(int index, std::unique_ptr<TEventListItem> item)
{
    CheckIndex(index);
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
    Releasing(FItems[std::size_t(index)].get());
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TEventList::Clear()
{
    FRunning = nullptr;
    FItems.clear();
    FSorted = true;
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

void TEventList::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(), EarlierNextTime);
    FSorted = true;
}

void TEventList::Place(TEventListItem* item)
{
    const auto found = std::find_if(FItems.begin(), FItems.end(), [item](const auto& entry) { return entry.get() == item; });
    if (!FSorted || found == FItems.end()) {
        Sort();
        return;
    }
    std::unique_ptr<TEventListItem> moved = std::move(*found);
    FItems.erase(found);
    const auto place = std::upper_bound(FItems.begin(), FItems.end(), moved, EarlierNextTime);
    FItems.insert(place, std::move(moved));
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
    const auto done = qScopeGuard([this] {
        FChecking = false;
        FRunning = nullptr;
    });

    // Next times are wall-clock moments: when the clock went back, the
    // span it repeats holds occurrences again, from the second it shows on.
    const double now = FClock.Now();
    if (FLastCheck && now < *FLastCheck - ClockSetBack)
        RecalculateFromNow();
    FLastCheck = now;

    // One now for the whole pass: every event that gets a next time here
    // gets one after it, so each due event runs once.
    for (;;) {
        const auto due = std::find_if(FItems.begin(), FItems.end(), [](const auto& item) { return item->NextTime != -1; });
        if (due == FItems.end() || (*due)->NextTime > now)
            return;
        RunDueEvent(due->get());
    }
}

void TEventList::RunDueEvent(TEventListItem* item)
{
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
    item->CalcNextTime();
    Place(item);
    NotifyChanged();
}

QDomElement TEventList::SaveToXML(QDomDocument& document) const
{
    QDomElement element = document.createElement(QStringLiteral("EventList"));
    for (const auto& item : FItems)
        element.appendChild(item->SaveToXML(document));
    return element;
}

void TEventList::LoadFromXML(const QDomElement& node)
{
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
