#pragma once

#include "platform/bass/BassBackend.h"
#include "platform/bass/DeviceMixer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Plays a device's mix on the backend from a thread of its own, on the
// output opened when the device was initialised, which it holds until the
// engine ends, so that no other program can take the card in between. It
// idles without writing while the device has nothing to play and nothing
// left to be heard. It waits for room in the device before it mixes, so
// that each block is mixed as late as it can be, and a rewind asked for
// ends the wait: what was not heard yet is taken back and mixed again.
// Syncs are called when their frame is heard, from a wait that ends then,
// however seldom the device needs more frames.
//
// An output that fails is lost: its streams stop where they were heard,
// Play is refused, and the thread opens the device again every so often;
// the loss and the return are reported on stderr and counted by the mixer.
class TOutputThread {
public:
    TOutputThread(IBassBackend& backend, TBassDeviceEntry device, std::shared_ptr<TDeviceMixer> mixer,
                  std::unique_ptr<IBassOutput> output);
    ~TOutputThread();
    TOutputThread(const TOutputThread&) = delete;
    TOutputThread& operator=(const TOutputThread&) = delete;

private:
    void Run();
    // Plays one block; false when the output failed.
    bool PlayBlock(IBassOutput& output);
    void Rewind(IBassOutput& output);
    // When the frame of the next sync will be heard.
    std::chrono::steady_clock::time_point NextSyncTime() const;
    void WakeOutput();
    void Lose(int error);
    bool Reopen();

    IBassBackend& FBackend;
    const TBassDeviceEntry FDevice;
    const std::shared_ptr<TDeviceMixer> FMixer;
    // Replaced by the thread only; the lock keeps it for a waker.
    std::unique_ptr<IBassOutput> FOutput;
    std::mutex FOutputLock;
    std::vector<float> FBlock;
    // The device frame up to which something audible was written.
    std::int64_t FAudibleUntil = 0;
    std::atomic<bool> FQuit{false};
    std::thread FThread;
};
