#include "platform/bass/BassStream.h"

#include "platform/bass/DeviceMixer.h"
#include "platform/decoding/StreamDecoder.h"

#include <algorithm>
#include <cmath>

namespace {

// The least room worth a decoding step, and what one step decodes at most:
// a whole refill, so that a decoder's state is brought into the caches once
// a refill rather than once a few packets (with hundreds of streams, their
// turns in between push it out; WMA decoded in steps of 4,096 frames took
// half as long again). How far it decodes ahead: half a second, as the
// engine's playback buffer is by default, rides out a slow disk and keeps a
// new stream's memory to what a few refills touch.
constexpr int ChunkFrames = 1024;
constexpr int StepFrames = 16 * ChunkFrames;
constexpr int BufferMilliseconds = 500;
constexpr int DeclickMilliseconds = 5;

std::atomic<HSYNC> LastSync{0};

// The plain case of the mix, kept free of aliasing so that it vectorises:
// stereo frames into a device of stride channels.
void AddScaled(float* __restrict out, int stride, const float* __restrict source, int frames, float gain)
{
    if (stride == TFrameRing::Channels) {
        for (int i = 0; i < frames * TFrameRing::Channels; ++i) out[i] += source[i] * gain;
        return;
    }
    for (int i = 0; i < frames; ++i, out += stride, source += 2) {
        out[0] += source[0] * gain;
        out[1] += source[1] * gain;
    }
}

HSYNC NextSyncHandle()
{
    HSYNC handle = ++LastSync;
    while (handle == 0) handle = ++LastSync;
    return handle;
}

int RingCapacity(std::uint32_t rate)
{
    return std::max(4 * ChunkFrames, static_cast<int>(rate) * BufferMilliseconds / 1000);
}

}  // namespace

TBassStream::TBassStream(HSTREAM handle, std::unique_ptr<IStreamDecoder> decoder, bool network, int speakerPair,
                         TDeviceMixer& mixer)
    : FHandle(handle), FDecoder(std::move(decoder)), FNetwork(network), FLive(FDecoder->IsLive()),
      FRate(static_cast<std::uint32_t>(FDecoder->OutputRate())), FChannelOffset(2 * (speakerPair - 1)),
      FDeclickFrames(std::int64_t(FRate) * DeclickMilliseconds / 1000), FMixer(mixer), FRing(RingCapacity(FRate)),
      FLength(FDecoder->Length()), FLengthKnown(FDecoder->LengthKnown()), FMeasuring(!FLengthKnown)
{
    TDecoderPool::Shared().Schedule(FJob);
}

TBassStream::~TBassStream()
{
    Free();
}

bool TBassStream::NothingToDecode() const
{
    return FDecoderEnded || !FRefilling || FRing.Free() < ChunkFrames;
}

bool TBassStream::MoreToDo()
{
    if (FQuit) return false;
    if (FSeekPending || FMeasuring || !NothingToDecode()) return true;
    // Until ScheduleDecoding hands the stream to the pool again.
    FDecoderWaiting = true;
    return false;
}

bool TBassStream::TakeWaitingDecoder()
{
    if (FQuit || !FDecoderWaiting) return false;
    FDecoderWaiting = false;
    return true;
}

