#include "platform/bass/DeviceMixer.h"

#include <algorithm>

TDeviceMixer::TDeviceMixer(std::uint32_t rate, int channels, TDataWaits waits)
    : FRate(rate), FChannels(channels), FWaits(waits)
{
}

void TDeviceMixer::Add(std::shared_ptr<TBassStream> stream)
{
    const std::lock_guard<std::mutex> lock(FLock);
    FStreams.push_back(std::move(stream));
}

void TDeviceMixer::Remove(const TBassStream* stream)
{
    const std::lock_guard<std::mutex> lock(FLock);
    std::erase_if(FStreams, [stream](const std::shared_ptr<TBassStream>& s) { return s.get() == stream; });
}

void TDeviceMixer::Mix(float* out, int count)
{
    std::fill_n(out, static_cast<size_t>(count) * FChannels, 0.0f);
    {
        // Mixing may wait for a decoder: the list is not held meanwhile,
        // so that a stream can be freed, which ends the wait.
        const std::lock_guard<std::mutex> lock(FLock);
        FSnapshot = FStreams;
    }
    const std::int64_t start = FWritten.load();
    const size_t before = FDue.size();
    for (const std::shared_ptr<TBassStream>& stream : FSnapshot)
        stream->Mix(out, FChannels, start, count, FWaits, FDue);
    FSnapshot.clear();
    FWritten.store(start + count);
    if (FDue.size() != before)
        std::stable_sort(FDue.begin(), FDue.end(),
                         [](const TDueSync& a, const TDueSync& b) { return a.DeviceFrame < b.DeviceFrame; });
}

void TDeviceMixer::Hear(std::int64_t heard)
{
    FHeard.store(heard);
    const auto due = std::find_if(FDue.begin(), FDue.end(), [heard](const TDueSync& d) { return d.DeviceFrame > heard; });
    if (due == FDue.begin()) return;
    FFiring.assign(std::make_move_iterator(FDue.begin()), std::make_move_iterator(due));
    FDue.erase(FDue.begin(), due);
    for (const TDueSync& sync : FFiring) sync.Stream->Fire(*sync.Sync);
    FFiring.clear();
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
    }
    FActivity.notify_all();
}

void TDeviceMixer::WaitForActivity(std::uint64_t seen)
{
    std::unique_lock<std::mutex> lock(FLock);
    FActivity.wait(lock, [&] { return FActivityCount != seen; });
}
