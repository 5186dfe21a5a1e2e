#pragma once

#include "platform/bass/BassBackend.h"
#include "platform/bass/DeviceMixer.h"

#include <atomic>
#include <memory>
#include <thread>

// Plays a device's mix on the backend from a thread of its own. The output
// is opened when the device gets something to play and closed, once all
// that was written has been heard, when it has nothing left; so a device
// holds its sound card only while it plays. Without an output (the card
// is taken, or it was lost) the thread keeps the device's time by the
// steady clock, so that positions and syncs go on.
class TOutputThread {
public:
    TOutputThread(IBassBackend& backend, TBassDeviceEntry device, std::shared_ptr<TDeviceMixer> mixer);
    ~TOutputThread();
    TOutputThread(const TOutputThread&) = delete;
    TOutputThread& operator=(const TOutputThread&) = delete;

private:
    void Run();

    IBassBackend& FBackend;
    const TBassDeviceEntry FDevice;
    const std::shared_ptr<TDeviceMixer> FMixer;
    std::atomic<bool> FQuit{false};
    std::thread FThread;
};
