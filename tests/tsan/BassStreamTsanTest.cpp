// Streams freed, sought, buffered on the calling thread, syncs removed and
// volumes slid on the main thread while the silent device plays them and
// calls their syncs on a thread of its own. The syncs are plain callbacks,
// so no Qt runs in the stressed path.
#include "platform/bass/Bass.h"
#include "support/FakeBassBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t Rate = 44100;
constexpr std::uint32_t StreamFrames = Rate / 40;  // 25 ms

void PutLittleEndian(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A short 16-bit stereo tone, written without any library.
std::string WriteTone(const std::string& folder)
{
    const std::string path = folder + "/tone.wav";
    std::ofstream out(path, std::ios::binary);
    const std::uint32_t dataBytes = StreamFrames * 4;
    out.write("RIFF", 4);
    PutLittleEndian(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, 2, 2);
    PutLittleEndian(out, Rate, 4);
    PutLittleEndian(out, Rate * 4, 4);
    PutLittleEndian(out, 4, 2);
    PutLittleEndian(out, 16, 2);
    out.write("data", 4);
    PutLittleEndian(out, dataBytes, 4);
    for (std::uint32_t frame = 0; frame < StreamFrames; ++frame) {
        const auto sample = static_cast<std::int16_t>(std::lrint(12000.0 * std::sin(frame * 0.05)));
        PutLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
        PutLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
    }
    return path;
}

class TTempFolder {
public:
    TTempFolder()
    {
        char pattern[] = "/tmp/brondalo-tsan-XXXXXX";
        FPath = mkdtemp(pattern);
    }
    ~TTempFolder()
    {
        std::remove((FPath + "/tone.wav").c_str());
        std::remove(FPath.c_str());
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// What the syncs of one stream may touch: freed right after the stream, so
// a sync called later would be a use after free that the sanitizer sees.
struct TWatched {
    std::atomic<bool> Freeing{false};
    std::atomic<bool> Freed{false};
    std::atomic<int> Entered{0};
    std::atomic<int> Calls{0};

    bool Running() const { return Entered != Calls; }
};

std::atomic<int> LateCalls{0};

void Spin(std::chrono::microseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

void CountCall(HSYNC, std::uint32_t, std::uint32_t, void* user)
{
    auto* watched = static_cast<TWatched*>(user);
    ++watched->Entered;
    // A sync that takes a while, and longer still when its stream is being
    // freed: a free that did not wait for it would return meanwhile.
    Spin(std::chrono::microseconds(100));
    if (watched->Freeing) Spin(std::chrono::milliseconds(5));
    if (watched->Freed) ++LateCalls;
    ++watched->Calls;
}

// Device 0 under a manual clock that a thread of its own keeps moving.
class TRunningDevice {
public:
    TRunningDevice()
    {
        auto clock = std::make_unique<TManualSilentClock>();
        FClock = clock.get();
        BassSetBackendForTesting(std::make_unique<TFakeBassBackend>(std::vector<TFakeBassDevice>{}),
                                 std::move(clock));
        EXPECT_TRUE(BASS_Init(0, Rate, 0, nullptr, nullptr));
        FThread = std::thread([this] {
            while (!FStop) FClock->Advance(20'000);  // 2 ms a step
        });
    }
    ~TRunningDevice()
    {
        FStop = true;
        FThread.join();
        BassSetBackendForTesting(std::make_unique<TFakeBassBackend>(std::vector<TFakeBassDevice>{}),
                                 std::make_unique<TManualSilentClock>());
    }

private:
    TManualSilentClock* FClock = nullptr;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

struct TLive {
    HSTREAM Stream;
    std::unique_ptr<TWatched> Watched;
    HSYNC Removable;
};

}  // namespace

TEST(BassStreamTsan, ShortStreamsAreFreedWhileTheirSyncsFire)
{
    TTempFolder folder;
    const std::string tone = WriteTone(folder.Path());
    TRunningDevice device;
    std::mt19937 random(20240601);
    std::deque<TLive> live;
    int calls = 0;
    const auto free = [&](size_t index, bool meetASync) {
        TWatched& watched = *live[index].Watched;
        for (int spin = 0; meetASync && spin < 20000 && !watched.Running(); ++spin) std::this_thread::yield();
        watched.Freeing = true;
        EXPECT_TRUE(BASS_StreamFree(live[index].Stream));
        watched.Freed = true;
        calls += watched.Calls;
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
    };
    for (int round = 0; round < 80; ++round) {
        TLive added{BASS_StreamCreateFile(false, tone.c_str(), 0, 0, 0), std::make_unique<TWatched>(), 0};
        ASSERT_NE(added.Stream, 0u) << BASS_ErrorGetCode();
        void* user = added.Watched.get();
        for (std::uint64_t frame = 0; frame < StreamFrames; frame += StreamFrames / 8)
            added.Removable = BASS_ChannelSetSync(added.Stream, BASS_SYNC_POS, frame * 4, &CountCall, user);
        BASS_ChannelSetSync(added.Stream, BASS_SYNC_END, 0, &CountCall, user);
        BASS_ChannelSetSync(added.Stream, BASS_SYNC_SLIDE, 0, &CountCall, user);
        BASS_ChannelPlay(added.Stream, false);
        BASS_ChannelSlideAttributes(added.Stream, -2, static_cast<int>(random() % 101), -101, random() % 20);
        live.push_back(std::move(added));

        // Touch a stream that may be playing, then free one, mostly the
        // new one while one of its syncs runs.
        TLive& some = live[random() % live.size()];
        BASS_ChannelGetPosition(some.Stream);
        if (random() % 3 == 0) BASS_ChannelRemoveSync(some.Stream, some.Removable);
        if (random() % 4 == 0) BASS_ChannelSetPosition(some.Stream, (random() % StreamFrames) * 4);
        if (random() % 3 == 0) BASS_ChannelPreBuf(some.Stream, 1 + random() % 20);
        if (random() % 3 != 0)
            free(live.size() - 1, random() % 4 != 0);
        else if (live.size() > 4)
            free(0, false);
    }
    while (!live.empty()) free(0, false);
    EXPECT_EQ(LateCalls, 0);
    EXPECT_GT(calls, 0);
}

namespace {

struct TSelfFreeing {
    std::atomic<int> Calls{0};
};

void FreeOwnStream(HSYNC sync, std::uint32_t channel, std::uint32_t, void* user)
{
    auto* state = static_cast<TSelfFreeing*>(user);
    ++state->Calls;
    // Both from within the stream's own sync: neither may wait for it.
    BASS_ChannelRemoveSync(channel, sync);
    BASS_StreamFree(channel);
}

}  // namespace

TEST(BassStreamTsan, SyncsMayFreeTheirOwnStream)
{
    TTempFolder folder;
    const std::string tone = WriteTone(folder.Path());
    std::vector<std::unique_ptr<TSelfFreeing>> states;
    TRunningDevice device;
    for (int round = 0; round < 50; ++round) {
        states.push_back(std::make_unique<TSelfFreeing>());
        const HSTREAM stream = BASS_StreamCreateFile(false, tone.c_str(), 0, 0, 0);
        ASSERT_NE(stream, 0u);
        BASS_ChannelSetSync(stream, BASS_SYNC_POS, StreamFrames * 2, &FreeOwnStream, states.back().get());
        BASS_ChannelPlay(stream, false);
        // Freed from here as well, racing its sync.
        if (round % 2 == 0) BASS_StreamFree(stream);
    }
    // The others free themselves when their sync comes.
    for (size_t i = 1; i < states.size(); i += 2)
        while (states[i]->Calls == 0) std::this_thread::yield();
    for (const std::unique_ptr<TSelfFreeing>& state : states) EXPECT_LE(state->Calls, 1);
}
