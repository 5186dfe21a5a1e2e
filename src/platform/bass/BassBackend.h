#pragma once

#include "platform/bass/SilentClock.h"

#include <chrono>
#include <cstdint>
#include <functional>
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
    int Error = 0;           // a BASS error code; 0 when the device could be opened
    int Speakers = 0;        // the speakers the device offers
    std::uint32_t Rate = 0;  // the device's own rate; 0 when it has none
};

// An opened output of the backend, used by one mixer thread only; Wake
// may come from any thread.
class IBassOutput {
public:
    virtual ~IBassOutput() = default;

    // The frames the device plays from one interrupt to the next: the step
    // in which the mixer hands frames over.
    virtual int PeriodFrames() const = 0;
    // The frames the mixer hands over after each wait: a period, or many
    // for an output that holds a long buffer, so that it wakes seldom.
    virtual int BlockFrames() const = 0;
    // Whether the output holds so much that a stream started or a volume
    // changed would be heard late unless what it holds is taken back.
    virtual bool TakesBackForChanges() const = 0;
    // Waits until count frames can be written without blocking, until
    // Wake or until the time given; false when woken (a Wake before the
    // wait ends it at once) or the time came.
    virtual bool WaitForRoom(int count, std::chrono::steady_clock::time_point until) = 0;
    virtual void Wake() = 0;
    // Writes count frames of interleaved float, blocking while the device
    // is full; playing starts or resumes with the first write. BASS_OK, or
    // an error code when the output is lost.
    virtual int Write(const float* frames, int count) = 0;
    // The frames written that are not heard yet.
    virtual std::int64_t Delay() = 0;
    // Takes back up to frames of the newest frames written and not heard,
    // keeping those the device is about to play; returns how many it took
    // back. A device that cannot take back part of its buffer may drop all
    // of it.
    virtual std::int64_t Rewind(std::int64_t frames) = 0;
    // Drops what is not heard yet and idles until the next write.
    virtual void Stop() = 0;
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
    // Opens the device for playing interleaved float at exactly the rate
    // with the channels given; nullptr with a BASS error code when it
    // cannot. It must not block: a device in use fails at once.
    virtual std::unique_ptr<IBassOutput> OpenOutput(const TBassDeviceEntry& device, std::uint32_t rate,
                                                    int channels, int& error) = 0;
};

// Replaces the engine's backend and the clock of its silent device, and
// forgets every device state and the device list; the calling thread has no
// current device afterwards. Streams still existing are freed first, and
// the capture of device 0 ends. For tests: texts from
// BASS_GetDeviceDescription become invalid.
void BassSetBackendForTesting(std::unique_ptr<IBassBackend> backend, std::unique_ptr<ISilentClock> silentClock);

// Waits until every playing stream of an initialised device has at least
// frames decoded ahead, or can have no more, so that a manual clock plays
// them without gaps. For tests.
void BassPreBufferPlayingForTesting(std::uint32_t device, std::int64_t frames);

// Receives every block that device 0 plays, on the thread that mixes it,
// from the next block on; an empty function ends the capture. For tests.
using TBassCapture = std::function<void(const float* frames, int count, int channels)>;
void BassSetSilentCaptureForTesting(TBassCapture capture);