bool TBassStream::DecodeStep()
{
    std::unique_lock<std::mutex> lock(FLock);
    if (!MoreToDo()) return false;
    const std::uint64_t generation = FGeneration;
    if (FSeekPending) {
        FSeekPending = false;
        const std::int64_t target = FSeekTarget;
        lock.unlock();
        const TDecodeError error = FDecoder->Seek(target);
        lock.lock();
        TakeLength();
        if (error != DecodeOk && generation == FGeneration) EndDecoding();
        return true;
    }
    if (NothingToDecode()) {
        lock.unlock();
        const bool more = FDecoder->IndexStep();
        lock.lock();
        FMeasuring = more;
        TakeLength();
        return true;
    }
    // Straight into the ring: the room written is nobody else's until it
    // is committed. A step goes on over the ring's end, since another
    // stream's turn in between would find this decoder's state out of the
    // caches again.
    for (int budget = StepFrames; budget > 0 && !FQuit && !NothingToDecode();) {
        int room = budget;
        float* back = FRing.Back(room);
        lock.unlock();
        const int frames = FDecoder->Read(back, room);
        lock.lock();
        TakeLength();
        // A seek asked for meanwhile makes the frames stale.
        if (generation != FGeneration) return true;
        if (frames > 0)
            FRing.Commit(frames);
        else
            EndDecoding();
        budget -= room;
        if (FRing.Free() < ChunkFrames) FRefilling = false;
        if (FDataWaiters > 0 && FRing.Size() >= FDataWanted) FData.notify_all();
    }
    // A refill done gives the worker back at once rather than after
    // another turn through the queue.
    return MoreToDo();
}

void TBassStream::ScheduleDecoding()
{
    if (TakeWaitingDecoder()) TDecoderPool::Shared().Schedule(FJob);
}

void TBassStream::TakeLength()
{
    FLength = FDecoder->Length();
    FLengthKnown = FDecoder->LengthKnown();
    if (FLengthKnown) FMeasuring = false;
}

std::int64_t TBassStream::Length() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return FLength;
}

void TBassStream::EndDecoding()
{
    // An input that fails ends the stream where it failed, as its end does.
    FDecoderEnded = true;
    if (FDataWaiters > 0) FData.notify_all();
}

void TBassStream::RequestSeek(std::int64_t frame)
{
    ++FGeneration;
    FRing.Clear();
    FRefilling = true;
    FSeekPending = true;
    FSeekTarget = frame;
    FDecoderEnded = false;
    FEnded = false;
    FEndMixedAt = -1;
    FPosition = frame;
    FHeardBase = frame;
    FSegments.clear();
    Wake();
}

template <typename TReady>
void TBassStream::DecodeHereUntil(TReady ready)
{
    // This thread would wait for the decoding anyway: a worker woken for it
    // while this one sleeps would cost both of them a wake-up.
    TDecoderPool& pool = TDecoderPool::Shared();
    if (!pool.Claim(FJob)) return;
    bool more = true;
    while (more) {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            if (ready()) break;
        }
        more = DecodeStep();
    }
    pool.Release(FJob, more);
}

void TBassStream::Wake()
{
    ScheduleDecoding();
    FData.notify_all();
}

int TBassStream::Play(bool restart)
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FFreed) return BASS_ERROR_HANDLE;
        if (!FMixer.OutputRunning()) return BASS_ERROR_START;
        if (restart || FEnded) {
            if (!Seekable()) return BASS_ERROR_NOTAVAIL;
            RequestSeek(0);
        }
        FPlaying = true;
    }
    FMixer.NotifyActivity();
    // Heard at once, not after what the device holds already.
    FMixer.RequestRewindForChange();
    return BASS_OK;
}

int TBassStream::Stop()
{
    bool sounding = false;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FFreed) return BASS_ERROR_HANDLE;
        sounding = FPlaying || FEndMixedAt >= 0;
        FPlaying = false;
        FEndMixedAt = -1;
        Wake();
    }
    // What the device holds of it and has not played is taken back; a
    // stream already silent leaves the device alone.
    if (sounding) FMixer.RequestRewind();
    return BASS_OK;
}

