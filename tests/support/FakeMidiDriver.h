#pragma once

#include "platform/midi/MidiDriver.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A MIDI driver without hardware: named devices whose bytes the test hands
// in and a thread of the driver's own hands to the open connections, as the
// sequencer's reader thread would.
class TFakeMidiDriver final : public IMidiDriver {
public:
    explicit TFakeMidiDriver(std::vector<std::string> deviceNames);
    ~TFakeMidiDriver() override;

    int DeviceCount() override;
    std::string DeviceName(int index) override;
    std::unique_ptr<IMidiDriverConnection> Open(int index, IMidiByteSink& sink) override;

    // Open of that device raises EBrondalo with text from now on.
    void FailOpen(int device, const std::string& text);
    // Queues one delivery of bytes from a device; the driver's thread passes
    // it to the device's connections in one piece.
    void Send(int device, std::vector<std::uint8_t> bytes);
    // Returns once everything sent before has been delivered.
    void WaitUntilDelivered();
    int OpenConnections();

private:
    class TConnection;
    struct TDelivery {
        int Device;
        std::vector<std::uint8_t> Bytes;
    };

    void Run();
    void Disconnect(TConnection* connection);

    std::vector<std::string> FDeviceNames;
    std::map<int, std::string> FOpenFailures;

    std::mutex FQueueMutex;
    std::condition_variable FQueueChanged;
    std::deque<TDelivery> FQueue;
    bool FDelivering = false;
    bool FStopping = false;

    // Held while a sink runs, so a closed connection is never called after.
    std::mutex FSinkMutex;
    std::map<TConnection*, std::pair<int, IMidiByteSink*>> FSinks;

    std::thread FThread;
};
