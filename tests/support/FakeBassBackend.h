#pragma once

#include "platform/bass/Bass.h"
#include "platform/bass/BassBackend.h"
#include "support/ManualSilentClock.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A scripted output device: its description, its speakers and the error
// with which opening it fails (BASS_OK when it opens).
struct TFakeBassDevice {
    std::string Name;
    int Speakers = 2;
    int OpenError = BASS_OK;
};

// What a scripted device has been given to play, kept across its openings.
class TFakeBassPlayback {
public:
    void Append(const float* frames, int count, int channels)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FChannels = channels;
        FSamples.insert(FSamples.end(), frames, frames + static_cast<size_t>(count) * channels);
    }
    void Opened(std::uint32_t rate)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        ++FOpenings;
        FRate = rate;
    }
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

private:
    mutable std::mutex FLock;
    std::vector<float> FSamples;
    int FChannels = 0;
    int FOpenings = 0;
    std::uint32_t FRate = 0;
};

// An output that takes everything at once and has no latency.
class TFakeBassOutput final : public IBassOutput {
public:
    TFakeBassOutput(std::shared_ptr<TFakeBassPlayback> playback, int channels)
        : FPlayback(std::move(playback)), FChannels(channels)
    {
    }
    int PeriodFrames() const override { return 256; }
    int Write(const float* frames, int count) override
    {
        FPlayback->Append(frames, count, FChannels);
        return BASS_OK;
    }
    std::int64_t Delay() override { return 0; }
    void Drain() override {}

private:
    std::shared_ptr<TFakeBassPlayback> FPlayback;
    int FChannels;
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
        return {fake.OpenError, fake.OpenError == BASS_OK ? fake.Speakers : 0};
    }

    std::unique_ptr<IBassOutput> OpenOutput(const TBassDeviceEntry& device, std::uint32_t rate, int channels,
                                            int& error) override
    {
        const TFakeBassDevice& fake = FDevices.at(std::stoul(device.ProbeName));
        error = fake.OpenError;
        if (error != BASS_OK) return nullptr;
        const std::shared_ptr<TFakeBassPlayback> playback = Playback(std::stoi(device.ProbeName) + 1);
        playback->Opened(rate);
        return std::make_unique<TFakeBassOutput>(playback, channels);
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
