/*
 * Keeps a device's stream list under FLock and works on copies of it from the driving thread. Mix
 * sums each stream into the block, gathering the syncs it reaches and the refills to schedule.
 * Hear fires the syncs whose device frame has been played. Rewind and Lose send the streams back
 * to a frame. Other threads only change the list, raise request flags and wake the driving thread.
 */
#include "platform/bass/DeviceMixer.h"

#include <algorithm>

TDeviceMixer::TDeviceMixer(std::uint32_t rate, int channels)
    : FRate(rate), FChannels(channels)
{
}

void TDeviceMixer::Add(std::shared_ptr<TBassStream> stream)
{
    const std::lock_guard<std::mutex> lock(FLock);
    FStreams.push_back(std::move(stream));
}

void TDeviceMixer::Remove(const TBassStream* stream)
{
    // Read before the stream leaves the list: only a stream that sounded needs the device's
    // unplayed frames taken back.
    const bool sounding = stream->Active();
    {
        const std::lock_guard<std::mutex> lock(FLock);
        std::erase_if(FStreams, [stream](const std::shared_ptr<TBassStream>& s) { return s.get() == stream; });
    }
    if (sounding) RequestRewind();
}

void TDeviceMixer::RequestRewind()
{
    // The flag is set before the waker runs, so the woken thread finds it. The lock only keeps the
    // waker from being swapped while it is called.
    FRewindRequested = true;
    const std::lock_guard<std::mutex> lock(FLock);
    if (FWaker) FWaker();
}

void TDeviceMixer::RequestRewindForChange()
{
    FChangeRequested = true;
    const std::lock_guard<std::mutex> lock(FLock);
    if (FWaker) FWaker();
}

void TDeviceMixer::SetWaker(std::function<void()> waker)
{
    const std::lock_guard<std::mutex> lock(FLock);
    FWaker = std::move(waker);
}

void TDeviceMixer::Rewind(std::int64_t frame)
{
    // Syncs of the frames taken back come again when they are mixed again,
    // unless their stream stopped.
    std::erase_if(FDue, [frame](const TDueSync& d) { return d.DeviceFrame >= frame; });
    {
        const std::lock_guard<std::mutex> lock(FLock);
        // Copied under the lock so that each stream's Rewind runs outside it, as in Mix.
        FSnapshot = FStreams;
    }
    for (const std::shared_ptr<TBassStream>& stream : FSnapshot) stream->Rewind(frame);
    FSnapshot.clear();
    FWritten.store(frame);
}

void TDeviceMixer::Mix(float* out, int count)
{
    if (out) std::fill_n(out, static_cast<size_t>(count) * FChannels, 0.0f);
    {
        // Each stream is mixed under its own lock only, so that the list
        // stays free for adding and removing meanwhile.
        const std::lock_guard<std::mutex> lock(FLock);
        FSnapshot = FStreams;
    }
    // This pass covers device frames from start to start + count: with start 4800 and count 480,
    // Written becomes 5280.
    const std::int64_t start = FWritten.load();
    const size_t before = FDue.size();
    for (const std::shared_ptr<TBassStream>& stream : FSnapshot)
        stream->Mix(out, FChannels, start, count, FDue, FRefills);
    // While the snapshot keeps the streams and their jobs alive.
    if (!FRefills.empty()) TDecoderPool::Shared().Schedule(FRefills);
    FRefills.clear();
    FSnapshot.clear();
    FWritten.store(start + count);
    // Sorted only when a stream added a sync. The sort is stable, so syncs on the same frame keep
    // the order in which they were mixed.
    if (FDue.size() != before)
        std::stable_sort(FDue.begin(), FDue.end(),
                         [](const TDueSync& a, const TDueSync& b) { return a.DeviceFrame < b.DeviceFrame; });
}

void TDeviceMixer::Hear(std::int64_t heard)
{
    {
        const std::lock_guard<std::mutex> lock(FHeardLock);
        FHeard.store(heard);
        FHeardAt = std::chrono::steady_clock::now();
        FHeardLimit = FWritten.load();
    }
    // FDue is sorted, so the syncs due lie before the first one later than heard. With heard 1000
    // and syncs at 990, 1000 and 1010, the first two fire.
    const auto due = std::find_if(FDue.begin(), FDue.end(), [heard](const TDueSync& d) { return d.DeviceFrame > heard; });
    if (due == FDue.begin()) return;
    // Moved out and erased before any is fired, so the syncs run from a list that FDue no longer
    // shares.
    FFiring.assign(std::make_move_iterator(FDue.begin()), std::make_move_iterator(due));
    FDue.erase(FDue.begin(), due);
    for (const TDueSync& sync : FFiring) sync.Stream->Fire(*sync.Sync);
    FFiring.clear();
}

std::int64_t TDeviceMixer::HeardNow() const
{
    const std::lock_guard<std::mutex> lock(FHeardLock);
    const std::int64_t heard = FHeard.load();
    if (heard >= FHeardLimit) return heard;
    const auto passed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - FHeardAt);
    // With rate 48000, heard 1000 learnt 10 ms ago gives 1000 + 480 = 1480, capped at what had
    // been written when heard was learnt.
    return std::min(FHeardLimit, heard + passed.count() * std::int64_t(FRate) / 1'000'000);
}

void TDeviceMixer::PreBufferPlaying(std::int64_t frames)
{
    std::vector<std::shared_ptr<TBassStream>> streams;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        streams = FStreams;
    }
    for (const std::shared_ptr<TBassStream>& stream : streams)
        if (stream->Active()) stream->PreBuffer(frames);
}

bool TDeviceMixer::Active() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return std::any_of(FStreams.begin(), FStreams.end(),
                       [](const std::shared_ptr<TBassStream>& s) { return s->Active(); });
}

std::uint64_t TDeviceMixer::ActivityCount() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return FActivityCount;
}

void TDeviceMixer::NotifyActivity()
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        ++FActivityCount;
        // The listener runs while FLock is held, so it must not call the members that take FLock.
        if (FActivityListener) FActivityListener();
    }
    FActivity.notify_all();
}

void TDeviceMixer::SetActivityListener(std::function<void()> listener)
{
    const std::lock_guard<std::mutex> lock(FLock);
    FActivityListener = std::move(listener);
}

void TDeviceMixer::WaitForActivity(std::uint64_t seen, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(FLock);
    const auto moved = [&] { return FActivityCount != seen; };
    // milliseconds::max() stands for no limit: the wait then ends only when the count moves.
    if (timeout == std::chrono::milliseconds::max())
        FActivity.wait(lock, moved);
    else
        FActivity.wait_for(lock, timeout, moved);
}

void TDeviceMixer::Lose()
{
    FRunning = false;
    ++FLosses;
    const std::int64_t heard = FHeard.load();
    {
        // Nothing more is heard of what the device held.
        const std::lock_guard<std::mutex> lock(FHeardLock);
        FHeardLimit = heard;
    }
    // Syncs after heard were never played, so they go; those at or before heard stay for Hear.
    std::erase_if(FDue, [heard](const TDueSync& d) { return d.DeviceFrame > heard; });
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FSnapshot = FStreams;
    }
    for (const std::shared_ptr<TBassStream>& stream : FSnapshot) stream->ReturnToHeard();
    FSnapshot.clear();
    // Mixing goes on from the last frame heard.
    FWritten.store(heard);
}

void TDeviceMixer::Regain()
{
    ++FReturns;
    FRunning = true;
}
