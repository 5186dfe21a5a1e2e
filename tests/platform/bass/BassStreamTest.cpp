/*
 * Tests the engine's file and URL streams: lengths, end and position syncs, seeking, stop and
 * play, volume slides, refused parameters, time conversions, and freeing a stream or removing a
 * sync while a sync runs. Most tests play on device 0 through TSilentPlayback. It mixes only as
 * many frames as the test asks for and captures them, so positions and sync calls are checked to
 * the exact frame, and syncs run on the thread that advances it. Positions and lengths are bytes,
 * four to a stereo frame, built with Bytes. Tests on an installed fake device cover what depends
 * on the device: its rate, its speakers and speaker-pair routing.
 */
#include "platform/bass/Bass.h"
#include "support/AudioFiles.h"
#include "support/HttpTestServer.h"
#include "support/SilentPlayback.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <thread>

namespace {

// The rate of the written tones and of device 0 in these tests.
constexpr std::uint32_t Rate = 44100;
// Every position and length the engine reports is in bytes, four to a stereo frame.
constexpr std::uint64_t BytesPerFrame = 4;

// Frames to bytes, e.g. one second, 44100 frames, is 176400 bytes.
std::uint64_t Bytes(std::int64_t frames)
{
    return static_cast<std::uint64_t>(frames) * BytesPerFrame;
}

// Samples are interleaved stereo, so frame f starts at index 2f. Both ends are clamped to the
// vector's size: in a 3000-frame capture, first 2900 and count 200 give the 100 frames that exist.
std::vector<float> Slice(const std::vector<float>& samples, std::int64_t first, std::int64_t count)
{
    const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(samples.size(), first * 2));
    const auto end = samples.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(samples.size(), (first + count) * 2));
    return std::vector<float>(begin, end);
}

// A WAV tone of a number of frames in a folder of its own, on device 0.
struct BassStreamFixture : ::testing::Test {
    // Device is constructed with the fixture, before SetUp runs, so the stream opened here has an
    // initialised device 0 at Rate.
    void SetUp() override
    {
        Path = Dir.File(QStringLiteral("tone.wav"));
        WriteTestAudio(Path, {TTestAudioFormat::Wav, static_cast<int>(Rate), 2, ToneFrames});
        Stream = CreateFileStream(Path);
        ASSERT_NE(Stream, 0u) << BASS_ErrorGetCode();
    }
    // TearDown runs before the members are destroyed, so the stream and its syncs are freed while
    // Device and Log, their user data, still exist. Tests that free Stream themselves set it to 0
    // so it is not freed twice.
    void TearDown() override
    {
        if (Stream) BASS_StreamFree(Stream);
    }

    // Two seconds of tone, 88200 frames.
    static constexpr std::int64_t ToneFrames = 2 * Rate;
    TTempDir Dir;
    TSilentPlayback Device{Rate};
    QString Path;
    HSTREAM Stream = 0;
    // Records each sync call with its position and thread; tests read it through Count and Calls.
    TSyncLog Log;
};

}  // namespace

// Name is the instance's test name and what operator<< prints.
struct TFormatCase {
    const char* Name;
    TTestAudioFormat Format;
};

std::ostream& operator<<(std::ostream& out, const TFormatCase& c)
{
    return out << c.Name;
}

class BassStreamFormat : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(BassStreamFormat, PlaysExactlyItsLengthAndEndsWhenTheLastSampleIsHeard)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("sound") + TestAudioExtension(GetParam().Format));
    // The expected length is taken from DecodeWhole, not from the 30000 frames written.
    WriteTestAudio(path, {GetParam().Format, 44100, 2, 30000});
    const std::vector<float> decoded = DecodeWhole(path, Rate);
    const std::int64_t frames = static_cast<std::int64_t>(decoded.size() / 2);

    TSilentPlayback device(Rate);
    // WMA goes through its own create call; every other format goes through CreateFileStream.
    const HSTREAM stream = GetParam().Format == TTestAudioFormat::Wma
                               ? BASS_WMA_StreamCreateFile(false, path.toUtf8().constData(), 0, 0, 0)
                               : CreateFileStream(path);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(BASS_ChannelGetLength(stream), Bytes(frames));
    TSyncLog log;
    const HSYNC end = log.Set(stream, BASS_SYNC_END);
    ASSERT_NE(end, 0u);

    ASSERT_TRUE(BASS_ChannelPreBuf(stream, 1));
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    // One frame short of the end: the end sync has not fired, and the position is exactly that
    // frame.
    device.PlayTo(frames - 1);
    EXPECT_EQ(log.Count(end), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), Bytes(frames - 1));
    // The end sync fires when the last frame is played, on this thread, the one that advanced the
    // manual clock.
    device.PlayTo(frames);
    ASSERT_EQ(log.Count(end), 1);
    EXPECT_EQ(log.Calls()[0].Position, Bytes(frames));
    EXPECT_EQ(log.Calls()[0].Thread, std::this_thread::get_id());  // the manual clock's

    // A further second past the end: no second end call, the position stays at the end, and only
    // silence follows the decoded samples.
    device.Play(Rate);
    EXPECT_EQ(log.Count(end), 1);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), Bytes(frames));
    const std::vector<float> played = device.Captured();
    EXPECT_EQ(Slice(played, 0, frames), decoded);
    EXPECT_EQ(Slice(played, frames, Rate), std::vector<float>(2 * Rate, 0.0f));
    EXPECT_TRUE(BASS_StreamFree(stream));
}

