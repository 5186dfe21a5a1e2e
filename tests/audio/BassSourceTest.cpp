/*
 * Tests the BASS sources on a silent device whose playback is driven by hand. TSilentPlayback
 * advances a given number of frames and captures what was mixed, so positions, syncs and fades can
 * be checked to the exact frame. Positions and lengths are ticks of 100 ns (Second is 10,000,000),
 * converted from frames as TicksOf shows. Sync events are posted to the main thread and reach the
 * handlers only when DeliverEvents sends the posted events; the tests use this to check both the
 * timing and the thread. URL sources are fed by a local HTTP server.
 */
#include "audio/BassAudio.h"
#include "audio/BassSource.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "support/AudioFiles.h"
#include "support/HttpTestServer.h"
#include "support/SilentPlayback.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr std::uint32_t Rate = 44100;
constexpr std::int64_t Second = 10'000'000;

// The ticks a frame count comes to, as the source converts them.
std::int64_t TicksOf(std::int64_t frames, std::uint32_t rate = Rate)
{
    // Converts through a double and truncates toward zero. For example, 54,444 frames are 54444 /
    // 44100 = 1.23455782 s, which is 12,345,578 ticks.
    return static_cast<std::int64_t>(static_cast<double>(frames) / rate * 1e7);
}

// The defaults give channel 0 at 44100; tests pass other channels or rates to reach the failures
// of opening.
TOutputDevice Device(const QString& id, int channel = 0, int rate = static_cast<int>(Rate))
{
    TOutputDevice device;
    device.InterfaceName = QStringLiteral("BASS");
    device.DeviceID = id;
    device.DeviceName = QStringLiteral("Test");
    device.Channel = channel;
    device.SampleRate = rate;
    return device;
}

TBrondaloSourcePtr CreateSource(const TOutputDevice& device, const QString& location)
{
    return TBassAudioInterface::Class()->CreateSource(device, location);
}

// Returns the EBrondalo message, or the text "no error", so a missing exception shows up as a
// differing string.
QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EBrondalo& error) {
        return error.Message();
    }
    return QStringLiteral("no error");
}

void DeliverEvents()
{
    // Delivers the events posted to the main thread, where the sources' handlers run; until then,
    // a crossed sync has no visible effect.
    QCoreApplication::sendPostedEvents();
}

// Clears the proxy variables so that none from the environment applies to the local server's URL.
void UnsetProxies()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

// What a source's events did: the names in order, each checked to come
// on the main thread with the source as sender.
struct TEventLog {
    // Replaces all three handlers of the source. Each records its name and the sender and checks
    // that it runs on the thread that created the log.
    void Attach(TBrondaloSource& source)
    {
        auto record = [this](const char* name) {
            return [this, name](TBrondaloSource* sender) {
                EXPECT_EQ(std::this_thread::get_id(), Main);
                Senders.push_back(sender);
                Names << QString::fromLatin1(name);
            };
        };
        source.OnEnd = record("end");
        source.OnFadePoint = record("fade point");
        source.OnCueOut = record("cue out");
    }

    // Captured when the log is made, which is on the test's main thread.
    std::thread::id Main = std::this_thread::get_id();
    QStringList Names;
    std::vector<TBrondaloSource*> Senders;
};

// A WAV tone on device 0 under the manual clock.
struct BassSourceFixture : ::testing::Test {
    // The tone is decoded separately so played samples can be compared with it; the source opens
    // on device 0 at 44100.
    void SetUp() override
    {
        UseLanguage(QStringLiteral("C"));
        Path = Dir.File(QStringLiteral("tone.wav"));
        WriteTestAudio(Path, {TTestAudioFormat::Wav, static_cast<int>(Rate), 2, ToneFrames});
        Decoded = DecodeWhole(Path, Rate);
        Source = CreateSource(Device(QStringLiteral("0")), QStringLiteral("file://") + Path);
        Events.Attach(*Source);
    }

