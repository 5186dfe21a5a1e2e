#pragma once

#include "platform/midi/MidiDriver.h"
#include "platform/midi/MidiMessageAssembler.h"
#include "platform/midi/MidiMessageQueue.h"

#include <functional>
#include <memory>

// The buffering input of one MIDI device. The driver's thread cuts the
// device's bytes into messages, stores them and reports each stored message
// through OnStored; everything else runs on the main thread. Open and
// started from construction to destruction.
class TMidiInput final : private IMidiByteSink {
public:
    static constexpr std::size_t Capacity = TMidiMessageQueue::Capacity;

    // Opens device index of the driver. OnStored runs on the driver's thread
    // and must do no more than post a notification. Raises EBrondalo
    // "Invalid device ID" for an index outside the driver's device list, and
    // the driver's text when the device cannot be opened.
    TMidiInput(IMidiDriver& driver, int index, std::function<void()> onStored);
    // Closes the device first, so that nothing is stored or reported once
    // the destructor runs on.
    ~TMidiInput();

    TMidiInput(const TMidiInput&) = delete;
    TMidiInput& operator=(const TMidiInput&) = delete;

    int MessageCount() const;
    // Removes the oldest waiting message; false when none is waiting.
    bool TakeMessage(TMidiShortMessage& message);

private:
    void ReceiveMidiBytes(const std::uint8_t* bytes, std::size_t count) override;
    void Store(TMidiShortMessage message);

    std::function<void()> FOnStored;
    TMidiMessageQueue FQueue;
    TMidiMessageAssembler FAssembler;  // the driver's thread only
    // Last, so that it is opened after and closed before everything it feeds.
    std::unique_ptr<IMidiDriverConnection> FConnection;
};