INSTANTIATE_TEST_SUITE_P(, BassStreamFormat,
                         ::testing::Values(TFormatCase{"Wav", TTestAudioFormat::Wav},
                                           TFormatCase{"Aiff", TTestAudioFormat::Aiff},
                                           TFormatCase{"Mp3", TTestAudioFormat::Mp3},
                                           TFormatCase{"Mp2", TTestAudioFormat::Mp2},
                                           TFormatCase{"OggVorbis", TTestAudioFormat::OggVorbis},
                                           TFormatCase{"Wma", TTestAudioFormat::Wma}),
                         [](const ::testing::TestParamInfo<TFormatCase>& info) { return info.param.Name; });

using BassStream = BassStreamFixture;

// The 30-second polling bound keeps a measurement that never finishes from hanging the test.
TEST(BassStreamLong, ALongFileIsMeasuredOnItsOwnThreadAndPlaysToItsExactLength)
{
    // Without an info header only a reading of the whole file finds the
    // length; long files are measured by the stream's thread, not at open.
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("long.mp3"));
    WriteTestAudio(path, {TTestAudioFormat::Mp3VbrNoHeader, 44100, 2, 40 * 44100});
    const std::vector<float> decoded = DecodeWhole(path, Rate);
    const std::int64_t frames = static_cast<std::int64_t>(decoded.size() / 2);

    TSilentPlayback device(Rate);
    const HSTREAM stream = CreateFileStream(path);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (BASS_ChannelGetLength(stream) != Bytes(frames) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(BASS_ChannelGetLength(stream), Bytes(frames));

    TSyncLog log;
    const HSYNC end = log.Set(stream, BASS_SYNC_END);
    // Seeking to a second before the end, so one second of play reaches it exactly.
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, Bytes(frames - Rate)));
    ASSERT_TRUE(BASS_ChannelPreBuf(stream, 1));
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    device.Play(Rate);
    ASSERT_EQ(log.Count(end), 1);
    EXPECT_EQ(log.Calls()[0].Position, Bytes(frames));
    // The captured second is exactly the file's last second.
    EXPECT_EQ(Slice(device.Captured(), 0, Rate), Slice(decoded, frames - Rate, Rate));
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// A position sync at frame 44100 fires once that frame has been played, i.e. after at+1 frames.
// PlayTo(at) leaves it unfired; PlayTo(at+1) fires it with position Bytes(44101).
TEST_F(BassStream, PositionSyncFiresEachTimeItsSampleIsPlayed)
{
    const std::int64_t at = Rate;  // one second in
    const HSYNC sync = Log.Set(Stream, BASS_SYNC_POS, Bytes(at));
    ASSERT_NE(sync, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));

    Device.PlayTo(at);
    EXPECT_EQ(Log.Count(sync), 0);
    Device.PlayTo(at + 1);
    ASSERT_EQ(Log.Count(sync), 1);
    EXPECT_EQ(Log.Calls()[0].Position, Bytes(at + 1));

    // Back before it: it fires again; past it: it does not.
    ASSERT_TRUE(BASS_ChannelSetPosition(Stream, Bytes(at / 2)));
    EXPECT_EQ(BASS_ChannelGetPosition(Stream), Bytes(at / 2));
    Device.Play(at / 2 + 1);
    EXPECT_EQ(Log.Count(sync), 2);
    ASSERT_TRUE(BASS_ChannelSetPosition(Stream, Bytes(at + 100)));
    Device.Play(Rate / 2);
    EXPECT_EQ(Log.Count(sync), 2);

    // Once removed, the sync stays silent through a whole replay, and removing it again fails with
    // BASS_ERROR_HANDLE.
    EXPECT_TRUE(BASS_ChannelRemoveSync(Stream, sync));
    ASSERT_TRUE(BASS_ChannelSetPosition(Stream, 0));
    Device.Play(ToneFrames);
    EXPECT_EQ(Log.Count(sync), 2);
    EXPECT_FALSE(BASS_ChannelRemoveSync(Stream, sync));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// With nothing listening, device 0 sums nothing, and its streams still