    // Five seconds, which is 220,500 frames.
    static constexpr std::int64_t ToneFrames = 5 * Rate;
    // Members are destroyed in reverse order, so the source goes before the playback and the
    // temporary directory.
    TTempDir Dir;
    TSilentPlayback Silent{Rate};
    QString Path;
    std::vector<float> Decoded;
    TBrondaloSourcePtr Source;
    TEventLog Events;
};

}  // namespace

TEST(BassSourceChoice, FileLocationsAreFilesOrWmaFilesAndAllElseIsAUrl)
{
    struct TCase {
        const char* Location;
        TBassSourceChoice::TKind Kind;
        const char* Opened;
    };
    const TCase cases[] = {
        {"file:///music/Song.WMA", TBassSourceChoice::Wma, "/music/Song.WMA"},
        {"file:///music/song.wma", TBassSourceChoice::Wma, "/music/song.wma"},
        {"file:///music/song.mp3", TBassSourceChoice::File, "/music/song.mp3"},
        {"file:///my.wma/song", TBassSourceChoice::File, "/my.wma/song"},
        {"file:///music/song.wma.mp3", TBassSourceChoice::File, "/music/song.wma.mp3"},
        {"file:///music/a:b.wma", TBassSourceChoice::Wma, "/music/a:b.wma"},
        {"FILE:///music/song.mp3", TBassSourceChoice::Url, "FILE:///music/song.mp3"},
        {"http://radio.example/live.wma", TBassSourceChoice::Url, "http://radio.example/live.wma"},
        {"/music/song.mp3", TBassSourceChoice::Url, "/music/song.mp3"},
    };
    for (const TCase& c : cases) {
        const TBassSourceChoice choice = ChooseBassSource(QString::fromUtf8(c.Location));
        EXPECT_EQ(choice.Kind, c.Kind) << c.Location;
        EXPECT_EQ(choice.Location, QString::fromUtf8(c.Opened)) << c.Location;
    }
    // Each kind maps to its own class; the File kind gives the base TBassSource and not a
    // subclass.
    EXPECT_TRUE(dynamic_cast<TBassWMASource*>(NewBassSource(TBassSourceChoice::Wma).get()));
    EXPECT_TRUE(dynamic_cast<TBassStreamSource*>(NewBassSource(TBassSourceChoice::Url).get()));
    const TBrondaloSourcePtr file = NewBassSource(TBassSourceChoice::File);
    EXPECT_TRUE(dynamic_cast<TBassSource*>(file.get()));
    EXPECT_FALSE(dynamic_cast<TBassWMASource*>(file.get()));
    EXPECT_FALSE(dynamic_cast<TBassStreamSource*>(file.get()));
}

// Positions of 0 are accepted on an unopened source, as are the PFL flag and the status. Any real
// position and every other stream call report "Source not open.".
TEST(BassSourceUnopened, OnlyPositionsOfZeroAndTheFlagsWorkWithoutAStream)
{
    TSilentPlayback silent(Rate);
    for (TBassSourceChoice::TKind kind : {TBassSourceChoice::File, TBassSourceChoice::Url}) {
        const TBrondaloSourcePtr source = NewBassSource(kind);
        EXPECT_FALSE(source->Opened());
        source->SetFadeOut(0);
        source->SetCueOut(0);
        source->SetPFL(true);
        EXPECT_TRUE(source->PFL());
        EXPECT_EQ(source->GetStatus(), 0);
        // Both kinds claim fading and cue-out even before a stream exists.
        EXPECT_EQ(source->GetCapabilities(), SOURCE_CAN_FADE | SOURCE_CAN_CUE_OUT);
        const QString notOpen = QStringLiteral("Source not open.");
        EXPECT_EQ(ErrorOf([&] { source->SetFadeOut(Second); }), notOpen);
        EXPECT_EQ(ErrorOf([&] { source->SetCueOut(-1); }), notOpen);
        EXPECT_EQ(ErrorOf([&] { source->GetLength(); }), notOpen);
        EXPECT_EQ(ErrorOf([&] { source->GetPosition(); }), notOpen);
        EXPECT_EQ(ErrorOf([&] { source->SetPosition(0); }), notOpen);
        EXPECT_EQ(ErrorOf([&] { source->GetVolume(); }), notOpen);
        EXPECT_EQ(ErrorOf([&] { source->SetVolume(50); }), notOpen);
        EXPECT_EQ(ErrorOf([&] { source->FadeOut(100); }), notOpen);
        EXPECT_EQ(source->FadeOutPosition(), 0);
        // The URL source's transport only sets a volume, and never raises.
        const QString transport = kind == TBassSourceChoice::Url ? QStringLiteral("no error") : notOpen;
        EXPECT_EQ(ErrorOf([&] { source->Play(); }), transport);
        EXPECT_EQ(ErrorOf([&] { source->Pause(); }), transport);
        EXPECT_EQ(ErrorOf([&] { source->Stop(); }), transport);
    }
}

