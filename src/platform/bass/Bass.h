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
// BASS_Start, BASS_GetInfo and the stream creation act on, is kept per
// thread as well: BASS_Init and BASS_SetDevice set it.
//
// Streams: each decodes into a buffer on a pool of decoder threads (two, up
// to the cores while work waits, and one more for each stream stalled in a
// read), and the mixer
// of its device sums the playing streams in float, each on its speaker pair.
// Byte positions and lengths are those of the stream's audio as 16-bit
// stereo at the device's rate (4 bytes a frame). A position is what has
// been heard: the device's own latency is taken off.
//
// Syncs are called on an engine thread with the sync, the stream, 0 and the
// user value, when the device has played up to their point: a position sync
// each time the sample at its position is heard, also after a seek back; an
// end sync when the last sample is heard; a slide sync when a volume slide
// is complete. No sync runs after BASS_StreamFree or BASS_ChannelRemoveSync
// returns: both wait for a call already running (unless they are made from
// within it).

enum : int {
    BASS_OK = 0,
    BASS_ERROR_MEM = 1,        // out of memory
    BASS_ERROR_FILEOPEN = 2,   // the file could not be opened
    BASS_ERROR_DRIVER = 3,     // the device's driver is missing or busy
    BASS_ERROR_HANDLE = 5,     // no such stream or sync
    BASS_ERROR_FORMAT = 6,     // the device cannot play the rate or channels
    BASS_ERROR_POSITION = 7,   // a position outside the stream
    BASS_ERROR_INIT = 8,       // the device is not initialised
    BASS_ERROR_START = 9,      // the device's output is not running (it was lost)
    BASS_ERROR_ALREADY = 14,   // the device is initialised already
    BASS_ERROR_ILLTYPE = 19,   // an unknown sync type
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

// Initialises output on a device at a sample rate (0: the device's own
// rate) and makes it the current device. A card's output is opened here
// and held until the program ends, so that no other program can take it
// between two plays. A device already initialised refuses with
// BASS_ERROR_ALREADY and keeps its first rate; a device whose output cannot
// be opened refuses with BASS_ERROR_DRIVER, or BASS_ERROR_FORMAT when it
// cannot play the rate. The window and class identifier are accepted for
// the interface's sake and not used.
bool BASS_Init(int device, std::uint32_t freq, std::uint32_t flags, void* window, const void* clsid);

// The state of an initialised device's output: whether it runs, and how
// often it was lost (its writes failed) and came back.
struct BASS_DEVICEHEALTH {
    bool running;
    std::uint32_t losses;
    std::uint32_t returns;
};
bool BASS_GetDeviceHealth(std::uint32_t device, BASS_DEVICEHEALTH* health);

// Makes an initialised device the current one of the calling thread.
bool BASS_SetDevice(std::uint32_t device);

// Starts the output of the current device. A device's output runs from its
// initialisation on, so this only checks that the device is initialised.
bool BASS_Start();

// Fills info from the current device.
bool BASS_GetInfo(BASS_INFO* info);

// The error code of the calling thread's last call.
int BASS_ErrorGetCode();

// ---- Streams ----

using HSTREAM = std::uint32_t;  // 0: no stream
using HSYNC = std::uint32_t;    // 0: no sync

// The error value of the functions that return a byte count.
constexpr std::uint64_t BASS_POSITION_ERROR = ~std::uint64_t(0);

// Creation flags: the speaker pair 1 to 5 a stream plays on (pair 1 the
// front speakers); without one it plays on pair 1. No other flags exist.
constexpr std::uint32_t BASS_SPEAKER_PAIR(std::uint32_t pair)
{
    return pair << 24;
}

enum : std::uint32_t {
    BASS_SYNC_POS = 0,    // at a byte position, every time it is played
    BASS_SYNC_END = 2,    // at the end of the stream
    BASS_SYNC_SLIDE = 5,  // when a volume slide is complete
};

using SYNCPROC = void(HSYNC sync, std::uint32_t channel, std::uint32_t data, void* user);
using DOWNLOADPROC = void(const void* buffer, std::uint32_t length, void* user);

// A stream of a whole file, opened by its path (UTF-8) as a plain file, on
// the current device at its rate: MP3, MP2, Ogg Vorbis, WAV, AIFF or WMA.
// Memory streams and parts of files do not exist (mem must be false, offset
// and length 0). The length is measured exactly before this returns.
HSTREAM BASS_StreamCreateFile(bool mem, const void* file, std::uint64_t offset, std::uint64_t length,
                              std::uint32_t flags);
// The same for WMA files (the engine decodes every format alike).
HSTREAM BASS_WMA_StreamCreateFile(bool mem, const void* file, std::uint64_t offset, std::uint64_t length,
                                  std::uint32_t flags);
// A stream of an http:// or https:// URL (certificates verified); any other
// scheme is refused with BASS_ERROR_FILEOPEN. Offset must be 0 and no
// download procedure is taken. A live stream has no length and cannot seek.
HSTREAM BASS_StreamCreateURL(const char* url, std::uint32_t offset, std::uint32_t flags, DOWNLOADPROC* proc,
                             void* user);
// Stops and frees a stream with its syncs.
bool BASS_StreamFree(HSTREAM handle);

// Plays on from the current position (restart: from the start); a stream
// that has played to its end starts again at its start. Refused with
// BASS_ERROR_START while the device's output is lost.
bool BASS_ChannelPlay(std::uint32_t handle, bool restart);
// Stops playing; the position stays.
bool BASS_ChannelStop(std::uint32_t handle);
// Waits until the stream has at least length milliseconds of audio decoded
// ahead (at least one mixing block, at most its buffer), or can have no more.
bool BASS_ChannelPreBuf(std::uint32_t handle, std::uint32_t length);

// BASS_POSITION_ERROR on failure; a live stream has no length
// (BASS_ERROR_NOTAVAIL).
std::uint64_t BASS_ChannelGetLength(std::uint32_t handle);
std::uint64_t BASS_ChannelGetPosition(std::uint32_t handle);
// Moves to a byte position from 0 to the length (rounded down to a whole
// frame); beyond it fails with BASS_ERROR_POSITION, on a stream that cannot
// seek with BASS_ERROR_NOTAVAIL.
bool BASS_ChannelSetPosition(std::uint32_t handle, std::uint64_t position);
// Conversions at the stream's rate; a negative result means failure. Bytes
// from seconds are whole frames, rounded down.
double BASS_ChannelBytes2Seconds(std::uint32_t handle, std::uint64_t position);
std::uint64_t BASS_ChannelSeconds2Bytes(std::uint32_t handle, double seconds);

// Volume 0 to 100 (linear gain), -1 leaving it; a change while the stream
// plays ramps over a few milliseconds so that it does not click. It ends a
// running slide without its sync. The engine neither resamples nor pans a stream on request: the
// frequency must be negative (left as it is) and the panning -101 (left).
bool BASS_ChannelSetAttributes(std::uint32_t handle, int freq, int volume, int pan);
// The stream's rate, its volume (during a slide the volume reached) and
// panning 0. A refused call sets every output given to 0.
bool BASS_ChannelGetAttributes(std::uint32_t handle, std::uint32_t* freq, std::uint32_t* volume, int* pan);
// Slides the volume to 0 to 100 over time milliseconds of the device's
// output, from the next block mixed on; a new slide or volume replaces it.
// A slide of 0 ms completes at once, its syncs called before this returns.
// Frequency and panning as for BASS_ChannelSetAttributes.
bool BASS_ChannelSlideAttributes(std::uint32_t handle, int freq, int volume, int pan, std::uint32_t time);

// Sets a sync of a type above, without flags; param is the byte position of
// a position sync and is not used by the others. 0 on failure.
HSYNC BASS_ChannelSetSync(std::uint32_t handle, std::uint32_t type, std::uint64_t param, SYNCPROC* proc,
                          void* user);
bool BASS_ChannelRemoveSync(std::uint32_t handle, HSYNC sync);

// The mixing blocks for which the stream had too little decoded while it
// played (its decoder or its input was behind): each played what there was
// and silence for the rest. BASS_POSITION_ERROR for no stream.
std::uint64_t BASS_ChannelGetUnderruns(std::uint32_t handle);
