#pragma once

#include "platform/bass/Bass.h"
#include "platform/bass/BassBackend.h"
#include "support/ManualSilentClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A scripted output device: its description, its speakers, its own rate
// and the error with which opening it fails (BASS_OK when it opens). Its
// writes fail once it has been given FailAfterFrames frames (-1: never),
// as a card that is unplugged; it is then lost until the test brings it
// back.
struct TFakeBassDevice {
    std::string Name;
    int Speakers = 2;
    int OpenError = BASS_OK;
    std::uint32_t Rate = 44100;
    std::int64_t FailAfterFrames = -1;
};

// What a scripted device has played, kept across its openings: the frames
// heard, in real time. Thread-safe.
class TFakeBassPlayback {
public:
    using TClock = std::chrono::steady_clock;

    void Opened(std::uint32_t rate, int channels)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        ++FOpenings;
        FRate = rate;
        FChannels = channels;
        FWritten = FHeardBase = HeardLocked();
        FSamples.resize(static_cast<size_t>(FWritten) * FChannels);
    }
    // Waits while the buffer has no room for count frames, until woken or
    // until the time given; false when woken or the time came.
    bool WaitForRoom(int count, std::int64_t bufferFrames, std::atomic<bool>& woken, TClock::time_point until)
    {
        std::unique_lock<std::mutex> lock(FLock);
        while (!FLost && FWritten - HeardLocked() + count > bufferFrames && !woken.load()) {
            if (TClock::now() >= until) return false;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            lock.lock();
        }
        return !woken.exchange(false);
    }
    // Blocks while the buffer has no room for count frames.
    int Write(const float* frames, int count, std::int64_t bufferFrames, std::int64_t failAfter)
    {
        std::unique_lock<std::mutex> lock(FLock);
        if (FLost || (!FFailed && failAfter >= 0 && FWrittenInAll + count > failAfter)) {
            FLost = true;
            FFailed = true;
            return BASS_ERROR_DRIVER;
        }
        while (FWritten - HeardLocked() + count > bufferFrames) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            lock.lock();
        }
        if (HeardLocked() >= FWritten) {
            // Ran dry: playing starts afresh with these frames.
            FHeardBase = FWritten;
            FStart = TClock::now();
        }
        FSamples.insert(FSamples.end(), frames, frames + static_cast<size_t>(count) * FChannels);
        FWritten += count;
        FWrittenInAll += count;
        return BASS_OK;
    }
    std::int64_t Delay()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FWritten - HeardLocked();
    }
    // Takes back up to frames of what was not heard, keeping the newest
    // kept frames to be heard, as a card keeps what it has fetched.
    std::int64_t Rewind(std::int64_t frames, std::int64_t kept)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        const std::int64_t taken = std::clamp<std::int64_t>(FWritten - HeardLocked() - kept, 0, frames);
        FWritten -= taken;
        FSamples.resize(static_cast<size_t>(FWritten) * FChannels);
        return taken;
    }
    // What was not heard is dropped.
    void Stop()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FWritten = HeardLocked();
        FHeardBase = FWritten;
        FSamples.resize(static_cast<size_t>(FWritten) * FChannels);
    }

    // The frames heard so far, over every opening.
    std::int64_t Heard()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return HeardLocked();
    }
    // Everything written so far; what was heard once Heard() catches up.
    std::vector<float> Samples() const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FSamples;
    }
    int Channels() const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FChannels;
    }
    std::uint32_t Rate() const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FRate;
    }
    int Openings() const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FOpenings;
    }
    // The card is unplugged, or plugged in again.
    void SetLost(bool lost)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FLost = lost;
    }
    bool Lost() const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FLost;
    }

private:
    std::int64_t HeardLocked() const
    {
        if (FRate == 0) return FWritten;
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - FStart).count();
        return std::min(FWritten, FHeardBase + elapsed * FRate / 1'000'000);
    }

    mutable std::mutex FLock;
    std::vector<float> FSamples;
    int FChannels = 0;
    int FOpenings = 0;
    std::uint32_t FRate = 0;
    bool FLost = false;
    bool FFailed = false;  // the scripted failure happened
    std::int64_t FWritten = 0;
    std::int64_t FWrittenInAll = 0;
    std::int64_t FHeardBase = 0;
    TClock::time_point FStart = TClock::now();
};

