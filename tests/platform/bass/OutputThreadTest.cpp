/*
 * Runs the audio engine against a fake card that plays frames in real time and records them, then
 * checks what it played. The checks cover: a stalled network stream leaves other streams unbroken,
 * syncs fire close to when their frame is heard, pause, stop and free go silent within one period,
 * and a lost card is reported and reopened. Positions come from the engine in bytes and are turned
 * into frames by Frames. StartOf finds where a tone begins in the card's samples. Holds and
 * LastSound then compare frames from that point and find where the sound ends. The fixture
 * installs the fake before each test, so BASS_Init in a test opens the fake card.
 */
#include "platform/bass/Bass.h"
#include "support/AudioFiles.h"
#include "support/FakeBassBackend.h"
#include "support/HttpTestServer.h"
#include "support/SilentPlayback.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

// The engine on a paced output: a card that consumes frames in real time
// and reports its delay, so that what is heard, and when, can be judged.

namespace {

// Sample rate in frames per second, used for every tone written, every BASS_Init and every frame
// count below.
constexpr std::uint32_t Rate = 44100;
// At 44100 this is 441 frames, 10 ms; the tests let silence and sync calls come late by at most
// one or two of these.
constexpr std::int64_t Period = Rate / 100;  // the paced output's
// The tones are stereo, and the engine's byte positions and sync points are turned into frames at
// four bytes each.
constexpr std::uint64_t BytesPerFrame = 4;

// Integer division drops a partial frame, so 17 bytes give 4 frames.
std::int64_t Frames(std::uint64_t bytes)
{
    return static_cast<std::int64_t>(bytes / BytesPerFrame);
}

// Waits, for a generous time, until a condition holds; proves that it
// comes, measures nothing.
template <typename TCondition>
bool Eventually(TCondition condition)
{
    // Thirty seconds is only a ceiling; a condition that never comes fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Polls every 2 ms, so each check costs little and the condition is seen soon after it
        // turns true.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The first frame of a channel pair of a device's samples that starts the
// decoded audio, or -1.
std::int64_t StartOf(const std::vector<float>& samples, int channels, int first, const std::vector<float>& decoded)
{
    // Requiring 64 frames in a row, not one, keeps a single coincident frame from being taken as
    // the start.
    constexpr std::int64_t Window = 64;
    // The samples are interleaved per device frame, so 400 floats on a four-channel card are 100
    // frames.
    const std::int64_t frames = static_cast<std::int64_t>(samples.size()) / channels;
    // Stops where fewer than Window frames remain, so a capture shorter than 64 frames gives -1;
    // the decoded audio must hold at least 64 frames.
    for (std::int64_t at = 0; at + Window <= frames; ++at) {
        bool same = true;
        // Both samples of the pair must match the decoded left and right samples, and the scan of
        // a window stops at its first mismatch.
        for (std::int64_t i = 0; i < Window && same; ++i)
            same = samples[(at + i) * channels + first] == decoded[i * 2]
                   && samples[(at + i) * channels + first + 1] == decoded[i * 2 + 1];
        // The earliest matching frame is returned, so later repeats of the same audio are never
        // reported.
        if (same) return at;
    }
    return -1;
}

// Removes proxy settings from the environment in both letter cases, so the URL streams here go
// straight to the local test server.
void ClearProxies()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

// A WAV answer that sends its first frames and then nothing more, the
// connection held open: a reader that blocks.
THttpTestServer::TAnswer StallingAfter(const QString& path, std::int64_t frames)
{
    // The whole WAV file is read, header included; only its length is cut below.
    const QByteArray file = ReadFileBytes(path);
    // Skips the four-byte chunk id and its four-byte size after the first "data" found, to land on
    // the first audio byte.
    const auto audio = file.indexOf("data") + 8;
    THttpTestServer::TAnswer answer;
    answer.ContentType = "audio/wav";
    // Keeps the header plus frames times four bytes, so Rate / 2 frames send 88200 bytes of audio
    // and no more.
    answer.Body = file.left(audio + static_cast<qsizetype>(frames * BytesPerFrame));
    answer.Framing = THttpTestServer::TFraming::Close;
    answer.Stall = true;
    return answer;
}

// Each test gets a fresh fake and a fresh temporary directory; the fake is in place before the
// test's own BASS_Init.
struct PacedOutput : ::testing::Test {
    void SetUp() override { Fake = InstallFakeBass(Devices()); }
    // A four-channel card, which is why the captured samples are read four to a frame and streams
    // can go to pair 1 or pair 2.
    virtual std::vector<TFakeBassDevice> Devices() { return {{"Paced card", 4, BASS_OK}}; }

    // Writes a stereo WAV tone of the given length at Rate into the temporary directory and
    // returns its path.
    QString Tone(const char* name, std::int64_t frames)
    {
        const QString path = Dir.File(QString::fromLatin1(name));
        WriteTestAudio(path, {TTestAudioFormat::Wav, static_cast<int>(Rate), 2, frames});
        return path;
    }

    TTempDir Dir;
    // Assigning another installed fake, as the lost-output test does, replaces the card for the
    // rest of that test.
    TFakeBass Fake{};
};

}  // namespace

TEST_F(PacedOutput, AStalledStreamFallsSilentWhileTheOtherPlaysOnWithoutAGap)
{
    ClearProxies();
    // 66150 frames, one and a half seconds, on channels 0 and 1 of the card.
    const QString healthyPath = Tone("healthy.wav", Rate * 3 / 2);
    const std::vector<float> healthyAudio = DecodeWhole(healthyPath, Rate);
    const QString stallingPath = Tone("stalling.wav", 2 * Rate);
    // The server sends 22050 frames, a quarter of the stalling file, then holds the connection
    // open.
    THttpTestServer server(StallingAfter(stallingPath, Rate / 2));

    ASSERT_TRUE(BASS_Init(1, Rate, 0, nullptr, nullptr));
    const HSTREAM healthy = CreateFileStream(healthyPath, BASS_SPEAKER_PAIR(1));
    const HSTREAM stalling = BASS_StreamCreateURL(server.Url().constData(), 0, BASS_SPEAKER_PAIR(2), nullptr, nullptr);
    ASSERT_NE(healthy, 0u) << BASS_ErrorGetCode();
    ASSERT_NE(stalling, 0u) << BASS_ErrorGetCode();
    TSyncLog log;
    const HSYNC end = log.Set(healthy, BASS_SYNC_END);
    // The healthy stream gets its buffer filled before play, so its start does not depend on
    // decoding keeping pace.
    ASSERT_TRUE(BASS_ChannelPreBuf(healthy, 2000));
    // The stalling stream starts first, so the healthy one begins while the other is already
    // waiting on the network.
    ASSERT_TRUE(BASS_ChannelPlay(stalling, false));
    ASSERT_TRUE(BASS_ChannelPlay(healthy, false));
    ASSERT_TRUE(log.WaitFor(end, 1));

    // Played to its last frame even though the other stream never finished.
    EXPECT_EQ(Frames(BASS_ChannelGetPosition(healthy)), Rate * 3 / 2);
    EXPECT_EQ(BASS_ChannelGetUnderruns(healthy), 0u);
    // The stalled one was heard only as far as its data went.
    EXPECT_LE(Frames(BASS_ChannelGetPosition(stalling)), Rate / 2);
    // The stall shows up as underruns of the stalling stream only.
    EXPECT_GT(BASS_ChannelGetUnderruns(stalling), 0u);
    BASS_StreamFree(stalling);
    BASS_StreamFree(healthy);

    const std::shared_ptr<TFakeBassPlayback> playback = Fake.Backend->Playback(1);
    const std::vector<float> samples = playback->Samples();
    // Looks for the healthy tone on channels 0 and 1 of the four-channel capture.
    const std::int64_t start = StartOf(samples, 4, 0, healthyAudio);
    ASSERT_GE(start, 0);
    // Compares all 66150 frames from the start; a gap or a lost frame shifts the audio and fails
    // at the first differing index.
    for (std::int64_t i = 0; i < Rate * 3 / 2; ++i) {
        ASSERT_EQ(samples[static_cast<size_t>((start + i) * 4)], healthyAudio[static_cast<size_t>(i * 2)]) << i;
        ASSERT_EQ(samples[static_cast<size_t>((start + i) * 4 + 1)], healthyAudio[static_cast<size_t>(i * 2 + 1)]) << i;
    }
}

TEST(SilentOutput, TheClockOfDeviceZeroNeverWaitsForAStalledStream)
{
    ClearProxies();
    TTempDir dir;
    const QString healthyPath = dir.File(QStringLiteral("healthy.wav"));
    WriteTestAudio(healthyPath, {TTestAudioFormat::Wav, static_cast<int>(Rate), 2, 3 * Rate / 2});
    const QString stallingPath = dir.File(QStringLiteral("stalling.wav"));
    WriteTestAudio(stallingPath, {TTestAudioFormat::Wav, static_cast<int>(Rate), 2, 2 * Rate});
    THttpTestServer server(StallingAfter(stallingPath, Rate / 2));

    // A device without sound that advances its clock only when RunClockTo is called.
    TSilentPlayback device(Rate);
    // No speaker flags here, unlike the paced tests, since this device only runs its clock.
    const HSTREAM healthy = CreateFileStream(healthyPath);
    const HSTREAM stalling = BASS_StreamCreateURL(server.Url().constData(), 0, 0, nullptr, nullptr);
    ASSERT_NE(healthy, 0u) << BASS_ErrorGetCode();
    ASSERT_NE(stalling, 0u) << BASS_ErrorGetCode();
    ASSERT_TRUE(BASS_ChannelPlay(stalling, false));
    ASSERT_TRUE(BASS_ChannelPlay(healthy, false));
    // Each step returns although one stream can never deliver what it asks
    // for; the healthy one is given the time to decode its next quarter
    // second, which the manual clock takes at once.
    for (std::uint32_t step = 1; step <= 4; ++step) {
        // 300 ms of buffer covers the 250 ms the next step takes, so the healthy stream never runs
        // short.
        ASSERT_TRUE(BASS_ChannelPreBuf(healthy, 300));
        device.RunClockTo(step * Rate / 4);
    }
    // Exactly Rate frames, the point the clock was run to after four steps.
    EXPECT_EQ(Frames(BASS_ChannelGetPosition(healthy)), Rate);
    // No further than the 22050 frames the server sent.
    EXPECT_LE(Frames(BASS_ChannelGetPosition(stalling)), Rate / 2);
    EXPECT_GT(BASS_ChannelGetUnderruns(stalling), 0u);
    BASS_StreamFree(stalling);
    BASS_StreamFree(healthy);
}

namespace {

// What the output had really played when a sync was called.
struct THeardAtSync {
    std::int64_t Position;  // the stream's position the engine reported
    std::int64_t Heard;     // the device frames the paced output had played
};

// Passed to the engine as the sync's user data; calls come on the engine's thread while the test
// reads Calls, hence the lock.
struct TSyncWatch {
    // Must be set before any sync can fire, as Proc reads it without a check.
    TFakeBassPlayback* Playback = nullptr;
    std::mutex Lock;
    std::vector<std::pair<HSYNC, THeardAtSync>> Calls;

