#pragma once

#include "events/ByteSet.h"
#include "platform/core/Interface.h"
#include "platform/core/Timer.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>

class TEventListItem;

// The list that holds an event, told when the event changed.
class IEventListItemOwner : public virtual IInterface {
public:
    virtual void ItemChanged(TEventListItem* item) = 0;
};

// One scheduled event: a description, a script and six time patterns, with
// the next local moment at which all patterns match.
class TEventListItem {
public:
    explicit TEventListItem(const IClock& clock = SystemClock());
    TEventListItem(const TEventListItem&) = delete;
    TEventListItem& operator=(const TEventListItem&) = delete;

    IEventListItemOwner* Owner = nullptr;  // not owned; may be null
    TByteSet Month{1, 12};
    TByteSet Day{1, 31};
    TByteSet Weekday{1, 7};  // Monday = 1
    TByteSet Hour{0, 23};
    TByteSet Minute{0, 59};
    TByteSet Second{0, 59};
    QString Description;
    QStringList Script;
    // Days since 1899-12-30 in local time; -1 when the event has none.
    double NextTime = -1;
    // Set by the event's users; not stored.
    bool Valid = false;

    // Valid and no pattern empty.
    bool IsValid() const;
    // The first whole second after now at which every pattern matches, or
    // -1; does not tell the owner.
    void CalcNextTime();
    // The same after moment, with its fraction of a second.
    void CalcNextTimeAfter(double moment);
    // The same with now's own second as the first candidate: after the clock
    // went back, the second it shows is one that comes again.
    void CalcNextTimeFromNow();
    // CalcNextTime, then the owner's ItemChanged. Call after changing a field.
    void Changed();
    // A new element "Event", made in document and not yet placed in it.
    QDomElement SaveToXML(QDomDocument& document) const;
    // Reads the children of an "Event" element, then Changed. A rejected
    // pattern raises the byte set's error and leaves the event as it was.
    void LoadFromXML(const QDomElement& element);

private:
    friend class TEventList;

    const IClock& FClock;
    // Set by the event list while the event waits for its place in it.
    bool FAwaitingPlace = false;
};
