#pragma once

#include "input/MidiInterface.h"
#include "platform/core/MessageTarget.h"
#include "platform/midi/MidiDriver.h"
#include "platform/midi/MidiInput.h"

#include <memory>

// A MIDI input over a MIDI driver: the system's sequencer in the program, a
// fake in the tests. The driver's thread stores each message and posts a
// notification; OnMessage runs on the main thread.
class TAlsaMidiInterface final : public TAbstractMidiInterface {
    Q_OBJECT
public:
    // Opens and starts device deviceIndex of the driver. Raises EBrondalo
    // "Invalid device ID" for an index outside the device list, and the
    // driver's text when the device cannot be opened.
    TAlsaMidiInterface(QObject* owner, int deviceIndex, IMidiDriver& driver);
    // Stops and closes the device before anything else goes, so nothing
    // arrives afterwards; waiting messages are discarded.
    ~TAlsaMidiInterface() override;

    int MessageCount() override;
    // Raises EBrondalo when no message is waiting.
    MidiEventCode GetMessage() override;

private:
    void MidiInputHandler();

    std::unique_ptr<TMessageTarget> FTarget;
    std::unique_ptr<TMidiInput> FInput;
};

// The class of MIDI inputs over one driver.
class TAlsaMidiInterfaceDescriptor final : public TMidiInterfaceDescriptor {
public:
    explicit TAlsaMidiInterfaceDescriptor(IMidiDriver& driver) : FDriver(driver) {}

    int GetDeviceCount() const override;
    // Raises EBrondalo "WindowsMidiInterface: Error 2" (a bad device number)
    // for an index outside the device list.
    QString GetDeviceName(int index) const override;
    TAbstractMidiInterface* Create(QObject* owner, int deviceIndex) const override;

private:
    IMidiDriver& FDriver;
};

// The class over the system's sequencer.
TMidiInterfaceClass AlsaMidiInterfaceClass();

// Start-up: makes the sequencer's class the one MidiInterfaceClass names.
// No device is touched before an input is created or the list is asked for.
void StartAlsaMidiInterface();
