#pragma once

#include "platform/bass/BassStream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The mix of one device: sums its streams block by block and calls their
// syncs once the device has played up to them. The device's frame count
// is the time base of positions, slides and syncs.
//
// Mix and Hear belong to the one thread that drives the device; the rest
// is thread-safe. Syncs are called from Hear, outside every lock.
class TDeviceMixer {
public:
    TDeviceMixer(std::uint32_t rate, int channels);

    std::uint32_t Rate() const { return FRate; }
    int Channels() const { return FChannels; }

    void Add(std::shared_ptr<TBassStream> stream);
    // A stream that plays has its frames not heard yet taken back.
    void Remove(const TBassStream* stream);

    // The next device frame to be mixed, and the frames heard so far, as
    // the driving thread last learnt it.
    std::int64_t Written() const { return FWritten.load(); }
    std::int64_t Heard() const { return FHeard.load(); }
    // The frames heard by now: what was heard then, moved on by the time
    // passed since, up to what had been handed to the device. An output
    // that wakes seldom is still read to the period.
    std::int64_t HeardNow() const;

    // Mixes the next count frames into out (count * Channels() floats);
    // without out the streams move on as they would, summed nowhere.
    void Mix(float* out, int count);
    // The device has played heard frames: calls the syncs due by then.
    void Hear(std::int64_t heard);

    // Asks the driving thread to take back from the device what it has not
    // played yet and to mix it again as the streams are now, so that a
    // stream stopped or gone falls silent at once. The waker, set by the
    // driving thread, interrupts its wait for the device.
    void RequestRewind();
    void SetWaker(std::function<void()> waker);
    // As RequestRewind, for a change that a device holding a short buffer
    // lets be heard soon enough without it: a stream started, a volume set.
    void RequestRewindForChange();
    // For the driving thread: whether a rewind was asked for since, and
    // whether one for a change was.
    bool TakeRewindRequest() { return FRewindRequested.exchange(false); }
    bool TakeChangeRequest() { return FChangeRequested.exchange(false); }
    // For the driving thread: the device took back the frames from frame
    // on; mixing goes on from there.
    void Rewind(std::int64_t frame);

    // Waits until every playing stream has frames decoded ahead or ends.
    void PreBufferPlaying(std::int64_t frames);
    // The most frames the driving thread mixes at once, which a stream
    // about to play must have decoded so as not to fall silent in its
    // first block; 0 until the thread says.
    int BlockFrames() const { return FBlockFrames.load(); }
    void SetBlockFrames(int frames) { FBlockFrames = frames; }

    // Whether a stream plays or slides, so that the device must run.
    bool Active() const;
    // Whether syncs wait for frames mixed to be heard.
    bool SyncsPending() const { return !FDue.empty(); }
    // For the driving thread: the device frame of the next sync to be
    // heard; -1 when none waits.
    std::int64_t NextDue() const { return FDue.empty() ? -1 : FDue.front().DeviceFrame; }
    // A counter that NotifyActivity moves on, and a wait for it to move
    // past a value read before Active was asked, for at most timeout.
    std::uint64_t ActivityCount() const;
    void NotifyActivity();
    // Called by NotifyActivity, for a driving thread that rests while the
    // device is idle.
    void SetActivityListener(std::function<void()> listener);
    void WaitForActivity(std::uint64_t seen,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

    // The output failed: what was mixed but not heard is forgotten, with
    // its syncs, and the streams go back to where they were heard. Until
    // Regain, Play is refused. For the driving thread.
    void Lose();
    void Regain();
    bool OutputRunning() const { return FRunning.load(); }
    std::uint32_t Losses() const { return FLosses.load(); }
    std::uint32_t Returns() const { return FReturns.load(); }

private:
    const std::uint32_t FRate;
    const int FChannels;

    mutable std::mutex FLock;
    std::vector<std::shared_ptr<TBassStream>> FStreams;
    std::condition_variable FActivity;
    std::uint64_t FActivityCount = 0;
    std::function<void()> FWaker;
    std::function<void()> FActivityListener;
    std::atomic<bool> FRewindRequested{false};
    std::atomic<bool> FChangeRequested{false};
    std::atomic<int> FBlockFrames{0};

    std::atomic<bool> FRunning{true};
    std::atomic<std::uint32_t> FLosses{0};
    std::atomic<std::uint32_t> FReturns{0};
    std::atomic<std::int64_t> FWritten{0};
    std::atomic<std::int64_t> FHeard{0};
    // When the heard count was learnt, and what was written by then.
    mutable std::mutex FHeardLock;
    std::chrono::steady_clock::time_point FHeardAt;
    std::int64_t FHeardLimit = 0;
    // Touched by the driving thread only.
    std::vector<std::shared_ptr<TBassStream>> FSnapshot;
    std::vector<TDueSync> FDue;
    std::vector<TDecoderPool::TJob*> FRefills;
    std::vector<TDueSync> FFiring;
};
