#pragma once

#include "events/EventListItem.h"
#include "platform/core/Interface.h"
#include "platform/core/Timer.h"

#include <QDomDocument>
#include <QDomElement>

#include <cstddef>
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
    // How long one check may run events, in milliseconds of the clock's
    // monotonic count; by default as long as a script's run may take. Once
    // it has passed, the check starts no further event: the events due that
    // it had no time for run at the next ticks, before any other, in their
    // order. A check runs one event at least.
    int CheckMilliseconds;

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

    // Runs the due events, earliest first, within the check's ceiling: each
    // goes to every client, then gets its next time from the moment of the
    // check that found it due, the one it would have had had that check run
    // it, and the clients are told. A client's error is logged and the
    // others still run. The events that ran take their places together,
    // when the events due are next looked for or when the list is next read,
    // so that a burst of due events costs time in proportion to its size.
    void TimerTimer();

    // A new element "EventList" with one "Event" child per event, made in
    // document and not yet placed in it.
    QDomElement SaveToXML(QDomDocument& document) const;
    // Replaces the events by the "Event" children of node. A rejected
    // pattern raises the byte set's error and leaves the list as it was; so
    // does a tree beyond the XML bounds (model/XmlBounds.h).
    void LoadFromXML(const QDomElement& node);

    void ItemChanged(TEventListItem* item) override;

private:
    // An event with its next time beside it: ordering a whole list of these
    // reads each event once, where comparing events reads two at every step
    // (the events of a burst lie all over memory). Sequence keeps the order
    // of equal next times.
    struct TKeyedEvent {
        double NextTime;
        std::size_t Sequence;
        std::unique_ptr<TEventListItem> Item;
    };
    static bool EarlierKey(const TKeyedEvent& a, const TKeyedEvent& b);
    // Takes item out of its entry, keyed; sequence is its place in the list.
    static TKeyedEvent Keyed(std::unique_ptr<TEventListItem>& item, std::size_t sequence);

    void CheckIndex(int index) const;
    void Sort() const;
    // Puts the events of FMoved in their places, by one merge with the
    // others, which are in order.
    void PlaceMoved() const;
    // The same for one event: an erase and an insert, cheaper than a merge.
    void PlaceOne(const TEventListItem* item) const;
    // Moves item to its place among the others.
    void Place(TEventListItem* item);
    // Marks item as waiting for its place.
    void AwaitPlace(TEventListItem* item);
    void NotifyChanged();
    // Every event's next time from the second the clock shows, as after the
    // clock was set back.
    void RecalculateFromNow();
    // Forgets an event of the check in progress when it is freed.
    void Releasing(const TEventListItem* item);
    // Takes the events due at now, earliest first; false when there are none.
    bool TakeDueEvents(double now);
    // Forgets the events found due, those still waiting for their turn too.
    void DropDueEvents();
    // Runs an event found due unless it was freed, or given a later time by
    // its own Changed, before its turn.
    void RunDueEvent(TEventListItem* item);

    // In order but for the events in FMoved while FSorted: the order is put
    // right when the list is read, so reading is const.
    mutable std::vector<std::unique_ptr<TEventListItem>> FItems;
    mutable bool FSorted = true;
    // Events whose next time changed since they were last placed, each also
    // marked in itself, so that finding them costs no search: those that ran
    // in a check wait until its next round or the next reading of the list.
    // An entry whose event was freed is compared, never read through.
    mutable std::vector<const TEventListItem*> FMoved;
    // Room for ordering, kept from one check to the next so that a burst
    // needs no new memory.
    mutable std::vector<TKeyedEvent> FKeyed;
    mutable std::vector<TKeyedEvent> FKeyedMoved;
    const IClock& FClock;
    std::unique_ptr<ITimer> FTimer;
    bool FChecking = false;
    // The events due at the check that found them, at FDueMoment, in their
    // order, an entry set to null when its event is freed: those before
    // FNextDue have had their turn, the others wait for it, in a later check
    // when this one ran out of time.
    std::vector<TEventListItem*> FDue;
    std::size_t FNextDue = 0;
    double FDueMoment = 0;
    TEventListItem* FRunning = nullptr;
    std::optional<double> FLastCheck;
};
