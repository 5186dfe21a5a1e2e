#pragma once

#include "events/EventListItem.h"
#include "platform/core/Interface.h"
#include "platform/core/Timer.h"

#include <QDomDocument>
#include <QDomElement>

#include <memory>
#include <optional>
#include <vector>

class TEventList;

// An observer of an event list; ExecuteEvent runs a due event.
class IEventListClient : public virtual IInterface {
public:
    virtual void EventListChanged(TEventList* sender) = 0;
    virtual void ExecuteEvent(TEventList* sender, TEventListItem* item) = 0;
};

// The scheduled events, owned and kept in ascending order of their next
// time (events without one first), with a 100 ms timer that hands every due
// event to the clients.
class TEventList final : public IEventListItemOwner {
public:
    explicit TEventList(const TTimerFactory& timers = QtTimerFactory(), const IClock& clock = SystemClock());
    // Frees the events without telling the clients, which go with the same
    // owner.
    ~TEventList() override;
    TEventList(const TEventList&) = delete;
    TEventList& operator=(const TEventList&) = delete;

    // Not owned; clients add and remove themselves, also while they are
    // called: a walk calls every client that was in the list when it began
    // and is still in it at its turn.
    TInterfaceList Clients;
    // While false, due events are passed over without running.
    bool Active = true;

    const IClock& Clock() const { return FClock; }

    int Count() const { return static_cast<int>(FItems.size()); }
    // Both raise "List index out of bounds (%d)" outside the list. SetItem
    // frees the event it replaces and makes this list the new one's owner;
    // the order is restored by the next Changed.
    TEventListItem* GetItem(int index) const;
    void SetItem(int index, std::unique_ptr<TEventListItem> item);
    // Takes the event, makes this list its owner, then Changed.
    void Add(std::unique_ptr<TEventListItem> item);
    // Frees the event at index, then Changed.
    void Delete(int index);
    // Frees every event, then Changed.
    void Clear();
    // Sorts by next time and tells every client.
    void Changed();

    // Runs the due events: each goes to every client, then gets its next
    // time from now. A client's error is logged and the others still run.
    void TimerTimer();

    // A new element "EventList" with one "Event" child per event, made in
    // document and not yet placed in it.
    QDomElement SaveToXML(QDomDocument& document) const;
    // Replaces the events by the "Event" children of node. A rejected
    // pattern raises the byte set's error and leaves the list as it was.
    void LoadFromXML(const QDomElement& node);

    void ItemChanged(TEventListItem* item) override;

private:
    void CheckIndex(int index) const;
    void Sort();
    // Moves item to its place among the others, which are in order.
    void Place(TEventListItem* item);
    void NotifyChanged();
    // Every event's next time from the second the clock shows, as after the
    // clock was set back.
    void RecalculateFromNow();
    // Forgets the running event when it is freed during its run.
    void Releasing(const TEventListItem* item);
    void RunDueEvent(TEventListItem* item);

    std::vector<std::unique_ptr<TEventListItem>> FItems;
    const IClock& FClock;
    std::unique_ptr<ITimer> FTimer;
    bool FSorted = true;
    bool FChecking = false;
    TEventListItem* FRunning = nullptr;
    std::optional<double> FLastCheck;
};