// move on, fire their syncs and end on the same frames.
TEST_F(BassStream, UnheardDeviceZeroPlaysItsStreamsOnAsWhenListenedTo)
{
    // Nothing is captured from here on (checked at the end), while positions and syncs are checked
    // as usual.
    Device.StopCapturing();
    const HSYNC sync = Log.Set(Stream, BASS_SYNC_POS, Bytes(Rate));
    const HSYNC end = Log.Set(Stream, BASS_SYNC_END);
    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));

    Device.PlayTo(Rate);
    EXPECT_EQ(BASS_ChannelGetPosition(Stream), Bytes(Rate));
    EXPECT_EQ(Log.Count(sync), 0);
    Device.PlayTo(Rate + 1);
    ASSERT_EQ(Log.Count(sync), 1);
    EXPECT_EQ(Log.Calls()[0].Position, Bytes(Rate + 1));
    Device.PlayTo(ToneFrames - 1);
    EXPECT_EQ(Log.Count(end), 0);
    Device.PlayTo(ToneFrames + Rate);
    ASSERT_EQ(Log.Count(end), 1);
    // Calls()[1]: the position sync's call came first.
    EXPECT_EQ(Log.Calls()[1].Position, Bytes(ToneFrames));
    EXPECT_EQ(BASS_ChannelGetPosition(Stream), Bytes(ToneFrames));
    EXPECT_TRUE(Device.Captured().empty());
}

TEST_F(BassStream, SeekingPlaysOnFromTheExactSample)
{
    const std::vector<float> decoded = DecodeWhole(Path, Rate);
    // Positions mid-file, at frame 1, near the end and at 0; each round starts from wherever the
    // previous round stopped.
    const std::int64_t targets[] = {12345, 1, ToneFrames - 300, 0};
    for (const std::int64_t target : targets) {
        SCOPED_TRACE(target);
        // Three bytes into the frame; the captured audio and the position show that playback
        // starts at the frame itself.
        ASSERT_TRUE(BASS_ChannelSetPosition(Stream, Bytes(target) + 3));  // within the frame
        ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
        // Device.Frames() marks where this round's capture begins, so Captured(start) holds only
        // this round.
        const std::int64_t start = Device.Frames();
        Device.Play(200);
        EXPECT_TRUE(BASS_ChannelStop(Stream));
        EXPECT_EQ(Device.Captured(start), Slice(decoded, target, 200));
        EXPECT_EQ(BASS_ChannelGetPosition(Stream), Bytes(target + 200));
    }
    // One frame past the end is refused, and the position stays where the last round left it:
    // target 0 plus 200 frames.
    EXPECT_FALSE(BASS_ChannelSetPosition(Stream, Bytes(ToneFrames + 1)));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    EXPECT_EQ(BASS_ChannelGetPosition(Stream), Bytes(200));

    // The end is a position: playing there ends at once.
    const HSYNC end = Log.Set(Stream, BASS_SYNC_END);
    // Exactly ToneFrames is accepted, and one frame of play fires the end sync.
    ASSERT_TRUE(BASS_ChannelSetPosition(Stream, Bytes(ToneFrames)));
    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
    Device.Play(1);
    EXPECT_EQ(Log.Count(end), 1);
}

TEST_F(BassStream, StopKeepsThePositionAndPlayGoesOnFromIt)
{
    const std::vector<float> decoded = DecodeWhole(Path, Rate);
    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
    Device.Play(10000);
    ASSERT_TRUE(BASS_ChannelStop(Stream));
    // Stopped for 5000 frames: the position stays at 10000, and the capture shows 10000 zero
    // samples (5000 stereo frames).
    Device.Play(5000);
    EXPECT_EQ(BASS_ChannelGetPosition(Stream), Bytes(10000));
    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
    Device.Play(3000);
    EXPECT_EQ(BASS_ChannelGetPosition(Stream), Bytes(13000));

    const std::vector<float> played = Device.Captured();
    EXPECT_EQ(Slice(played, 0, 10000), Slice(decoded, 0, 10000));
    EXPECT_EQ(Slice(played, 10000, 5000), std::vector<float>(10000, 0.0f));
    // Frames 15000 onward of the capture continue the file from frame 10000.
    EXPECT_EQ(Slice(played, 15000, 3000), Slice(decoded, 10000, 3000));
}