    static void Proc(HSYNC sync, std::uint32_t channel, std::uint32_t, void* user)
    {
        auto* watch = static_cast<TSyncWatch*>(user);
        // The position first: read after the card's count, it could run
        // ahead of it by the time between the two reads.
        const std::int64_t position = Frames(BASS_ChannelGetPosition(channel));
        const std::int64_t heard = watch->Playback->Heard();
        // The lock covers only the append; both reads are taken before it, so waiting on it cannot
        // delay them.
        const std::lock_guard<std::mutex> lock(watch->Lock);
        watch->Calls.push_back({sync, {position, heard}});
    }
};

}  // namespace

TEST_F(PacedOutput, SyncsComeWithinAPeriodOfTheirHeardSampleAndPositionsAreNeverAhead)
{
    // One second, 44100 frames.
    constexpr std::int64_t Length = Rate;
    const QString path = Tone("tone.wav", Length);
    const std::vector<float> decoded = DecodeWhole(path, Rate);
    ASSERT_TRUE(BASS_Init(1, Rate, 0, nullptr, nullptr));
    const HSTREAM stream = CreateFileStream(path);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    const std::shared_ptr<TFakeBassPlayback> playback = Fake.Backend->Playback(1);
    TSyncWatch watch;
    watch.Playback = playback.get();
    // Points early, in the middle and within the last 100 ms.
    const std::vector<std::int64_t> points = {Rate / 10, Rate / 2, Length - Rate / 20, Length - 100};
    std::vector<std::pair<HSYNC, std::int64_t>> syncs;
    for (const std::int64_t point : points)
        syncs.push_back({BASS_ChannelSetSync(stream, BASS_SYNC_POS, static_cast<std::uint64_t>(point) * BytesPerFrame,
                                             &TSyncWatch::Proc, &watch),
                         point});
    // The end sync is expected when the last frame, frame Length, is heard.
    syncs.push_back({BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, &TSyncWatch::Proc, &watch), Length});
    ASSERT_TRUE(BASS_ChannelPreBuf(stream, 2000));
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    // Waits until all five syncs have been called.
    ASSERT_TRUE(Eventually([&] {
        const std::lock_guard<std::mutex> lock(watch.Lock);
        return watch.Calls.size() == syncs.size();
    }));
    // Freed before the capture is read, so the check below looks only at recorded frames.
    BASS_StreamFree(stream);

