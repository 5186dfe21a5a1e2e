#pragma once

#include "platform/bass/Bass.h"
#include "platform/bass/DecoderPool.h"
#include "platform/bass/FrameRing.h"
#include "platform/bass/VolumeRamp.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TBassStream;
class IStreamDecoder;
class TDeviceMixer;

struct TBassSync {
    HSYNC Handle = 0;
    std::uint32_t Type = 0;
    std::int64_t Frame = 0;  // a position sync's stream frame
    SYNCPROC* Proc = nullptr;
    void* User = nullptr;
    std::atomic<bool> Removed{false};
};

// A sync whose point the mixer has played, waiting to be heard.
struct TDueSync {
    std::shared_ptr<TBassStream> Stream;
    std::shared_ptr<TBassSync> Sync;
    std::int64_t DeviceFrame = 0;
};

// One stream: its decoder runs in steps on the decoder pool and fills a ring,
// which the device's mixer empties. The mixer never waits for the decoder:
// what the ring lacks for a block is silence, counted as an underrun, and
// the position moves on only by what was played. Positions count frames at
// the device's rate. All members are thread-safe; the ones returning int
// give a BASS error code.
class TBassStream : public std::enable_shared_from_this<TBassStream> {
public:
    // Takes an opened decoder and starts decoding. speakerPair is 1 to 5.
    TBassStream(HSTREAM handle, std::unique_ptr<IStreamDecoder> decoder, bool network, int speakerPair,
                TDeviceMixer& mixer);
    ~TBassStream();
    TBassStream(const TBassStream&) = delete;
    TBassStream& operator=(const TBassStream&) = delete;

    std::uint32_t Rate() const { return FRate; }
    // A live stream has no length.
    bool HasLength() const { return !FLive; }
    // A long file's length is the container's until the decoder measured
    // it (with no more than the audio played waiting for the measuring).
    std::int64_t Length() const;
    bool Seekable() const { return !FNetwork; }

    int Play(bool restart);
    int Stop();
    int PreBuffer(std::int64_t frames);
    // The position heard.
    std::int64_t Position() const;
    int SetPosition(std::int64_t frame);

    int Volume() const;
    int SetVolume(int volume);
    // Slides to volume over frames device frames; 0 completes at once.
    int Slide(int volume, std::int64_t frames);

    HSYNC AddSync(std::uint32_t type, std::int64_t frame, SYNCPROC* proc, void* user);
    bool RemoveSync(HSYNC sync);
    // Calls a sync unless it or the stream is gone.
    void Fire(const TBassSync& sync);

    // Stops decoding and every sync; returns once no sync runs any more.
    void Free();

    // For the mixer: adds count frames from device frame blockStart into
    // out (channels floats a frame), when there is one, and collects the
    // syncs they pass and the decoding job, when the ring wants a refill,
    // for the mixer to schedule with the others' after its pass.
    void Mix(float* out, int channels, std::int64_t blockStart, int count, std::vector<TDueSync>& due,
             std::vector<TDecoderPool::TJob*>& refills);
    // The blocks that found the ring short of what they needed while the
    // stream played.
    std::uint32_t Underruns() const { return FUnderruns.load(); }
    // Whether the stream plays or slides, so that the device must run.
    bool Active() const;
    // The device lost what was mixed and not heard: a playing file goes
    // back to the position heard.
    void ReturnToHeard();
    // The device took back what was mixed from deviceFrame on: the stream
    // goes back to the frame it had mixed there, and a stream that ended
    // or finished a slide in the frames taken back plays or slides again.
    void Rewind(std::int64_t deviceFrame);

private:
    struct TSegment {
        std::int64_t DeviceFrame;
        std::int64_t StreamFrame;
        std::int64_t Count;
    };

    bool DecodeStep();
    // Whether the decoder has work now; when not, it waits out of the
    // pool's hands until ScheduleDecoding.
    bool MoreToDo();
    // Takes a waiting decoder for the caller to hand to the pool or to run;
    // false when it is in the pool's hands already or the stream is gone.
    bool TakeWaitingDecoder();
    bool NothingToDecode() const;
    void ScheduleDecoding();
    void TakeLength();
    // The stream frame heard once the device has heard its frame heard.
    std::int64_t HeardPosition(std::int64_t heard) const;
    void EndDecoding();
    void RequestSeek(std::int64_t frame);
    // Runs the decoding steps on the calling thread until ready() holds,
    // which it calls under the lock; the caller does not hold it.
    template <typename TReady>
    void DecodeHereUntil(TReady ready);
    void Wake();
    bool AtEnd() const;
    template <typename TReady>
    void WaitForData(std::unique_lock<std::mutex>& lock, std::int64_t wanted, TReady ready);
    void AddInto(float* out, int channels, const float* source, int frames, std::int64_t deviceFrame) const;
    void Record(std::int64_t deviceFrame, std::int64_t frames);
    void ReleaseHeard();
    void ScheduleAll(std::uint32_t type, std::int64_t deviceFrame, std::vector<TDueSync>& due);
    void SchedulePositions(std::int64_t deviceFrame, std::int64_t frames, std::vector<TDueSync>& due);
    bool WaitingForCallback() const;

    const HSTREAM FHandle;
    const std::unique_ptr<IStreamDecoder> FDecoder;
    const bool FNetwork;
    const bool FLive;
    const std::uint32_t FRate;
    const int FChannelOffset;  // the first output channel of the speaker pair
    const std::int64_t FDeclickFrames;
    TDeviceMixer& FMixer;

    mutable std::mutex FLock;
    std::condition_variable FData;   // PreBuffer waits for data
    TFrameRing FRing;
    int FDataWaiters = 0;
    std::int64_t FDataWanted = 0;  // the least frames a waiter wants
    // The decoder has nothing to do and is not in the pool's hands.
    bool FDecoderWaiting = false;
    // The decoder refills the ring in batches, from half empty to full, so
    // that it wakes a few times a second rather than for every chunk.
    bool FRefilling = true;
    bool FDecoderEnded = false;
    bool FQuit = false;
    bool FSeekPending = false;
    std::int64_t FLength;
    bool FLengthKnown;
    // The decoder measures the file while it has nothing to decode.
    bool FMeasuring;
    std::int64_t FSeekTarget = 0;
    std::uint64_t FGeneration = 0;  // counts seeks: data decoded before one is stale

    bool FPlaying = false;
    bool FEnded = false;
    bool FSliding = false;
    // The device frames at which the end and the end of a slide were
    // mixed, while a rewind may still take them back; -1 when none.
    std::int64_t FEndMixedAt = -1;
    std::int64_t FSlideEndMixedAt = -1;
    std::int64_t FPosition = 0;  // the next frame to mix
    std::int64_t FHeardBase = 0;  // the position until the first segment is heard
    std::deque<TSegment> FSegments;  // where the mixed frames went, for the heard position
    TVolumeRamp FRamp;
    std::vector<std::shared_ptr<TBassSync>> FSyncs;

    std::atomic<std::uint32_t> FUnderruns{0};
    std::atomic<bool> FFreed{false};
    std::mutex FFiring;  // held while a sync runs
    std::atomic<std::thread::id> FFiringThread{};

    TDecoderPool::TJob FJob{[this] { return DecodeStep(); }};
};