TEST_F(BassStream, PlayAfterTheEndStartsAgainAndRestartGoesBackToTheStart)
{
    const HSYNC end = Log.Set(Stream, BASS_SYNC_END);
    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
    Device.Play(ToneFrames);
    ASSERT_EQ(Log.Count(end), 1);
    // After the end, play without restart starts from frame 0: 1000 frames give position 1000.
    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
    Device.Play(1000);
    EXPECT_EQ(BASS_ChannelGetPosition(Stream), Bytes(1000));
    // Restart goes back to 0 from frame 1000, so 10 frames give position 10.
    ASSERT_TRUE(BASS_ChannelPlay(Stream, true));
    Device.Play(10);
    EXPECT_EQ(BASS_ChannelGetPosition(Stream), Bytes(10));
}

TEST_F(BassStream, SlideRampsTheVolumePerSampleAndReportsWhenComplete)
{
    const std::vector<float> decoded = DecodeWhole(Path, Rate);
    const HSYNC slide = Log.Set(Stream, BASS_SYNC_SLIDE);
    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
    Device.Play(1000);
    ASSERT_TRUE(BASS_ChannelSlideAttributes(Stream, -2, 0, -101, 500));
    // 500 ms at 44100 is 22050 frames.
    const std::int64_t slideFrames = Rate / 2;
    Device.Play(slideFrames / 2);
    std::uint32_t freq = 0;
    std::uint32_t volume = 0;
    int pan = 7;
    ASSERT_TRUE(BASS_ChannelGetAttributes(Stream, &freq, &volume, &pan));
    EXPECT_EQ(freq, Rate);
    // Halfway through the slide, the volume reads 50 of 100.
    EXPECT_EQ(volume, 50u);
    EXPECT_EQ(pan, 0);
    Device.Play(slideFrames / 2 - 1);
    EXPECT_EQ(Log.Count(slide), 0);
    // The slide sync fires on the slide's last frame: not after 22049 frames, but after one more.
    Device.Play(1);
    ASSERT_EQ(Log.Count(slide), 1);
    Device.Play(1000);
    EXPECT_EQ(Log.Count(slide), 1);

    const std::vector<float> played = Device.Captured();
    for (std::int64_t i = 0; i < slideFrames; i += 97) {
        // A linear gain per frame, e.g. frame 11025 of the slide is at 0.5. The slide began after
        // 1000 played frames, hence the offset in the index.
        const float gain = 1.0f - static_cast<float>(i) / static_cast<float>(slideFrames);
        const size_t at = static_cast<size_t>(1000 + i) * 2;
        ASSERT_NEAR(played[at], decoded[at] * gain, 1e-5) << i;
        ASSERT_NEAR(played[at + 1], decoded[at + 1] * gain, 1e-5) << i;
    }
    // After the slide, the output is silent.
    EXPECT_EQ(Slice(played, 1000 + slideFrames, 1000), std::vector<float>(2000, 0.0f));
    ASSERT_TRUE(BASS_ChannelGetAttributes(Stream, &freq, &volume, &pan));
    EXPECT_EQ(volume, 0u);
    // Playing on silently, as a faded stream does.
    EXPECT_EQ(BASS_ChannelGetPosition(Stream), Bytes(1000 + slideFrames + 1000));
}

TEST_F(BassStream, SlideOfNoTimeCompletesAtOnceAndAVolumeEndsASlideWithoutItsSync)
{
    const HSYNC slide = Log.Set(Stream, BASS_SYNC_SLIDE);
    // A slide of no time completes within the call, so its sync runs on the calling thread.
    ASSERT_TRUE(BASS_ChannelSlideAttributes(Stream, -2, 30, -101, 0));
    ASSERT_EQ(Log.Count(slide), 1);
    EXPECT_EQ(Log.Calls()[0].Thread, std::this_thread::get_id());
    std::uint32_t volume = 0;
    ASSERT_TRUE(BASS_ChannelGetAttributes(Stream, nullptr, &volume, nullptr));
    EXPECT_EQ(volume, 30u);

    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
    ASSERT_TRUE(BASS_ChannelSlideAttributes(Stream, -2, 100, -101, 100));
    Device.Play(100);
    // Setting the volume during the slide ends it, and the slide's sync is not called (Count stays
    // 1).
    ASSERT_TRUE(BASS_ChannelSetAttributes(Stream, -1, 80, -101));
    ASSERT_TRUE(BASS_ChannelGetAttributes(Stream, nullptr, &volume, nullptr));
    EXPECT_EQ(volume, 80u);
    Device.Play(Rate);
    EXPECT_EQ(Log.Count(slide), 1);

    // A volume change ramps over a few milliseconds, then holds.
    const std::vector<float> decoded = DecodeWhole(Path, Rate);
    const std::vector<float> played = Device.Captured();
    // Starting 10 ms (441 frames) after the change, every 101st left sample is at a steady 0.8 of
    // the file.
    for (std::int64_t frame = 100 + Rate / 100; frame < 100 + Rate; frame += 101)
        ASSERT_NEAR(played[frame * 2], decoded[frame * 2] * 0.8f, 1e-6) << frame;
}