    // The device frame at which the tone begins; every due frame is measured from it.
    const std::int64_t start = StartOf(playback->Samples(), 4, 0, decoded);
    ASSERT_GE(start, 0);
    const std::lock_guard<std::mutex> lock(watch.Lock);
    for (size_t i = 0; i < syncs.size(); ++i) {
        SCOPED_TRACE(syncs[i].second);
        // The points ascend and Proc appends, so the calls must come in the order the syncs were
        // set.
        EXPECT_EQ(watch.Calls[i].first, syncs[i].first);
        const THeardAtSync& at = watch.Calls[i].second;
        // The device frame at which the sync's stream frame is heard.
        const std::int64_t due = start + syncs[i].second;
        // A sync called before its frame was played would be early.
        EXPECT_GE(at.Heard, due);
        // One period, and another for the thread to be scheduled.
        EXPECT_LE(at.Heard, due + 2 * Period);
        // The reported position is at least the sync point, so it is not behind.
        EXPECT_GE(at.Position, syncs[i].second);
        // Turned into stream frames, what was heard bounds the position, so it is never ahead of
        // the sound.
        EXPECT_LE(at.Position, at.Heard - start);
    }
}

// The last frame of a channel pair that is not silent, or -1.
std::int64_t LastSound(const std::vector<float>& samples, int channels, int first)
{
    // Walks back from the last device frame while both samples of the pair are zero; an empty or
    // silent capture gives -1.
    std::int64_t last = static_cast<std::int64_t>(samples.size()) / channels - 1;
    while (last >= 0 && samples[static_cast<size_t>(last * channels + first)] == 0.0f
           && samples[static_cast<size_t>(last * channels + first + 1)] == 0.0f)
        --last;
    return last;
}

