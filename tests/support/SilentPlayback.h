#pragma once

#include "platform/bass/Bass.h"
#include "support/FakeBassBackend.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Device 0 of a fresh engine, initialised and current, under a manual clock,
// with everything it plays captured; scripted cards may follow it.
class TSilentPlayback {
public:
    explicit TSilentPlayback(std::uint32_t rate = 44100, std::vector<TFakeBassDevice> cards = {});
    ~TSilentPlayback();
    TSilentPlayback(const TSilentPlayback&) = delete;
    TSilentPlayback& operator=(const TSilentPlayback&) = delete;

    std::uint32_t Rate() const { return FRate; }
    TFakeBassBackend& Cards() const { return *FFake.Backend; }

    // Lets device 0 play up to a total of frame frames since it started,
    // in steps for which every playing stream has its audio decoded.
    void PlayTo(std::int64_t frame);
    // The same without waiting for any decoder: a stream behind falls silent.
    void RunClockTo(std::int64_t frame);
    void Play(std::int64_t frames) { PlayTo(Frames() + frames); }
    std::int64_t Frames() const { return FFrames; }

    // Stereo frames played so far, from frame first on.
    std::vector<float> Captured(std::int64_t first = 0) const;
    // From now on nothing listens to what device 0 plays, as outside tests.
    void StopCapturing();

private:
    std::uint32_t FRate;
    TFakeBass FFake;
    std::int64_t FFrames = 0;
    std::int64_t FTicks = 0;
    mutable std::mutex FLock;
    std::vector<float> FCaptured;
};

// The frames a file decodes to at a rate, stereo interleaved.
std::vector<float> DecodeWhole(const QString& path, int rate);

// A stream on the current device of a file, or 0.
HSTREAM CreateFileStream(const QString& path, std::uint32_t flags = 0);

// Records the syncs called, with the position heard at the call and the
// calling thread; waits for them when they come from another thread.
class TSyncLog {
public:
    struct TCall {
        HSYNC Sync;
        std::uint32_t Channel;
        std::uint64_t Position;
        std::thread::id Thread;
    };

    static void Proc(HSYNC sync, std::uint32_t channel, std::uint32_t data, void* user);
    void* User() { return this; }
    HSYNC Set(HSTREAM stream, std::uint32_t type, std::uint64_t param = 0);

    std::vector<TCall> Calls() const;
    int Count(HSYNC sync) const;
    // False when count calls of sync have not come within a generous time.
    bool WaitFor(HSYNC sync, int count) const;

private:
    mutable std::mutex FLock;
    mutable std::condition_variable FCalled;
    std::vector<TCall> FCalls;
};