TEST_F(BassStream, FreedStreamsAndRefusedCallsFailWithZeroedOutputs)
{
    const HSYNC end = Log.Set(Stream, BASS_SYNC_END);
    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
    // Freed ten frames before its end: playing on never fires the end sync.
    Device.Play(ToneFrames - 10);
    ASSERT_TRUE(BASS_StreamFree(Stream));
    const HSTREAM freed = Stream;
    Stream = 0;
    Device.Play(ToneFrames);
    EXPECT_EQ(Log.Count(end), 0);

    EXPECT_FALSE(BASS_StreamFree(freed));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // Set to 1 beforehand, so the zeroes below show the refused call wrote its outputs.
    std::uint32_t freq = 1;
    std::uint32_t volume = 1;
    int pan = 1;
    EXPECT_FALSE(BASS_ChannelGetAttributes(freed, &freq, &volume, &pan));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(freq, 0u);
    EXPECT_EQ(volume, 0u);
    EXPECT_EQ(pan, 0);
    EXPECT_EQ(BASS_ChannelGetLength(freed), BASS_POSITION_ERROR);
    EXPECT_EQ(BASS_ChannelGetPosition(freed), BASS_POSITION_ERROR);
    EXPECT_LT(BASS_ChannelBytes2Seconds(freed, 0), 0.0);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(freed, 1.0), BASS_POSITION_ERROR);
    EXPECT_FALSE(BASS_ChannelPlay(freed, false));
    EXPECT_EQ(BASS_ChannelSetSync(freed, BASS_SYNC_END, 0, &TSyncLog::Proc, &Log), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(BassStream, ParametersOutOfRangeAreRefusedWithCode20)
{
    struct TCase {
        const char* Name;
        std::function<bool()> Call;
        int Error;
    };
    const QByteArray path = Path.toUtf8();
    const TCase cases[] = {
        {"speaker pair 6", [&] { return CreateFileStream(Path, BASS_SPEAKER_PAIR(6)) != 0; }, BASS_ERROR_ILLPARAM},
        {"unknown flag", [&] { return CreateFileStream(Path, 0x4) != 0; }, BASS_ERROR_ILLPARAM},
        {"memory stream", [&] { return BASS_StreamCreateFile(true, path.constData(), 0, 0, 0) != 0; },
         BASS_ERROR_ILLPARAM},
        {"part of a file", [&] { return BASS_StreamCreateFile(false, path.constData(), 44, 0, 0) != 0; },
         BASS_ERROR_ILLPARAM},
        {"device -1", [] { return BASS_Init(-1, 44100, 0, nullptr, nullptr); }, BASS_ERROR_ILLPARAM},
        {"absurd rate", [] { return BASS_Init(0, 50'000'000, 0, nullptr, nullptr); }, BASS_ERROR_ILLPARAM},
        {"negative slide", [&] { return BASS_ChannelSlideAttributes(Stream, -2, 0, -101, std::uint32_t(-2000)); },
         BASS_ERROR_ILLPARAM},
        {"volume 101", [&] { return BASS_ChannelSetAttributes(Stream, -1, 101, -101); }, BASS_ERROR_ILLPARAM},
        {"slide to 101", [&] { return BASS_ChannelSlideAttributes(Stream, -2, 101, -101, 10); }, BASS_ERROR_ILLPARAM},
        {"a rate", [&] { return BASS_ChannelSetAttributes(Stream, 22050, 50, -101); }, BASS_ERROR_ILLPARAM},
        {"a balance", [&] { return BASS_ChannelSetAttributes(Stream, -1, 50, -1); }, BASS_ERROR_ILLPARAM},
        {"no sync procedure", [&] { return BASS_ChannelSetSync(Stream, BASS_SYNC_END, 0, nullptr, nullptr) != 0; },
         BASS_ERROR_ILLPARAM},
        {"sync flags", [&] { return Log.Set(Stream, BASS_SYNC_END | 0x80000000u) != 0; }, BASS_ERROR_ILLTYPE},
        {"negative seconds", [&] { return BASS_ChannelSeconds2Bytes(Stream, -0.5) != BASS_POSITION_ERROR; },
         BASS_ERROR_ILLPARAM},
    };
    // The error is read right after each call, since it is the error of the last call made. Most
    // cases give BASS_ERROR_ILLPARAM; bad sync flags give BASS_ERROR_ILLTYPE.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(c.Call());
        EXPECT_EQ(BASS_ErrorGetCode(), c.Error);
    }
    std::uint32_t volume = 0;
    ASSERT_TRUE(BASS_ChannelGetAttributes(Stream, nullptr, &volume, nullptr));
    // The refused calls left the stream at full volume.
    EXPECT_EQ(volume, 100u);  // nothing was changed by the refused calls
}

