#pragma once

#include "platform/bass/SilentClock.h"

#include <memory>
#include <string>
#include <vector>

// One output device of the backend, device 1 and up.
struct TBassDeviceEntry {
    std::string Name;          // one line: it is stored inside the device text
    std::string PlaybackName;  // the backend's name of what plays
    std::string ProbeName;     // the backend's name of what reports the capabilities
};

struct TBassProbeResult {
    int Error = 0;     // a BASS error code; 0 when the device could be opened
    int Speakers = 0;  // the speakers the device offers
};

// What the engine needs of a sound system. Every call is virtual, so tests
// put scripted devices under the real engine.
class IBassBackend {
public:
    virtual ~IBassBackend() = default;

    // The output devices in their stable order; the engine asks once.
    virtual std::vector<TBassDeviceEntry> EnumerateDevices() = 0;
    // Opens the device without blocking, reads what it offers and closes it
    // again, so that nothing stays held.
    virtual TBassProbeResult ProbeDevice(const TBassDeviceEntry& device) = 0;
};

// Replaces the engine's backend and the clock of its silent device, and
// forgets every device state and the device list; the calling thread has no
// current device afterwards. For tests, before any stream exists: texts from
// BASS_GetDeviceDescription become invalid.
void BassSetBackendForTesting(std::unique_ptr<IBassBackend> backend, std::unique_ptr<ISilentClock> silentClock);