// Whether a channel pair of the device's samples holds count frames of the
// decoded audio from its frame from, starting at the device's frame at.
bool Holds(const std::vector<float>& samples, int channels, int first, std::int64_t at,
           const std::vector<float>& decoded, std::int64_t from, std::int64_t count)
{
    // Fails at the first frame of the pair that differs from the decoded stereo frame; a count of
    // zero or less holds trivially.
    for (std::int64_t i = 0; i < count; ++i)
        if (samples[static_cast<size_t>((at + i) * channels + first)] != decoded[static_cast<size_t>((from + i) * 2)]
            || samples[static_cast<size_t>((at + i) * channels + first + 1)]
                   != decoded[static_cast<size_t>((from + i) * 2 + 1)])
            return false;
    return true;
}

TEST_F(PacedOutput, PauseFallsSilentWithinAPeriodAndPlaysOnFromTheLastFrameHeard)
{
    // Three seconds, more than the two rounds of play use.
    const QString path = Tone("tone.wav", 3 * Rate);
    const std::vector<float> decoded = DecodeWhole(path, Rate);
    ASSERT_TRUE(BASS_Init(1, Rate, 0, nullptr, nullptr));
    const HSTREAM stream = CreateFileStream(path);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    const std::shared_ptr<TFakeBassPlayback> playback = Fake.Backend->Playback(1);

    std::int64_t start = -1;
    std::int64_t resumedAt = 0;
    std::int64_t kept = 0;
    // Two rounds of play and pause, so resuming is checked as well as the first start.
    for (int pause = 1; pause <= 2; ++pause) {
        SCOPED_TRACE(pause);
        ASSERT_TRUE(BASS_ChannelPreBuf(stream, 1000));
        ASSERT_TRUE(BASS_ChannelPlay(stream, false));
        // Plays 8820 more frames, a fifth of a second, past where the last round left off.
        ASSERT_TRUE(Eventually([&] { return Frames(BASS_ChannelGetPosition(stream)) >= kept + Rate / 5; }));
        // Read before the stop, so the check below counts the frames the card played after the
        // call.
        const std::int64_t heardAtPause = playback->Heard();
        ASSERT_TRUE(BASS_ChannelStop(stream));
        const std::int64_t positionAtPause = Frames(BASS_ChannelGetPosition(stream));
        // The card has played all it was given, so the capture is complete.
        ASSERT_TRUE(Eventually([&] { return playback->Delay() == 0; }));
        const std::vector<float> samples = playback->Samples();
        // The last sound may follow the pause call by at most 441 frames.
        EXPECT_LE(LastSound(samples, 4, 0) - heardAtPause, Period);

        // Heard exactly up to the position kept: not a frame lost or twice.
        if (start < 0) start = resumedAt = StartOf(samples, 4, 0, decoded);
        ASSERT_GE(start, 0);
        // Read after the card has drained: the frame the stream resumes from.
        const std::int64_t position = Frames(BASS_ChannelGetPosition(stream));
        // Every frame from kept to position is heard once, in order, from where this round began.
        EXPECT_TRUE(Holds(samples, 4, 0, resumedAt, decoded, kept, position - kept));
        // Nothing of this stream is heard past the last kept frame.
        EXPECT_EQ(LastSound(samples, 4, 0), resumedAt + position - kept - 1);
        // Read at once, the position was not ahead of that by a period.
        EXPECT_LE(positionAtPause - position, Period);
        kept = position;
        // The next round's audio is expected to follow directly on this capture's end.
        resumedAt = static_cast<std::int64_t>(samples.size()) / 4;
    }
    BASS_StreamFree(stream);
}