TEST_F(BassStream, TimeConversionsAreWholeFramesAtTheStreamRate)
{
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(Stream, Bytes(Rate)), 1.0);
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(Stream, Bytes(Rate / 2)), 0.5);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(Stream, 1.0), Bytes(Rate));
    // 12.9 s is exactly 568890 frames at 44100.
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(Stream, 12.9), Bytes(568890));
    // Half a frame's time gives no bytes: only whole frames are counted.
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(Stream, 1.0 / Rate * 0.5), 0u);
    // Frames to seconds and back lands on the same frame, up to 7938000 frames (180 s).
    for (std::int64_t frame : {1, 7, 44099, 568890, 7938000}) {
        const double seconds = BASS_ChannelBytes2Seconds(Stream, Bytes(frame));
        EXPECT_EQ(BASS_ChannelSeconds2Bytes(Stream, seconds), Bytes(frame)) << frame;
    }
    EXPECT_LT(BASS_ChannelBytes2Seconds(Stream, BASS_POSITION_ERROR), 0.0);
}

TEST_F(BassStream, RemovingASyncWaitsForItsRunningCall)
{
    // The sync is called on a thread of its own, and lingers there until
    // the test has started to remove it.
    struct TState {
        std::atomic<bool> Entered{false};
        std::atomic<bool> Removing{false};
        std::atomic<bool> Finished{false};
    } state;
    auto proc = [](HSYNC, std::uint32_t, std::uint32_t, void* user) {
        auto* s = static_cast<TState*>(user);
        s->Entered = true;
        while (!s->Removing) std::this_thread::yield();
        // Long enough for a remove that does not wait to return first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s->Finished = true;
    };
    // The sync is due at frame 100, well inside the 1000 frames the player thread plays.
    const HSYNC sync = BASS_ChannelSetSync(Stream, BASS_SYNC_POS, Bytes(100), proc, &state);
    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
    std::thread player([this] { Device.PlayTo(1000); });
    while (!state.Entered) std::this_thread::yield();
    state.Removing = true;
    // Remove must block until the running call returns; Finished already being true proves it
    // waited.
    EXPECT_TRUE(BASS_ChannelRemoveSync(Stream, sync));
    EXPECT_TRUE(state.Finished);
    player.join();
}

TEST_F(BassStream, FreeingAStreamWaitsForItsRunningSyncAndNoneFiresAfterwards)
{
    struct TState {
        std::atomic<bool> Entered{false};
        std::atomic<bool> Freeing{false};
        std::atomic<bool> Finished{false};
        std::atomic<int> Calls{0};
    } state;
    auto proc = [](HSYNC, std::uint32_t, std::uint32_t, void* user) {
        auto* s = static_cast<TState*>(user);
        ++s->Calls;
        s->Entered = true;
        while (!s->Freeing) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s->Finished = true;
    };
    // Two syncs due one frame apart, so both fall in the same mixed block.
    ASSERT_NE(BASS_ChannelSetSync(Stream, BASS_SYNC_POS, Bytes(100), proc, &state), 0u);
    ASSERT_NE(BASS_ChannelSetSync(Stream, BASS_SYNC_POS, Bytes(101), proc, &state), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(Stream, false));
    std::thread player([this] { Device.PlayTo(1000); });
    while (!state.Entered) std::this_thread::yield();
    state.Freeing = true;
    // Free must wait for the running sync, and the sync due at frame 101 must never be called.
    EXPECT_TRUE(BASS_StreamFree(Stream));
    // Cleared so TearDown does not free the stream a second time.
    Stream = 0;
    EXPECT_TRUE(state.Finished);
    player.join();
    EXPECT_EQ(state.Calls, 1);  // the second one was due in the same block
}

