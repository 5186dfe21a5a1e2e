#pragma once

#include <cstdint>

// Our audio engine behind the programming interface the playout units were
// written against: the same functions, sentinels and error codes.
//
// Devices: 0 is a silent device that consumes audio at real-time pace, so
// that playback works on a machine without a sound card; 1 is ALSA's
// "default"; the sound cards' PCMs follow, then the other named output PCMs
// of the ALSA configuration. The list is taken once per process, at the
// first call that needs it.
//
// Every call sets the calling thread's last error code (BASS_OK on
// success), which BASS_ErrorGetCode reads. The current device, which
// BASS_Start and BASS_GetInfo act on, is kept per thread as well: BASS_Init
// and BASS_SetDevice set it.

enum : int {
    BASS_OK = 0,
    BASS_ERROR_FILEOPEN = 2,   // the file could not be opened
    BASS_ERROR_DRIVER = 3,     // the device's driver is missing or busy
    BASS_ERROR_HANDLE = 5,     // no such stream or sync
    BASS_ERROR_POSITION = 7,   // a position outside the stream
    BASS_ERROR_INIT = 8,       // the device is not initialised
    BASS_ERROR_ALREADY = 14,   // the device is initialised already
    BASS_ERROR_ILLPARAM = 20,  // a parameter out of its range
    BASS_ERROR_DEVICE = 23,    // no device of that number
    BASS_ERROR_NONET = 32,     // the network is unreachable
    BASS_ERROR_NOTAVAIL = 37,  // the requested data is not available
    BASS_ERROR_TIMEOUT = 40,   // a connection timed out
    BASS_ERROR_FILEFORM = 41,  // an unsupported file format
    BASS_ERROR_SPEAKER = 42,   // the device lacks the requested speakers
    BASS_ERROR_CODEC = 44,     // no decoder for the stream
    BASS_ERROR_UNKNOWN = -1,
};

// What BASS_GetInfo reports of the current device.
struct BASS_INFO {
    std::uint32_t initflags;  // the flags given to BASS_Init
    std::uint32_t speakers;   // the number of speakers the device offers
    std::uint32_t freq;       // the output rate chosen by BASS_Init
};

// The one-line description of a device, or nullptr past the last device
// (error BASS_ERROR_DEVICE). The text stays valid for the whole process.
const char* BASS_GetDeviceDescription(std::uint32_t device);

// Initialises output on a device at a sample rate and makes it the current
// device. Initialisation is a state of the device, not an open PCM: nothing
// is held open until a stream plays on it. A device already initialised
// refuses with BASS_ERROR_ALREADY and keeps its first rate; a device whose
// PCM cannot be opened refuses with BASS_ERROR_DRIVER. The window and class
// identifier are accepted for the interface's sake and not used.
bool BASS_Init(int device, std::uint32_t freq, std::uint32_t flags, void* window, const void* clsid);

// Makes an initialised device the current one of the calling thread.
bool BASS_SetDevice(std::uint32_t device);

// Starts the output of the current device. A device's output runs from its
// initialisation on, so this only checks that the device is initialised.
bool BASS_Start();

// Fills info from the current device.
bool BASS_GetInfo(BASS_INFO* info);

// The error code of the calling thread's last call.
int BASS_ErrorGetCode();