TEST_F(PacedOutput, StopFallsSilentWithinAPeriodWhileAnotherStreamPlaysOnUnbroken)
{
    const QString stoppedPath = Tone("stopped.wav", 3 * Rate);
    const QString playingPath = Tone("playing.wav", Rate);
    const std::vector<float> playingAudio = DecodeWhole(playingPath, Rate);
    ASSERT_TRUE(BASS_Init(1, Rate, 0, nullptr, nullptr));
    // The stopped stream uses channels 2 and 3, kept apart from the playing one on 0 and 1.
    const HSTREAM stopped = CreateFileStream(stoppedPath, BASS_SPEAKER_PAIR(2));
    const HSTREAM playing = CreateFileStream(playingPath, BASS_SPEAKER_PAIR(1));
    ASSERT_NE(stopped, 0u) << BASS_ErrorGetCode();
    ASSERT_NE(playing, 0u) << BASS_ErrorGetCode();
    TSyncLog log;
    const HSYNC end = log.Set(playing, BASS_SYNC_END);
    const std::shared_ptr<TFakeBassPlayback> playback = Fake.Backend->Playback(1);
    ASSERT_TRUE(BASS_ChannelPreBuf(stopped, 1000));
    ASSERT_TRUE(BASS_ChannelPreBuf(playing, 1000));
    ASSERT_TRUE(BASS_ChannelPlay(stopped, false));
    ASSERT_TRUE(BASS_ChannelPlay(playing, false));
    // Stopped twice: while the other plays, and in the other's last period,
    // whose end the rewind takes back and plays again.
    ASSERT_TRUE(Eventually([&] { return Frames(BASS_ChannelGetPosition(playing)) >= Rate / 2; }));
    // Taken before the stop, as the bound on the stopped stream's silence is measured from it.
    const std::int64_t heardAtStop = playback->Heard();
    ASSERT_TRUE(BASS_ChannelStop(stopped));
    // Rewound, so its next play starts again from frame 0.
    ASSERT_TRUE(BASS_ChannelSetPosition(stopped, 0));
    // Waits until the playing stream is within 441 frames of its end, or already over.
    ASSERT_TRUE(Eventually([&] { return log.Count(end) > 0 || Frames(BASS_ChannelGetPosition(playing)) >= Rate - Period; }));
    ASSERT_TRUE(BASS_ChannelPlay(stopped, false));
    // Started and stopped at once, inside the playing stream's last period.
    ASSERT_TRUE(BASS_ChannelStop(stopped));
    ASSERT_TRUE(log.WaitFor(end, 1));
    ASSERT_TRUE(Eventually([&] { return playback->Delay() == 0; }));
    // Neither stop caused the end sync to fire a second time.
    EXPECT_EQ(log.Count(end), 1);
    EXPECT_EQ(Frames(BASS_ChannelGetPosition(playing)), Rate);

    const std::vector<float> samples = playback->Samples();
    const std::int64_t start = StartOf(samples, 4, 0, playingAudio);
    ASSERT_GE(start, 0);
    // The playing tone is whole despite both stops.
    EXPECT_TRUE(Holds(samples, 4, 0, start, playingAudio, 0, Rate));
    EXPECT_EQ(LastSound(samples, 4, 0), start + Rate - 1);
    // Keeps only device frames up to two periods, 882 frames, after the first stop, so the later
    // brief play is not counted.
    std::vector<float> firstPart(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(heardAtStop + 2 * Period) * 4);
    // Checks the stopped stream's pair, channels 2 and 3, for its last sound.
    EXPECT_LE(LastSound(firstPart, 4, 2) - heardAtStop, Period);
    BASS_StreamFree(stopped);
    BASS_StreamFree(playing);
}