TEST_F(BassStream, AColonInAFileNameIsPartOfTheName)
{
    const QString saved = QDir::currentPath();
    // Relative names below are resolved in the fixture's folder.
    ASSERT_TRUE(QDir::setCurrent(Dir.Path()));
    // Names that look like a scheme or a drive are opened as plain relative files.
    for (const char* name : {"file:tone.wav", "http:tone.wav", "a:b:c.wav"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QFile::copy(Path, Dir.File(QString::fromUtf8(name))));
        const HSTREAM stream = BASS_StreamCreateFile(false, name, 0, 0, 0);
        EXPECT_NE(stream, 0u) << BASS_ErrorGetCode();
        EXPECT_EQ(BASS_ChannelGetLength(stream), Bytes(ToneFrames));
        BASS_StreamFree(stream);
    }
    // A missing file whose name has a colon fails with BASS_ERROR_FILEOPEN.
    EXPECT_EQ(BASS_StreamCreateFile(false, "nothing:here.wav", 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    QDir::setCurrent(saved);
}

TEST_F(BassStream, UrlsAreOnlyHttpOrHttps)
{
    const QByteArray file = "file://" + Path.toUtf8();
    for (const QByteArray& url : {file, QByteArray("ftp://127.0.0.1/a.mp3"), Path.toUtf8()}) {
        EXPECT_EQ(BASS_StreamCreateURL(url.constData(), 0, 0, nullptr, nullptr), 0u) << url.constData();
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    }
}

TEST(BassStreamDevice, StreamsNeedAnInitialisedCurrentDeviceWithTheirSpeakers)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("tone.wav"));
    WriteTestAudio(path, {TTestAudioFormat::Wav, 44100, 2, 1000});
    // A fake with one four-speaker device, not yet initialised.
    InstallFakeBass({{"Quad", 4, BASS_OK}});
    EXPECT_EQ(CreateFileStream(path), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    ASSERT_TRUE(BASS_Init(1, 48000, 0, nullptr, nullptr));
    // Pair 3 would use channels 4 and 5, past a four-speaker device, so it fails with
    // BASS_ERROR_SPEAKER; pair 2, channels 2 and 3, fits.
    EXPECT_EQ(CreateFileStream(path, BASS_SPEAKER_PAIR(3)), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_SPEAKER);
    const HSTREAM stream = CreateFileStream(path, BASS_SPEAKER_PAIR(2));
    ASSERT_NE(stream, 0u);
    // Measured at the device's rate.
    EXPECT_EQ(BASS_ChannelGetLength(stream), Bytes(1000 * 48000 / 44100 + 1));
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(stream, 1.0), Bytes(48000));
    BASS_StreamFree(stream);
}

