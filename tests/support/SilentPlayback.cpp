/*
 * Drives the engine's silent device 0 under a fake backend's manual clock, so tests decide how
 * much is played, and records what it plays. The constructor installs the fake, hooks a capture
 * callback and initialises device 0. PlayTo and RunClockTo turn frame counts into clock ticks, and
 * Captured hands out what the callback stored under the lock. TSyncLog's lock and condition
 * variable let a test wait for sync calls made on the engine's threads.
 */
#include "support/SilentPlayback.h"

#include "platform/decoding/Decoder.h"

#include <gtest/gtest.h>

namespace {

// One tick is 100 ns.
constexpr std::int64_t TicksPerSecond = 10'000'000;

}  // namespace

TSilentPlayback::TSilentPlayback(std::uint32_t rate, std::vector<TFakeBassDevice> cards)
    : FRate(rate), FFake(InstallFakeBass(std::move(cards)))
{
    // Keeps the first two samples of each frame, so the capture is stereo interleaved. It appends
    // under the lock, since Captured may read at the same time.
    BassSetSilentCaptureForTesting([this](const float* frames, int count, int channels) {
        const std::lock_guard<std::mutex> lock(FLock);
        for (int i = 0; i < count; ++i) FCaptured.insert(FCaptured.end(), frames + i * channels, frames + i * channels + 2);
    });
    // Device 0 is initialised at the given rate; the engine's error code is printed when this
    // fails.
    EXPECT_TRUE(BASS_Init(0, rate, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
}

TSilentPlayback::~TSilentPlayback()
{
    StopCapturing();
}

void TSilentPlayback::StopCapturing()
{
    BassSetSilentCaptureForTesting(nullptr);
}

void TSilentPlayback::PlayTo(std::int64_t frame)
{
    // Device 0 mixes in blocks of this size.
    constexpr std::int64_t Step = 1024;
    // The strict < leaves the last step, of up to 1024 frames, to the lines after the loop. For
    // example, going from 0 to 2500 steps to 1024 and to 2048, then plays the last 452 frames.
    while (FFrames + Step < frame) {
        BassPreBufferPlayingForTesting(0, Step);
        RunClockTo(FFrames + Step);
    }
    BassPreBufferPlayingForTesting(0, frame - FFrames);
    RunClockTo(frame);
}

void TSilentPlayback::RunClockTo(std::int64_t frame)
{
    // The first tick at which the silent device has consumed frame frames.
    const std::int64_t ticks = (frame * TicksPerSecond + FRate - 1) / FRate;
    // The clock moves only forward; a frame already reached changes neither the clock nor the
    // counts.
    if (ticks > FTicks) FFake.Clock->Advance(ticks - FTicks);
    FTicks = std::max(FTicks, ticks);
    FFrames = std::max(FFrames, frame);
}

std::vector<float> TSilentPlayback::Captured(std::int64_t first) const
{
    const std::lock_guard<std::mutex> lock(FLock);
    // A first frame beyond what was captured gives an empty vector.
    const size_t from = std::min(FCaptured.size(), static_cast<size_t>(first) * 2);
    return std::vector<float>(FCaptured.begin() + static_cast<std::ptrdiff_t>(from), FCaptured.end());
}

std::vector<float> DecodeWhole(const QString& path, int rate)
{
    TDecoder decoder(rate);
    EXPECT_EQ(decoder.OpenFile(path), DecodeOk) << path.toStdString();
    // A long file is measured first.
    while (decoder.IndexStep()) {
    }
    std::vector<float> samples(static_cast<size_t>(decoder.Length()) * 2);
    // read may fall short of Length, so the vector is trimmed to the frames actually read, and a
    // negative result counts as none.
    const int read = decoder.IsOpen() ? decoder.Read(samples.data(), static_cast<int>(decoder.Length())) : 0;
    samples.resize(static_cast<size_t>(std::max(read, 0)) * 2);
    return samples;
}

HSTREAM CreateFileStream(const QString& path, std::uint32_t flags)
{
    const QByteArray file = path.toUtf8();
    return BASS_StreamCreateFile(false, file.constData(), 0, 0, flags);
}

// Called by the engine with the log as its user pointer. The position is read at the moment of the
// call.
void TSyncLog::Proc(HSYNC sync, std::uint32_t channel, std::uint32_t /*data*/, void* user)
{
    auto* log = static_cast<TSyncLog*>(user);
    const TCall call{sync, channel, BASS_ChannelGetPosition(channel), std::this_thread::get_id()};
    {
        const std::lock_guard<std::mutex> lock(log->FLock);
        log->FCalls.push_back(call);
    }
    // The notification comes after the lock is released, and the call is already recorded when a
    // waiter wakes.
    log->FCalled.notify_all();
}

HSYNC TSyncLog::Set(HSTREAM stream, std::uint32_t type, std::uint64_t param)
{
    return BASS_ChannelSetSync(stream, type, param, &TSyncLog::Proc, User());
}

std::vector<TSyncLog::TCall> TSyncLog::Calls() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return FCalls;
}

int TSyncLog::Count(HSYNC sync) const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return static_cast<int>(std::count_if(FCalls.begin(), FCalls.end(), [sync](const TCall& c) { return c.Sync == sync; }));
}

bool TSyncLog::WaitFor(HSYNC sync, int count) const
{
    std::unique_lock<std::mutex> lock(FLock);
    // The predicate is rechecked under the lock on each wake. The wait returns false once 60
    // seconds pass without count calls of sync.
    return FCalled.wait_for(lock, std::chrono::seconds(60), [&] {
        return std::count_if(FCalls.begin(), FCalls.end(), [sync](const TCall& c) { return c.Sync == sync; }) >= count;
    });
}
