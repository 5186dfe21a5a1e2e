#pragma once

#include "platform/bass/Bass.h"
#include "platform/bass/BassBackend.h"
#include "support/ManualSilentClock.h"

#include <memory>
#include <string>
#include <vector>

// A scripted output device: its description, its speakers and the error
// with which opening it fails (BASS_OK when it opens).
struct TFakeBassDevice {
    std::string Name;
    int Speakers = 2;
    int OpenError = BASS_OK;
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

private:
    std::vector<TFakeBassDevice> FDevices;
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