TEST(BassStreamDevice, SpeakerPairsRouteEachStreamToItsChannels)
{
    TTempDir dir;
    TSilentPlayback silent(Rate, {{"Surround", 8, BASS_OK}});
    ASSERT_TRUE(BASS_Init(1, Rate, 0, nullptr, nullptr));
    struct TPlaying {
        std::uint32_t Flags;
        int FirstChannel;
        std::int64_t Frames;
        HSTREAM Stream = 0;
        HSYNC End = 0;
        std::vector<float> Decoded;
    };
    // The default goes to channels 0-1, pair 2 to channels 2-3 and pair 4 to channels 6-7.
    // Channels 4 and 5 stay unused, which is checked at the end.
    std::vector<TPlaying> streams = {{0, 0, 3000, 0, 0, {}}, {BASS_SPEAKER_PAIR(2), 2, 5000, 0, 0, {}},
                                     {BASS_SPEAKER_PAIR(4), 6, 4000, 0, 0, {}}};
    TSyncLog log;
    for (TPlaying& s : streams) {
        const QString path = dir.File(QString::number(s.FirstChannel) + QStringLiteral(".wav"));
        WriteTestAudio(path, {TTestAudioFormat::Wav, static_cast<int>(Rate), 2, s.Frames});
        s.Decoded = DecodeWhole(path, Rate);
        s.Stream = CreateFileStream(path, s.Flags);
        ASSERT_NE(s.Stream, 0u) << BASS_ErrorGetCode();
        s.End = log.Set(s.Stream, BASS_SYNC_END);
        ASSERT_TRUE(BASS_ChannelPreBuf(s.Stream, 1000));
    }
    const std::shared_ptr<TFakeBassPlayback> playback = silent.Cards().Playback(1);
    // The card's PCM is opened once, at BASS_Init, and not reopened per stream.
    EXPECT_EQ(playback->Openings(), 1);  // held from the initialisation on
    for (TPlaying& s : streams) ASSERT_TRUE(BASS_ChannelPlay(s.Stream, false));
    for (TPlaying& s : streams) {
        ASSERT_TRUE(log.WaitFor(s.End, 1));
        EXPECT_EQ(BASS_ChannelGetPosition(s.Stream), Bytes(s.Frames));
    }
    for (TPlaying& s : streams) BASS_StreamFree(s.Stream);

    ASSERT_EQ(playback->Channels(), 8);
    const std::vector<float> samples = playback->Samples();
    // The streams began in the same block or in neighbouring ones.
    for (const TPlaying& s : streams) {
        // A stream's first frame in the capture is found from its first non-zero left sample, less
        // the leading silent frames of its own decoded tone. All its frames must then match
        // exactly on both channels of its pair.
        const size_t frames = samples.size() / 8;
        size_t heard = 0;
        while (heard < frames && samples[heard * 8 + s.FirstChannel] == 0.0f) ++heard;
        size_t lead = 0;
        while (s.Decoded[lead * 2] == 0.0f) ++lead;
        ASSERT_GE(heard, lead);
        const size_t first = heard - lead;
        ASSERT_LE(first + s.Frames, frames);
        for (std::int64_t i = 0; i < s.Frames; ++i) {
            ASSERT_EQ(samples[(first + i) * 8 + s.FirstChannel], s.Decoded[i * 2]) << s.FirstChannel << " " << i;
            ASSERT_EQ(samples[(first + i) * 8 + s.FirstChannel + 1], s.Decoded[i * 2 + 1]);
        }
    }
    for (size_t frame = 0; frame < samples.size() / 8; ++frame)
        for (int channel : {4, 5}) ASSERT_EQ(samples[frame * 8 + channel], 0.0f) << frame;
}

namespace {

// An HTTP answer with an MPEG audio body, sent with the given framing.
THttpTestServer::TAnswer Audio(const QByteArray& body, THttpTestServer::TFraming framing)
{
    THttpTestServer::TAnswer answer;
    answer.ContentType = "audio/mpeg";
    answer.Body = body;
    answer.Framing = framing;
    return answer;
}

}  // namespace

TEST(BassStreamUrl, LiveStreamPlaysWithoutLengthOrSeekingUntilItsServerCloses)
{
    // Proxy variables are cleared so the request goes straight to the local test server.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("live.mp3"));
    WriteTestAudio(path, {TTestAudioFormat::Mp3, static_cast<int>(Rate), 2, Rate});
    const std::vector<float> decoded = DecodeWhole(path, Rate);
    THttpTestServer server(Audio(ReadFileBytes(path), THttpTestServer::TFraming::Close));

    TSilentPlayback device(Rate);
    const HSTREAM stream = BASS_StreamCreateURL(server.Url().constData(), 0, 0, nullptr, nullptr);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    // A live stream has no length and cannot seek: both fail with BASS_ERROR_NOTAVAIL.
    EXPECT_EQ(BASS_ChannelGetLength(stream), BASS_POSITION_ERROR);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    EXPECT_FALSE(BASS_ChannelSetPosition(stream, 0));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);

    TSyncLog log;
    const HSYNC end = log.Set(stream, BASS_SYNC_END);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    device.Play(Rate / 2);
    // Half a second of play gives exactly that position.
    EXPECT_EQ(BASS_ChannelGetPosition(stream), Bytes(Rate / 2));
    device.Play(2 * Rate);
    ASSERT_EQ(log.Count(end), 1);
    // Without the file's trimming information the stream may hold more.
    const std::uint64_t played = log.Calls()[0].Position;
    EXPECT_GE(played, Bytes(static_cast<std::int64_t>(decoded.size() / 2)));
    const std::vector<float> captured = device.Captured();
    // A peak above 0.4 shows the tone itself was heard, not silence.
    EXPECT_GT(*std::max_element(captured.begin(), captured.end()), 0.4f);
    // Once ended, the stream cannot be played again.
    EXPECT_FALSE(BASS_ChannelPlay(stream, false));  // it cannot start again
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    BASS_StreamFree(stream);
}