// Each case fails at a different step, and the message names that step with the engine's error
// code, in the language active at the call. A device ID that is not an integer gives the parse
// error instead.
TEST(BassSourceOpen, FailuresRaiseTheMessageOfTheirStep)
{
    TTempDir dir;
    const QString wav = dir.File(QStringLiteral("tone.wav"));
    WriteTestAudio(wav, {TTestAudioFormat::Wav, 44100, 2, 1000});
    WriteFileBytes(dir.File(QStringLiteral("text.mp3")), "no audio in here");
    const QString file = QStringLiteral("file://") + wav;
    struct TCase {
        TOutputDevice Device;
        QString Location;
        const char* Language;
        const char* Message;
    };
    const TCase cases[] = {
        {Device("7"), file, "C", "BASS_Init: error 23 (device 7)"},
        {Device("7"), file, "de", "BASS_Init: Fehler 23 (Gerät 7)"},
        {Device("-1"), file, "C", "BASS_Init: error 20 (device -1)"},
        {Device("0", 0, -1), file, "C", "BASS_Init: error 20 (device 0)"},
        {Device("0", 0, 5'000'000), file, "C", "BASS_Init: error 20 (device 0)"},
        {Device("0", 6), file, "C", "BASS_StreamCreateFile: error 20"},
        {Device("0", -1), file, "C", "BASS_StreamCreateFile: error 20"},
        {Device("0", 2), file, "C", "BASS_StreamCreateFile: error 42"},  // device 0 has one pair
        {Device("0"), file + QStringLiteral(".missing"), "C", "BASS_StreamCreateFile: error 2"},
        {Device("0"), QStringLiteral("file://") + dir.File(QStringLiteral("text.mp3")), "de",
         "BASS_StreamCreateFile: Fehler 41"},
        {Device("0"), QStringLiteral("FILE://") + wav, "C", "BASS_StreamCreateFile: error 2"},
        {Device("x1"), file, "C", "'x1' is not a valid integer value"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        // A fresh fake engine for each case, with one card as device 1, so a device initialised by
        // an earlier case cannot change the outcome.
        InstallFakeBass({{"Card", 2, BASS_OK}});
        UseLanguage(QString::fromLatin1(c.Language));
        EXPECT_EQ(ErrorOf([&] { CreateSource(c.Device, c.Location); }), QString::fromUtf8(c.Message));
    }
    UseLanguage(QStringLiteral("C"));
}

using BassSource = BassSourceFixture;

TEST_F(BassSource, OpensOnADeviceInitialisedBeforeAtItsFirstRate)
{
    // The fixture's device 0 runs at 44100; this one asks for 22050.
    const TBrondaloSourcePtr other = CreateSource(Device(QStringLiteral("0"), 0, 22050), QStringLiteral("file://") + Path);
    EXPECT_TRUE(other->Opened());
    // The length still comes out as the file's exact five seconds.
    EXPECT_EQ(other->GetLength(), 5 * Second);
    EXPECT_TRUE(Source->Opened());
    EXPECT_EQ(Source->GetStatus(), 0);
    // A second Open on the same source is refused and leaves it open.
    EXPECT_EQ(ErrorOf([&] { Source->Open(Path); }), QStringLiteral("Source already open."));
    EXPECT_TRUE(Source->Opened());
    // 0 is the device's own rate, which the chooser stores.
    EXPECT_TRUE(CreateSource(Device(QStringLiteral("0"), 0, 0), QStringLiteral("file://") + Path)->Opened());
}

// For 201 consecutive frames, a position read back and set again must not drift: the truncated
// ticks must still fall inside the same frame.
TEST_F(BassSource, SetPositionOfTheReadPositionLandsOnTheSameFrame)
{
    for (std::int64_t frame = 100'000; frame <= 100'200; ++frame) {
        Source->SetPosition(TicksOf(frame));
        const std::int64_t read = Source->GetPosition();
        Source->SetPosition(read);
        ASSERT_EQ(Source->GetPosition(), read) << frame;
        ASSERT_EQ(read, TicksOf(frame));
    }
}

// The fifth field of the device is 0 here. Play starts, and the loop polls the device health every
// 2 ms, for up to 10,000 rounds, until a loss is reported.
TEST(BassSourceCard, PlayOnAnOutputThatCannotRunRaisesItsError)
{
    UseLanguage(QStringLiteral("C"));
    TTempDir dir;
    const QString wav = dir.File(QStringLiteral("tone.wav"));
    WriteTestAudio(wav, {TTestAudioFormat::Wav, 44100, 2, 44100});
    InstallFakeBass({{"Unplugged", 2, BASS_OK, 44100, 0}});
    const TBrondaloSourcePtr source = CreateSource(Device(QStringLiteral("1")), QStringLiteral("file://") + wav);
    source->Play();
    BASS_DEVICEHEALTH health{};
    for (int i = 0; i < 10'000 && !(BASS_GetDeviceHealth(1, &health) && health.losses > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Exactly one loss. After pausing, a new Play reports the engine's error, and the position
    // stays at 0.
    ASSERT_EQ(health.losses, 1u);
    source->Pause();
    EXPECT_EQ(ErrorOf([&] { source->Play(); }), QStringLiteral("BASS_ChannelPlay: error 9"));
    EXPECT_EQ(source->GetPosition(), 0);
}

TEST_F(BassSource, LengthAndPositionAreTicksOfTheExactFrames)
{
    EXPECT_EQ(Source->GetLength(), 5 * Second);
    EXPECT_EQ(Source->GetPosition(), 0);
    // 12,345,678 ticks are 1.2345678 s, or 54,444.44 frames, so the position lands on frame 54,444
    // and reads back as 12,345,578 ticks.
    Source->SetPosition(12'345'678);
    EXPECT_EQ(Source->GetPosition(), TicksOf(54444));  // the frame the time falls in
    Source->Play();
    Silent.Play(441);
    // After 441 frames are played, the position is that frame plus 441.
    EXPECT_EQ(Source->GetPosition(), TicksOf(54444 + 441));
    // Volume is in percent, and 100 when the source is opened.
    EXPECT_EQ(Source->GetVolume(), 100);
    Source->SetVolume(35);
    EXPECT_EQ(Source->GetVolume(), 35);
}

// At 8000 Hz, 180 s are 1,440,000 frames and convert to exactly 1,800,000,000 ticks. 900,000,000
// ticks are frame 720,000 with nothing lost. 1,234,567,891 ticks are 987,654.3 frames and land on
// frame 987,654.
TEST(BassSourceLong, ThreeMinutesAreExactlyTheirTicksAndSeekToTheMiddleExactly)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("long.wav"));
    WriteTestAudio(path, {TTestAudioFormat::Wav, 8000, 1, 180 * 8000});
    TSilentPlayback silent(8000);
    const TBrondaloSourcePtr source = CreateSource(Device(QStringLiteral("0"), 0, 8000), QStringLiteral("file://") + path);
    EXPECT_EQ(source->GetLength(), 1'800'000'000);
    source->SetPosition(900'000'000);
    EXPECT_EQ(source->GetPosition(), 900'000'000);
    source->SetPosition(1'234'567'891);
    EXPECT_EQ(source->GetPosition(), TicksOf(987654, 8000));
}

TEST_F(BassSource, FadePointAndCueOutFireAtTheirExactPositionsEachTimeTheyArePlayed)
{
    // 1.29 s: its fraction counts.
    Source->SetFadeOut(12'900'000);
    // 3 s is frame 132,300.
    Source->SetCueOut(30'000'000);
    EXPECT_EQ(Source->FadeOutPosition(), 12'900'000);
    EXPECT_EQ(Source->CueOutPosition(), 30'000'000);
    const std::int64_t fadeFrame = 56889;  // 1.29 s at 44100
    Source->Play();
    // Reaching frame 56,889 is not enough: the fade sync fires only once that frame itself has
    // been played, which the next PlayTo does.
    Silent.PlayTo(fadeFrame);
    DeliverEvents();
    EXPECT_TRUE(Events.Names.isEmpty());
    Silent.PlayTo(fadeFrame + 1);
    EXPECT_TRUE(Events.Names.isEmpty());  // posted, not yet delivered
    DeliverEvents();
    EXPECT_EQ(Events.Names, QStringList{"fade point"});
    EXPECT_EQ(Events.Senders.back(), Source.get());

    Silent.PlayTo(3 * Rate + 1);
    DeliverEvents();
    EXPECT_EQ(Events.Names, (QStringList{"fade point", "cue out"}));

    // Back before both: both again. The same value twice keeps one sync.
    Source->SetFadeOut(12'900'000);
    // One second is frame 44,100. Playing 2 s and 1 frame ends one frame past the cue out at 3 s,
    // crossing both syncs again, and only one fade point shows.
    Source->SetPosition(Second);
    Silent.Play(2 * Rate + 1);
    DeliverEvents();
    EXPECT_EQ(Events.Names, (QStringList{"fade point", "cue out", "fade point", "cue out"}));

    // A new value replaces the old sync, 0 removes it; the other stays.
    Source->SetFadeOut(2 * Second);
    // Clearing the cue out reads back as 0.
    Source->SetCueOut(0);
    EXPECT_EQ(Source->CueOutPosition(), 0);
    Source->SetPosition(Second);
    Silent.Play(2 * Rate + 1);
    DeliverEvents();
    // Only the fade point at 2 s fires on this pass.
    EXPECT_EQ(Events.Names, (QStringList{"fade point", "cue out", "fade point", "cue out", "fade point"}));
}

TEST_F(BassSource, FailedPositionSyncLeavesNoPositionSoThatARetryFailsAgain)
{
    Source->SetFadeOut(2 * Second);
    // Beyond any time a stream can convert.
    const std::int64_t unreachable = std::numeric_limits<std::int64_t>::max();
    // The conversion fails with error 20; the old fade sync is already gone and the position reads
    // 0, so a retry fails the same way.
    EXPECT_EQ(ErrorOf([&] { Source->SetFadeOut(unreachable); }), QStringLiteral("Error setting FadeOut Sync: 20"));
    EXPECT_EQ(Source->FadeOutPosition(), 0);
    EXPECT_EQ(ErrorOf([&] { Source->SetFadeOut(unreachable); }), QStringLiteral("Error setting FadeOut Sync: 20"));
    EXPECT_EQ(ErrorOf([&] { Source->SetCueOut(unreachable); }), QStringLiteral("Error setting CueOut Sync: 20"));
    EXPECT_EQ(Source->CueOutPosition(), 0);

    // The old sync went with the failed set.
    Source->Play();
    // Three seconds pass the former 2 s fade point, and no event shows that its sync was removed.
    Silent.Play(3 * Rate);
    DeliverEvents();
    EXPECT_TRUE(Events.Names.isEmpty());
}

TEST_F(BassSource, FadeOutSlidesToSilenceAndEndsOnceItsTimeHasPassed)
{
    Source->Play();
    Silent.PlayTo(Rate);
    // A 2000 ms fade starting at frame 44,100 ends at frame 132,300.
    Source->FadeOut(2000);
    Silent.PlayTo(3 * Rate - 1);
    // One frame short of the fade's end, there is no end event yet.
    DeliverEvents();
    EXPECT_TRUE(Events.Names.isEmpty());
    Silent.PlayTo(3 * Rate);
    DeliverEvents();
    EXPECT_EQ(Events.Names, QStringList{"end"});
    EXPECT_EQ(Source->GetVolume(), 0);

    const std::vector<float> played = Silent.Captured();
    // Samples every 89th frame of the fade. The gain falls linearly from 1 at its start to 0 after
    // 88,200 frames; for example, it is 0.5 at frame 44,100 of the fade.
    for (std::int64_t i = 0; i < 2 * Rate; i += 89) {
        const float gain = 1.0f - static_cast<float>(i) / (2.0f * Rate);
        // Index of frame Rate + i in the interleaved stereo buffer.
        const size_t at = static_cast<size_t>(Rate + i) * 2;
        ASSERT_NEAR(played[at], Decoded[at] * gain, 1e-5) << i;
        ASSERT_NEAR(played[at + 1], Decoded[at + 1] * gain, 1e-5) << i;
    }
    // It plays on silently.
    Silent.PlayTo(3 * Rate + 1000);
    EXPECT_EQ(Source->GetPosition(), TicksOf(3 * Rate + 1000));

    // A second fade reports its own end once: one sync serves all fades.
    Source->SetVolume(100);
    // After the volume is raised again, a 500 ms fade gives one more end after 22,050 frames.
    Source->FadeOut(500);
    Silent.Play(Rate / 2);
    DeliverEvents();
    EXPECT_EQ(Events.Names, (QStringList{"end", "end"}));
    // A fade of 0 ends at once: the end is posted without any frame being played.
    Source->FadeOut(0);
    DeliverEvents();
    EXPECT_EQ(Events.Names, (QStringList{"end", "end", "end"}));
}

TEST_F(BassSource, NegativeFadeIsRefusedBeforeAnythingStarts)
{
    Source->Play();
    // The slide call itself rejects a negative duration. Nothing fades, no end is reported later,
    // and the volume stays at 100.
    EXPECT_EQ(ErrorOf([&] { Source->FadeOut(-1); }), QStringLiteral("BASS_ChannelSlideAttributes: error 20"));
    Silent.Play(Rate);
    DeliverEvents();
    EXPECT_TRUE(Events.Names.isEmpty());
    EXPECT_EQ(Source->GetVolume(), 100);
}

// Pause freezes the stream while the device keeps running, so the capture gets 10,000 silent
// frames. Stop rewinds, so the last Play starts the file over.
TEST_F(BassSource, PauseKeepsThePositionAndStopGoesBackToTheStart)
{
    Source->Play();
    Silent.Play(10000);
    Source->Pause();
    Silent.Play(10000);
    EXPECT_EQ(Source->GetPosition(), TicksOf(10000));
    Source->Play();
    Silent.Play(10000);
    Source->Stop();
    EXPECT_EQ(Source->GetPosition(), 0);
    Silent.Play(5000);
    Source->Play();
    Silent.Play(3000);

    const std::vector<float> played = Silent.Captured();
    // Frames from..from+count of an interleaved stereo buffer, two floats per frame.
    auto slice = [](const std::vector<float>& s, std::int64_t from, std::int64_t count) {
        return std::vector<float>(s.begin() + from * 2, s.begin() + (from + count) * 2);
    };
    // Captured layout: frames 0 to 10,000 are tone; 10,000 to 20,000 silence; 20,000 to 30,000 the
    // tone resumed at 10,000; 30,000 to 35,000 silence after Stop; 35,000 to 38,000 the tone from
    // its start.
    EXPECT_EQ(slice(played, 0, 10000), slice(Decoded, 0, 10000));
    EXPECT_EQ(slice(played, 10000, 10000), std::vector<float>(20000, 0.0f));
    EXPECT_EQ(slice(played, 20000, 10000), slice(Decoded, 10000, 10000));
    EXPECT_EQ(slice(played, 30000, 5000), std::vector<float>(10000, 0.0f));
    EXPECT_EQ(slice(played, 35000, 3000), slice(Decoded, 0, 3000));
}

TEST_F(BassSource, TheEndOfTheStreamIsReportedAndNothingAfterDestruction)
{
    // The cue out at 4 s comes before the end at 5 s, the tone's length.
    Source->SetCueOut(4 * Second);
    Source->Play();
    // Played on another thread, as the engine's clock does: the events
    // still come on the main thread.
    std::thread clock([this] { Silent.PlayTo(ToneFrames); });
    // Joined before delivery, so both events are already posted when DeliverEvents runs.
    clock.join();
    DeliverEvents();
    EXPECT_EQ(Events.Names, (QStringList{"cue out", "end"}));

    // Events posted but not delivered die with the source.
    Source->SetPosition(4 * Second);
    // From 4 s, the cue out and the end are crossed again and posted.
    Source->Play();
    Silent.Play(ToneFrames);
    Source.reset();
    DeliverEvents();
    EXPECT_EQ(Events.Names, (QStringList{"cue out", "end"}));
}

TEST_F(BassSource, AHandlerMayDestroyItsOwnSource)
{
    // The handler resets the unique pointer that owns the sender while that source is delivering
    // its own event.
    Source->OnEnd = [this](TBrondaloSource* sender) {
        EXPECT_EQ(sender, Source.get());
        Source.reset();
    };
    Source->SetFadeOut(Second);
    Source->Play();
    Silent.PlayTo(ToneFrames);
    DeliverEvents();
    EXPECT_EQ(Source, nullptr);
    // Playing and delivering after the destruction must reach no handler.
    Silent.Play(Rate);
    DeliverEvents();
}

TEST_F(BassSource, AFailingHandlerReachesTheErrorSinkAndLaterEventsStillFire)
{
    QStringList logged;
    // SetErrorLog returns the sink it replaced, which is put back after delivery so later tests
    // log as before.
    TErrorLog previous = SetErrorLog([&logged](const QString& message) { logged << message; });
    Source->OnFadePoint = [](TBrondaloSource*) { throw EBrondalo(QStringLiteral("Fade handler failed")); };
    Source->SetFadeOut(Second);
    Source->Play();
    Silent.PlayTo(ToneFrames);
    DeliverEvents();
    SetErrorLog(std::move(previous));
    EXPECT_EQ(logged, QStringList{"Fade handler failed"});
    // The fade-point handler threw, so only the end went into the log's names.
    EXPECT_EQ(Events.Names, QStringList{"end"});
}

TEST(BassSourceFormats, WmaAndOggFilesPlayThroughTheirSources)
{
    TTempDir dir;
    TSilentPlayback silent(Rate);
    // MP3 has no source of its own and plays through the file source, like WAV.
    for (TTestAudioFormat format : {TTestAudioFormat::Wma, TTestAudioFormat::OggVorbis, TTestAudioFormat::Mp3}) {
        const QString path = dir.File(QStringLiteral("sound") + TestAudioExtension(format));
        WriteTestAudio(path, {format, static_cast<int>(Rate), 2, Rate});
        const std::vector<float> decoded = DecodeWhole(path, Rate);
        // Frame count from the decoder, at two floats per frame; the source's length must be
        // exactly its ticks.
        const std::int64_t frames = static_cast<std::int64_t>(decoded.size() / 2);
        TBrondaloSourcePtr source = CreateSource(Device(QStringLiteral("0")), QStringLiteral("file://") + path);
        EXPECT_EQ(dynamic_cast<TBassWMASource*>(source.get()) != nullptr, format == TTestAudioFormat::Wma);
        EXPECT_EQ(source->GetLength(), TicksOf(frames));
        TEventLog events;
        events.Attach(*source);
        source->Play();
        // Frames captured so far, so each format's comparison starts where its own playing began.
        const std::int64_t start = silent.Frames();
        silent.Play(frames);
        DeliverEvents();
        EXPECT_EQ(events.Names, QStringList{"end"});
        const std::vector<float> played = silent.Captured(start);
        // The played frames must equal the decoded ones exactly, sample for sample.
        EXPECT_EQ(std::vector<float>(played.begin(), played.begin() + frames * 2), decoded);
    }
}

// A URL stream runs from its opening whether or not it is played. Play, Pause and Stop only switch
// its volume, so its position advances the whole time. Each switch takes 441 frames (Rate / 100)
// to settle, and the checks skip those frames.
TEST(BassSourceUrl, RunsSilentlyFromItsOpeningAndPlayPauseAndStopSetItsVolume)
{
    UnsetProxies();
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("stream.wav"));
    WriteTestAudio(path, {TTestAudioFormat::Wav, static_cast<int>(Rate), 2, 3 * Rate});
    const std::vector<float> decoded = DecodeWhole(path, Rate);
    THttpTestServer::TAnswer answer;
    answer.ContentType = "audio/wav";
    answer.Body = ReadFileBytes(path);
    THttpTestServer server(answer);

    TSilentPlayback silent(Rate);
    TBrondaloSourcePtr source = CreateSource(Device(QStringLiteral("0")), QString::fromUtf8(server.Url()));
    ASSERT_TRUE(dynamic_cast<TBassStreamSource*>(source.get()));
    TEventLog events;
    events.Attach(*source);
    EXPECT_EQ(source->GetLength(), 3 * Second);  // the server tells its size

    silent.Play(Rate / 2);
    EXPECT_EQ(source->GetPosition(), Second / 2);
    source->Play();
    silent.Play(Rate / 2);
    source->Pause();
    silent.Play(Rate / 2);
    EXPECT_EQ(source->GetPosition(), 3 * Second / 2);  // it never stopped
    source->Play();
    silent.Play(Rate / 4);
    source->Stop();
    silent.Play(Rate / 4);
    // 0.5 s before Play, 0.5 s playing, 0.5 s paused, 0.25 s playing and 0.25 s stopped make 2 s.
    EXPECT_EQ(source->GetPosition(), 2 * Second);
    source->Play();
    // The last second plays to the end of the 3 s stream.
    silent.Play(Rate);
    DeliverEvents();
    EXPECT_EQ(events.Names, QStringList{"end"});

    const std::vector<float> played = silent.Captured();
    const std::int64_t declick = Rate / 100;
    // Checks both channels of each frame against the decoded stream at the same frame, since the
    // stream never rewinds.
    auto heard = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t frame = from; frame < to; ++frame)
            for (int c = 0; c < 2; ++c) ASSERT_EQ(played[frame * 2 + c], decoded[frame * 2 + c]) << frame;
    };
    auto silentBetween = [&](std::int64_t from, std::int64_t to) {
        // Only the left sample of each frame is checked for silence.
        for (std::int64_t frame = from; frame < to; ++frame) ASSERT_EQ(played[frame * 2], 0.0f) << frame;
    };
    // Silent until the first Play at 0.5 s; heard from 0.5 s plus the settling frames up to the
    // Pause at 1 s, and likewise after each later switch.
    silentBetween(0, Rate / 2);
    heard(Rate / 2 + declick, Rate);
    silentBetween(Rate + declick, 3 * Rate / 2);
    heard(3 * Rate / 2 + declick, 7 * Rate / 4);
    silentBetween(7 * Rate / 4 + declick, 2 * Rate);
    heard(2 * Rate + declick, 3 * Rate);
}

// Chunked framing, which declares no size, and a stalled server give a stream with no known end,
// so its length is 0.
TEST(BassSourceUrl, LiveStreamHasTheLengthZero)
{
    UnsetProxies();
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("live.mp3"));
    WriteTestAudio(path, {TTestAudioFormat::Mp3, static_cast<int>(Rate), 2, Rate});
    THttpTestServer::TAnswer answer;
    answer.Body = ReadFileBytes(path);
    answer.Framing = THttpTestServer::TFraming::Chunked;
    answer.Stall = true;
    THttpTestServer server(answer);

    TSilentPlayback silent(Rate);
    const TBrondaloSourcePtr source = CreateSource(Device(QStringLiteral("0")), QString::fromUtf8(server.Url()));
    EXPECT_EQ(source->GetLength(), 0);
    source->SetPosition(Second);  // cannot seek: nothing happens
    EXPECT_EQ(source->GetPosition(), 0);
}
