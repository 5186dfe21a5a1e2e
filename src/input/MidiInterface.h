#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

// A received MIDI message as one value, one byte per field, highest first:
// device index, status, data 1, data 2. A system-exclusive message is
// status F0 with both data bytes 0.
using MidiEventCode = std::uint32_t;

// Packs the fields of an event code; raises EBrondalo "Range check error"
// for a device index outside 0..255.
MidiEventCode PackMidiEventCode(int deviceIndex, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

// One open MIDI input device, owned by its owner object (or by whoever
// created it without an owner). It is open and receiving from its creation
// until it is destroyed; messages that arrive are buffered, also before
// OnMessage is assigned. Everything here runs on the main thread.
class TAbstractMidiInterface : public QObject {
    Q_OBJECT
public:
    using TMessageEvent = std::function<void(TAbstractMidiInterface* sender)>;

    // The device this object reads, 0-based in the order of the device list.
    int DeviceIndex() const { return FDeviceIndex; }

    // Called with this object as sender when new messages are waiting; the
    // handler is expected to take every waiting message. A notification that
    // comes while no handler is assigned does nothing, and its messages stay
    // waiting for the next notification.
    void SetOnMessage(TMessageEvent handler) { FOnMessage = std::move(handler); }

    virtual int MessageCount() = 0;
    // Removes the oldest waiting message and returns it with DeviceIndex in
    // the top byte. Only while MessageCount() is at least 1.
    virtual MidiEventCode GetMessage() = 0;

protected:
    TAbstractMidiInterface(QObject* owner, int deviceIndex);

    // Runs OnMessage when it is assigned and a message is waiting. The
    // handler may free this object: nothing of it is touched afterwards.
    void NotifyMessages();

private:
    int FDeviceIndex;
    TMessageEvent FOnMessage;
};

// What a class of MIDI interfaces offers before any object exists: the
// device list and the construction of an input. One immutable descriptor
// per implementation; its address is the class reference.
class TMidiInterfaceDescriptor {
public:
    virtual ~TMidiInterfaceDescriptor() = default;

    virtual int GetDeviceCount() const = 0;
    virtual QString GetDeviceName(int index) const = 0;
    // Opens and starts device deviceIndex; raises EBrondalo when it cannot.
    virtual TAbstractMidiInterface* Create(QObject* owner, int deviceIndex) const = 0;
};

using TMidiInterfaceClass = const TMidiInterfaceDescriptor*;

// The abstract class itself: every operation raises "Abstract Error".
TMidiInterfaceClass AbstractMidiInterfaceClass();

// The class through which inputs are listed and created. It is the abstract
// class until the start-up of the implementation sets it.
extern TMidiInterfaceClass MidiInterfaceClass;
