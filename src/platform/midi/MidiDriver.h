#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Receives the MIDI bytes of one opened device, on the driver's thread.
class IMidiByteSink {
public:
    virtual void ReceiveMidiBytes(const std::uint8_t* bytes, std::size_t count) = 0;

protected:
    ~IMidiByteSink() = default;
};

// One opened device. Destroying it closes the device; once the destructor
// has returned, its sink is never called again.
class IMidiDriverConnection {
public:
    virtual ~IMidiDriverConnection() = default;
};

// The machine's MIDI input devices: the sequencer in the program, a fake
// on a thread of its own in the tests. Everything but the sink runs on the
// main thread.
class IMidiDriver {
public:
    virtual ~IMidiDriver() = default;

    // The devices in a stable order, listed once per driver.
    virtual int DeviceCount() = 0;
    // The UTF-8 name of a device below DeviceCount().
    virtual std::string DeviceName(int index) = 0;
    // Opens a device below DeviceCount() and delivers its bytes to sink from
    // then on. Raises EBrondalo with the system's text when it cannot.
    virtual std::unique_ptr<IMidiDriverConnection> Open(int index, IMidiByteSink& sink) = 0;
};