// A paced output: it consumes frames in real time from a buffer of two
// periods of 10 ms, reports its delay and takes back all but the next
// millisecond of its buffer, as a sound card does.
class TFakeBassOutput final : public IBassOutput {
public:
    TFakeBassOutput(std::shared_ptr<TFakeBassPlayback> playback, std::uint32_t rate, std::int64_t failAfter)
        : FPlayback(std::move(playback)), FPeriod(static_cast<int>(rate / 100)), FFailAfter(failAfter)
    {
    }
    int PeriodFrames() const override { return FPeriod; }
    int BlockFrames() const override { return FPeriod; }
    bool TakesBackForChanges() const override { return false; }
    bool WaitForRoom(int count, std::chrono::steady_clock::time_point until) override
    {
        return FPlayback->WaitForRoom(count, 2 * std::int64_t(FPeriod), FWoken, until);
    }
    void Wake() override { FWoken = true; }
    int Write(const float* frames, int count) override
    {
        return FPlayback->Write(frames, count, 2 * std::int64_t(FPeriod), FFailAfter);
    }
    std::int64_t Delay() override { return FPlayback->Delay(); }
    std::int64_t Rewind(std::int64_t frames) override { return FPlayback->Rewind(frames, FPeriod / 10); }
    void Stop() override { FPlayback->Stop(); }

private:
    std::shared_ptr<TFakeBassPlayback> FPlayback;
    const int FPeriod;
    const std::int64_t FFailAfter;
    std::atomic<bool> FWoken{false};
};

// Sound devices for tests: the scripted ones, counting what the engine asks.
class TFakeBassBackend final : public IBassBackend {
public:
    explicit TFakeBassBackend(std::vector<TFakeBassDevice> devices) : FDevices(std::move(devices)) {}

    int Enumerations = 0;
    int Probes = 0;

    std::vector<TBassDeviceEntry> EnumerateDevices() override
    {
        ++Enumerations;
        std::vector<TBassDeviceEntry> entries;
        for (size_t i = 0; i < FDevices.size(); ++i)
            entries.push_back({FDevices[i].Name, "fake" + std::to_string(i), std::to_string(i)});
        return entries;
    }

    TBassProbeResult ProbeDevice(const TBassDeviceEntry& device) override
    {
        ++Probes;
        const TFakeBassDevice& fake = FDevices.at(std::stoul(device.ProbeName));
        if (fake.OpenError != BASS_OK) return {fake.OpenError, 0, 0};
        return {BASS_OK, fake.Speakers, fake.Rate};
    }

    std::unique_ptr<IBassOutput> OpenOutput(const TBassDeviceEntry& device, std::uint32_t rate, int channels,
                                            int& error) override
    {
        const TFakeBassDevice& fake = FDevices.at(std::stoul(device.ProbeName));
        const std::shared_ptr<TFakeBassPlayback> playback = Playback(std::stoi(device.ProbeName) + 1);
        error = playback->Lost() ? BASS_ERROR_DRIVER : fake.OpenError;
        if (error != BASS_OK) return nullptr;
        playback->Opened(rate, channels);
        return std::make_unique<TFakeBassOutput>(playback, rate, fake.FailAfterFrames);
    }

    // What the device of that engine number played.
    std::shared_ptr<TFakeBassPlayback> Playback(int device)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        std::shared_ptr<TFakeBassPlayback>& playback = FPlaybacks[device];
        if (!playback) playback = std::make_shared<TFakeBassPlayback>();
        return playback;
    }

private:
    std::vector<TFakeBassDevice> FDevices;
    std::mutex FLock;
    std::map<int, std::shared_ptr<TFakeBassPlayback>> FPlaybacks;
};

// The fake backend and a manual clock installed under a fresh engine; the
// pointers stay valid until the next installation.
struct TFakeBass {
    TFakeBassBackend* Backend;
    TManualSilentClock* Clock;
};

inline TFakeBass InstallFakeBass(std::vector<TFakeBassDevice> devices)
{
    auto backend = std::make_unique<TFakeBassBackend>(std::move(devices));
    auto clock = std::make_unique<TManualSilentClock>();
    const TFakeBass fake{backend.get(), clock.get()};
    BassSetBackendForTesting(std::move(backend), std::move(clock));
    return fake;
}