TEST_F(PacedOutput, ThroughTheRewindsForAnotherStreamAPlayingOneIsHeardOnceWithEachSyncOnTime)
{
    constexpr std::int64_t Length = Rate;
    const QString playingPath = Tone("playing.wav", Length);
    const QString stoppedPath = Tone("stopped.wav", 3 * Rate);
    const std::vector<float> decoded = DecodeWhole(playingPath, Rate);
    ASSERT_TRUE(BASS_Init(1, Rate, 0, nullptr, nullptr));
    const HSTREAM playing = CreateFileStream(playingPath, BASS_SPEAKER_PAIR(1));
    const HSTREAM stopped = CreateFileStream(stoppedPath, BASS_SPEAKER_PAIR(2));
    ASSERT_NE(playing, 0u) << BASS_ErrorGetCode();
    ASSERT_NE(stopped, 0u) << BASS_ErrorGetCode();
    const std::shared_ptr<TFakeBassPlayback> playback = Fake.Backend->Playback(1);
    TSyncWatch watch;
    watch.Playback = playback.get();
    // Closer together than the card's buffer: every rewind takes some back.
    std::vector<std::pair<HSYNC, std::int64_t>> syncs;
    // Points at 220, 661, 1102 and so on below 44100: 100 position syncs, one every 441 frames.
    for (std::int64_t point = Period / 2; point < Length; point += Period)
        syncs.push_back({BASS_ChannelSetSync(playing, BASS_SYNC_POS, static_cast<std::uint64_t>(point) * BytesPerFrame,
                                             &TSyncWatch::Proc, &watch),
                         point});
    // With the end sync, 101 syncs in all.
    syncs.push_back({BASS_ChannelSetSync(playing, BASS_SYNC_END, 0, &TSyncWatch::Proc, &watch), Length});
    ASSERT_TRUE(BASS_ChannelPreBuf(playing, 2000));
    ASSERT_TRUE(BASS_ChannelPreBuf(stopped, 2000));
    ASSERT_TRUE(BASS_ChannelPlay(playing, false));
    int stops = 0;
    // Nineteen rounds, one every 2205 frames of the playing stream, each starting and stopping the
    // other stream.
    for (std::int64_t at = Rate / 20; at < Length; at += Rate / 20) {
        ASSERT_TRUE(BASS_ChannelPlay(stopped, false));
        // A playing stream that never reaches the frame ends the rounds early, and the count below
        // then fails.
        if (!Eventually([&] { return Frames(BASS_ChannelGetPosition(playing)) >= at; })) break;
        ASSERT_TRUE(BASS_ChannelStop(stopped));
        ++stops;
    }
    EXPECT_GT(stops, 10);
    // Waits for at least as many calls as syncs; the equality asserted later catches a sync called
    // twice.
    ASSERT_TRUE(Eventually([&] {
        const std::lock_guard<std::mutex> lock(watch.Lock);
        return watch.Calls.size() >= syncs.size();
    }));
    ASSERT_TRUE(Eventually([&] { return playback->Delay() == 0; }));
    BASS_StreamFree(stopped);
    BASS_StreamFree(playing);

    const std::vector<float> samples = playback->Samples();
    const std::int64_t start = StartOf(samples, 4, 0, decoded);
    ASSERT_GE(start, 0);
    // Every frame of the playing tone is heard exactly once and nothing follows it.
    EXPECT_TRUE(Holds(samples, 4, 0, start, decoded, 0, Length));
    EXPECT_EQ(LastSound(samples, 4, 0), start + Length - 1);
    const std::lock_guard<std::mutex> lock(watch.Lock);
    ASSERT_EQ(watch.Calls.size(), syncs.size());
    for (size_t i = 0; i < syncs.size(); ++i) {
        SCOPED_TRACE(syncs[i].second);
        EXPECT_EQ(watch.Calls[i].first, syncs[i].first);
        const std::int64_t due = start + syncs[i].second;
        EXPECT_GE(watch.Calls[i].second.Heard, due);
        EXPECT_LE(watch.Calls[i].second.Heard, due + 2 * Period);
    }
}