int TBassStream::PreBuffer(std::int64_t frames)
{
    std::unique_lock<std::mutex> lock(FLock);
    // The decoder stops short of a full ring by less than a chunk; the
    // frames a playing stream keeps until they are heard (about the card's
    // buffer, another chunk allowed for) are no room for it either. The
    // least is what the device mixes at once: a stream played then sounds
    // its first block whole.
    const std::int64_t room = FRing.Capacity() - FRing.Retained() - 2 * ChunkFrames;
    const std::int64_t least = std::max(ChunkFrames, FMixer.BlockFrames());
    const std::int64_t wanted = std::clamp<std::int64_t>(frames, least, std::max(room, least));
    const auto ready = [&] { return FFreed || FDecoderEnded || FRing.Size() >= wanted; };
    if (!ready()) {
        FRefilling = true;
        TakeWaitingDecoder();
        lock.unlock();
        DecodeHereUntil(ready);
        lock.lock();
    }
    WaitForData(lock, wanted, ready);
    return FFreed ? BASS_ERROR_HANDLE : BASS_OK;
}

std::int64_t TBassStream::Position() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return HeardPosition(FMixer.HeardNow());
}

void TBassStream::ReturnToHeard()
{
    const std::lock_guard<std::mutex> lock(FLock);
    if (FPlaying && Seekable()) RequestSeek(HeardPosition(FMixer.Heard()));
}

std::int64_t TBassStream::HeardPosition(std::int64_t heard) const
{
    // A stream paused or stopped is still heard up to the frames the device
    // plays before its take-back, so the segments tell its position too.
    for (auto segment = FSegments.rbegin(); segment != FSegments.rend(); ++segment)
        if (segment->DeviceFrame <= heard)
            return segment->StreamFrame + std::min(segment->Count, heard - segment->DeviceFrame);
    return FHeardBase;
}

int TBassStream::SetPosition(std::int64_t frame)
{
    if (!Seekable()) return BASS_ERROR_NOTAVAIL;
    const std::lock_guard<std::mutex> lock(FLock);
    // Before the length is measured, the decoder finds out whether the
    // file reaches the frame; a stream sought beyond its end ends.
    if (frame < 0 || (FLengthKnown && frame > FLength)) return BASS_ERROR_POSITION;
    if (FFreed) return BASS_ERROR_HANDLE;
    RequestSeek(frame);
    return BASS_OK;
}

int TBassStream::Volume() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    const float gain = FSliding ? FRamp.GainAt(FMixer.Written()) : FRamp.Target();
    return static_cast<int>(std::lround(gain * 100.0f));
}

int TBassStream::SetVolume(int volume)
{
    bool playing = false;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FFreed) return BASS_ERROR_HANDLE;
        // Only a playing stream could click.
        playing = FPlaying;
        FRamp.MoveTo(FMixer.Written(), static_cast<float>(volume) / 100.0f, playing ? FDeclickFrames : 0);
        FSliding = false;
        FSlideEndMixedAt = -1;
    }
    if (playing) FMixer.RequestRewindForChange();
    return BASS_OK;
}

int TBassStream::Slide(int volume, std::int64_t frames)
{
    std::vector<std::shared_ptr<TBassSync>> complete;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FFreed) return BASS_ERROR_HANDLE;
        FRamp.MoveTo(FMixer.Written(), static_cast<float>(volume) / 100.0f, frames);
        FSliding = frames > 0;
        FSlideEndMixedAt = -1;
        if (!FSliding)
            for (const std::shared_ptr<TBassSync>& sync : FSyncs)
                if (sync->Type == BASS_SYNC_SLIDE) complete.push_back(sync);
    }
    if (frames > 0) FMixer.NotifyActivity();
    FMixer.RequestRewindForChange();
    for (const std::shared_ptr<TBassSync>& sync : complete) Fire(*sync);
    return BASS_OK;
}

HSYNC TBassStream::AddSync(std::uint32_t type, std::int64_t frame, SYNCPROC* proc, void* user)
{
    auto sync = std::make_shared<TBassSync>();
    sync->Handle = NextSyncHandle();
    sync->Type = type;
    sync->Frame = frame;
    sync->Proc = proc;
    sync->User = user;
    const std::lock_guard<std::mutex> lock(FLock);
    if (FFreed) return 0;
    FSyncs.push_back(sync);
    return sync->Handle;
}