TEST_F(PacedOutput, AStreamFreedWhilePlayingFallsSilentWithinAPeriod)
{
    const QString path = Tone("tone.wav", 3 * Rate);
    ASSERT_TRUE(BASS_Init(1, Rate, 0, nullptr, nullptr));
    const HSTREAM stream = CreateFileStream(path);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    const std::shared_ptr<TFakeBassPlayback> playback = Fake.Backend->Playback(1);
    ASSERT_TRUE(BASS_ChannelPreBuf(stream, 1000));
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(Eventually([&] { return Frames(BASS_ChannelGetPosition(stream)) >= Rate / 5; }));
    // Read before the free, so the bound below counts what the card played after the call.
    const std::int64_t heardAtFree = playback->Heard();
    ASSERT_TRUE(BASS_StreamFree(stream));
    ASSERT_TRUE(Eventually([&] { return playback->Delay() == 0; }));
    EXPECT_LE(LastSound(playback->Samples(), 4, 0) - heardAtFree, Period);
}

namespace {

struct TFailureCase {
    const char* Name;
    TFakeBassDevice Device;
    std::uint32_t InitRate;
    // The error BASS_Init is expected to give for the case.
    int InitError;         // BASS_OK: the device initialises
    // The rate the case expects; it is checked only for cases that initialise.
    std::uint32_t OutputRate;  // what the output was opened at
};

}  // namespace