bool TBassStream::RemoveSync(HSYNC handle)
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        const auto found = std::find_if(FSyncs.begin(), FSyncs.end(),
                                        [handle](const std::shared_ptr<TBassSync>& s) { return s->Handle == handle; });
        if (found == FSyncs.end()) return false;
        (*found)->Removed = true;
        FSyncs.erase(found);
    }
    // A call of it already running ends before this returns.
    if (!WaitingForCallback()) return true;
    const std::lock_guard<std::mutex> firing(FFiring);
    return true;
}

bool TBassStream::WaitingForCallback() const
{
    // From within a sync the wait would never end.
    return FFiringThread.load() != std::this_thread::get_id();
}

void TBassStream::Fire(const TBassSync& sync)
{
    const std::lock_guard<std::mutex> firing(FFiring);
    if (FFreed || sync.Removed) return;
    FFiringThread = std::this_thread::get_id();
    sync.Proc(sync.Handle, FHandle, 0, sync.User);
    FFiringThread = std::thread::id();
}

void TBassStream::Free()
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FFreed) return;
        FFreed = true;
        FQuit = true;
        FPlaying = false;
        FSliding = false;
        Wake();
    }
    FDecoder->Abort();
    TDecoderPool::Shared().Remove(FJob);
    if (WaitingForCallback()) {
        const std::lock_guard<std::mutex> firing(FFiring);
    }
}

bool TBassStream::Active() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return FPlaying || FSliding;
}

bool TBassStream::AtEnd() const
{
    if (!FNetwork && FLengthKnown) return FPosition >= FLength;
    return FDecoderEnded && FRing.Size() == 0;
}

template <typename TReady>
void TBassStream::WaitForData(std::unique_lock<std::mutex>& lock, std::int64_t wanted, TReady ready)
{
    // The decoder wakes its waiters only once the least they want is there.
    FDataWanted = FDataWaiters == 0 ? wanted : std::min(FDataWanted, wanted);
    ++FDataWaiters;
    FData.wait(lock, ready);
    --FDataWaiters;
}

void TBassStream::Mix(float* out, int channels, std::int64_t blockStart, int count, std::vector<TDueSync>& due,
                      std::vector<TDecoderPool::TJob*>& refills)
{
    const std::lock_guard<std::mutex> lock(FLock);
    if (FFreed) return;
    FRamp.Anchor(blockStart);
    if (FSliding && FRamp.End() <= blockStart + count) {
        FSliding = false;
        FSlideEndMixedAt = FRamp.End();
        ScheduleAll(BASS_SYNC_SLIDE, FRamp.End(), due);
    }
    int done = 0;
    while (FPlaying && done < count && !AtEnd() && FRing.Size() > 0) {
        int frames = count - done;
        if (!FNetwork && FLengthKnown) frames = static_cast<int>(std::min<std::int64_t>(frames, FLength - FPosition));
        const float* source = FRing.Front(frames);
        const std::int64_t deviceFrame = blockStart + done;
        if (out) AddInto(out + static_cast<size_t>(done) * channels, channels, source, frames, deviceFrame);
        Record(deviceFrame, frames);
        SchedulePositions(deviceFrame, frames, due);
        FRing.Pop(frames);
        FPosition += frames;
        done += frames;
    }
    ReleaseHeard();
    // Refilled once less than half the ring lies ahead of what was heard:
    // what a device holding a long buffer has mixed and not played yet
    // still sounds before the stream falls silent, and counting it keeps
    // each refill half a ring long, so that the decoder's state is brought
    // into the caches no more often on a card than on the silent device.
    if (!FRefilling && FRing.Size() + FRing.Retained() < FRing.Capacity() / 2) {
        FRefilling = true;
        if (TakeWaitingDecoder()) refills.push_back(&FJob);
    }
    if (!FPlaying) return;
    if (AtEnd() || (FDecoderEnded && FRing.Size() == 0)) {
        FPlaying = false;
        FEnded = true;
        FEndMixedAt = blockStart + done;
        ScheduleAll(BASS_SYNC_END, blockStart + done, due);
    } else if (done < count) {
        // The decoder is behind: the rest of the block stays silent, and
        // the other streams of the device play on.
        ++FUnderruns;
    }
}