TEST(PacedOutputFailures, InitialisationHoldsTheOutputOrReportsWhyNot)
{
    // An init rate of 0 takes the card's own 48000; 32000 is honoured; 100 million is refused with
    // BASS_ERROR_ILLPARAM.
    const TFailureCase cases[] = {
        {"opens and stays open", {"Card", 2, BASS_OK, 44100, -1}, 44100, BASS_OK, 44100},
        {"busy", {"Card", 2, BASS_ERROR_DRIVER, 44100, -1}, 44100, BASS_ERROR_DRIVER, 0},
        {"its own rate", {"Card", 2, BASS_OK, 48000, -1}, 0, BASS_OK, 48000},
        {"a rate asked for", {"Card", 2, BASS_OK, 48000, -1}, 32000, BASS_OK, 32000},
        {"an absurd rate", {"Card", 2, BASS_OK, 48000, -1}, 100'000'000, BASS_ERROR_ILLPARAM, 0},
    };
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case installs its own fake card, so the cases do not share an opened output.
        const TFakeBass fake = InstallFakeBass({c.Device});
        // BASS_Init succeeds exactly when the case expects BASS_OK.
        EXPECT_EQ(BASS_Init(1, c.InitRate, 0, nullptr, nullptr), c.InitError == BASS_OK);
        EXPECT_EQ(BASS_ErrorGetCode(), c.InitError);
        const std::shared_ptr<TFakeBassPlayback> playback = fake.Backend->Playback(1);
        // The output is opened once on success and never on failure.
        EXPECT_EQ(playback->Openings(), c.InitError == BASS_OK ? 1 : 0);
        // A failed initialisation has no output, rate or health to check.
        if (c.InitError != BASS_OK) continue;
        EXPECT_EQ(playback->Rate(), c.OutputRate);
        BASS_INFO info{};
        ASSERT_TRUE(BASS_GetInfo(&info));
        EXPECT_EQ(info.freq, c.OutputRate);
        BASS_DEVICEHEALTH health{};
        ASSERT_TRUE(BASS_GetDeviceHealth(1, &health));
        EXPECT_TRUE(health.running);
    }
}

TEST_F(PacedOutput, ALostOutputStopsItsStreamsRefusesPlayAndIsReopenedWhenItIsBack)
{
    constexpr std::int64_t Length = Rate;
    const QString path = Tone("tone.wav", Length);
    // Replaces the fixture's card with a two-channel card that is lost during play.
    Fake = InstallFakeBass({{"USB card", 2, BASS_OK, Rate, Rate / 2}});
    ASSERT_TRUE(BASS_Init(1, Rate, 0, nullptr, nullptr));
    const HSTREAM stream = CreateFileStream(path);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    TSyncLog log;
    const HSYNC end = log.Set(stream, BASS_SYNC_END);
    const std::shared_ptr<TFakeBassPlayback> playback = Fake.Backend->Playback(1);
    BASS_DEVICEHEALTH health{};
    // The loss and the return are reported on stderr, which is captured for the checks at the end.
    testing::internal::CaptureStderr();

    ASSERT_TRUE(BASS_ChannelPreBuf(stream, 2000));
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    // Waits for exactly one loss to be recorded in the device's health.
    ASSERT_TRUE(Eventually([&] { return BASS_GetDeviceHealth(1, &health) && health.losses == 1; }));
    EXPECT_FALSE(health.running);
    const std::int64_t heard = Frames(BASS_ChannelGetPosition(stream));
    // At most 22050 frames were played before the card was lost.
    EXPECT_LE(heard, Rate / 2);
    EXPECT_EQ(log.Count(end), 0);
    // Play is refused with BASS_ERROR_START while the output is lost.
    EXPECT_FALSE(BASS_ChannelPlay(stream, false));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_START);
    // The refused play leaves the position where it was.
    EXPECT_EQ(Frames(BASS_ChannelGetPosition(stream)), heard);

    // Brings the card back; the engine reopens it on its own.
    playback->SetLost(false);
    ASSERT_TRUE(Eventually([&] { return BASS_GetDeviceHealth(1, &health) && health.running; }));
    EXPECT_EQ(health.returns, 1u);
    // Opened twice: by BASS_Init, then again when the card came back.
    EXPECT_EQ(playback->Openings(), 2);
    // It plays on from where it was heard, to its end.
    ASSERT_TRUE(log.WaitFor(end, 1));
    EXPECT_EQ(Frames(BASS_ChannelGetPosition(stream)), Length);
    const std::string reported = testing::internal::GetCapturedStderr();
    // The report names the card and the error it was lost with.
    EXPECT_NE(reported.find("Audio output \"USB card\" lost (error 3)"), std::string::npos) << reported;
    EXPECT_NE(reported.find("Audio output \"USB card\" is back."), std::string::npos) << reported;
    BASS_StreamFree(stream);
}