void TBassStream::AddInto(float* out, int channels, const float* source, int frames, std::int64_t deviceFrame) const
{
    out += FChannelOffset;
    if (!FRamp.MovesWithin(deviceFrame, frames)) {
        const float gain = FRamp.GainAt(deviceFrame);
        if (gain != 0.0f) AddScaled(out, channels, source, frames, gain);
        return;
    }
    for (int i = 0; i < frames; ++i, out += channels, source += 2) {
        const float gain = FRamp.GainAt(deviceFrame + i);
        out[0] += source[0] * gain;
        out[1] += source[1] * gain;
    }
}

void TBassStream::Record(std::int64_t deviceFrame, std::int64_t frames)
{
    if (!FSegments.empty()) {
        TSegment& last = FSegments.back();
        if (last.DeviceFrame + last.Count == deviceFrame && last.StreamFrame + last.Count == FPosition) {
            last.Count += frames;
            return;
        }
    }
    FSegments.push_back({deviceFrame, FPosition, frames});
    // Segments before the one being heard are of no more use.
    const std::int64_t heard = FMixer.Heard();
    while (FSegments.size() > 1 && FSegments[1].DeviceFrame <= heard) FSegments.pop_front();
}

void TBassStream::ReleaseHeard()
{
    // The frames mixed and not heard yet stay in the ring for a rewind.
    const std::int64_t heard = FMixer.Heard();
    std::int64_t unheard = 0;
    for (const TSegment& segment : FSegments)
        unheard += std::clamp<std::int64_t>(segment.DeviceFrame + segment.Count - heard, 0, segment.Count);
    if (FRing.Retained() > unheard) FRing.Release(FRing.Retained() - static_cast<int>(unheard));
}

void TBassStream::Rewind(std::int64_t deviceFrame)
{
    const std::lock_guard<std::mutex> lock(FLock);
    if (FFreed) return;
    std::int64_t taken = 0;
    while (!FSegments.empty()) {
        TSegment& last = FSegments.back();
        const std::int64_t kept = std::clamp<std::int64_t>(deviceFrame - last.DeviceFrame, 0, last.Count);
        taken += last.Count - kept;
        if (kept > 0) {
            last.Count = kept;
            break;
        }
        FSegments.pop_back();
    }
    taken = std::min<std::int64_t>(taken, FRing.Retained());
    FRing.Unpop(static_cast<int>(taken));
    FPosition -= taken;
    if (FSegments.empty()) FHeardBase = FPosition;
    if (FEndMixedAt >= deviceFrame) {
        FEnded = false;
        FPlaying = true;
        FEndMixedAt = -1;
    }
    if (FSlideEndMixedAt >= deviceFrame) {
        FSliding = true;
        FSlideEndMixedAt = -1;
    }
}

void TBassStream::ScheduleAll(std::uint32_t type, std::int64_t deviceFrame, std::vector<TDueSync>& due)
{
    for (const std::shared_ptr<TBassSync>& sync : FSyncs)
        if (sync->Type == type) due.push_back({shared_from_this(), sync, deviceFrame});
}

void TBassStream::SchedulePositions(std::int64_t deviceFrame, std::int64_t frames, std::vector<TDueSync>& due)
{
    for (const std::shared_ptr<TBassSync>& sync : FSyncs)
        if (sync->Type == BASS_SYNC_POS && sync->Frame >= FPosition && sync->Frame < FPosition + frames)
            due.push_back({shared_from_this(), sync, deviceFrame + (sync->Frame - FPosition)});
}
