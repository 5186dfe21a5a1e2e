/*
 * Tests TPlayerControl playing a real 3-second WAV tone through TSilentPlayback, which moves
 * playback forward by a counted number of frames and captures what is output. The fixture writes
 * the tone, sets the output device, and registers TStops, which records each duration passed to
 * ItemStop. Tests drive the player with Play, Pause, Stop, FadeOut and PFL, move the silent output
 * by whole frame counts, and then check positions, the recorded durations, the final state, and
 * whether the captured samples after a mark are silent. DeliverEvents flushes posted events, since
 * some state changes reach the player only that way.
 */
#include "player/PlayerControl.h"

#include "support/AudioFiles.h"
#include "support/FakeDialogs.h"
#include "support/ManualClock.h"
#include "support/ManualTimer.h"
#include "support/SilentPlayback.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A second in the player's position units (10^7), so 3 s of audio has a duration of 3 * Second.
constexpr std::int64_t Second = 10000000;
constexpr int Rate = 44100;
const QString Device0 = QStringLiteral("BASS::\"0\"::\"Silent\"::0::44100");

class TStops : public IPlayerItemClient {
public:
    std::vector<std::int64_t> Durations;
    void ItemPlay(TPlayerControl*, const std::shared_ptr<IPlaylistItem>&) override {}
    // Each stretch of playing reported by the player is appended in order.
    void ItemStop(TPlayerControl*, const std::shared_ptr<IPlaylistItem>&, std::int64_t duration) override
    {
        Durations.push_back(duration);
    }
};

// Also true for an empty sample list.
bool Silent(const std::vector<float>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float sample) { return sample == 0.0f; });
}

class PlayerPlayback : public testing::Test {
protected:
    void SetUp() override
    {
        path = dir.File(QStringLiteral("tone.wav"));
        // 3 * Rate frames at Rate Hz is 3 s, which gives the duration checked below.
        WriteTestAudio(path, {TTestAudioFormat::Wav, Rate, 2, 3 * Rate});
        player.SetOutputDevice(Device0);
        player.Clients().Add(&stops);
    }

    static void DeliverEvents() { QCoreApplication::sendPostedEvents(); }

    TTempDir dir;
    QString path;
    TSilentPlayback silent{Rate};
    TManualTimerFactory timers;
    TManualClock clock;
    TFakeDialogs dialogs;
    TStops stops;
    TPlayerControl player{nullptr, timers, clock, dialogs};
};

TEST_F(PlayerPlayback, PositionsAndStretchesFollowTheFramesPlayed)
{
    player.LoadFile(path);
    ASSERT_EQ(player.State(), PS_LOADED);
    EXPECT_EQ(player.Item()->GetDuration(), 3 * Second);
    player.Play();
    // Rate / 2 frames is half a second, so the position becomes Second / 2.
    silent.Play(Rate / 2);
    EXPECT_EQ(player.Position(), Second / 2);
    player.Pause();
    silent.Play(Rate / 4);
    EXPECT_EQ(player.Position(), Second / 2);
    player.Play();
    silent.Play(Rate / 4);
    player.Stop();
    // Two stretches: 0.5 s before the pause and 0.25 s after resuming. The 0.25 s played while
    // paused counts in neither. Stop resets the position to 0.
    EXPECT_EQ(stops.Durations, (std::vector<std::int64_t>{Second / 2, Second / 4}));
    EXPECT_EQ(player.Position(), 0);
}

TEST_F(PlayerPlayback, CueOutEndsOnTheMainThreadAndSilencesThePlayer)
{
    player.LoadFile(path);
    TPlaybackPosition& cueOut = player.Item()->GetPositions().Add();
    cueOut.SetPositionType(ptCueOut);
    // The cue out is at 1.5 s. Playing to 2 s passes it.
    cueOut.SetValue(Second * 3 / 2);
    cueOut.SetIsDefault(true);
    player.Play();
    silent.PlayTo(2 * Rate);
    // The state reaches PS_EOF only after the posted events are delivered.
    DeliverEvents();
    EXPECT_EQ(player.State(), PS_EOF);
    // Frames output so far. Everything captured after this mark must be silent.
    const std::int64_t heard = silent.Frames();
    silent.Play(Rate / 2);
    EXPECT_TRUE(Silent(silent.Captured(heard)));
}

TEST_F(PlayerPlayback, TheEnginesOwnFadeEndsInEof)
{
    // A 200 ms fade, which the half second played below outlasts.
    player.SetFadeTime(200);
    player.LoadFile(path);
    player.Play();
    silent.Play(Rate / 10);
    player.FadeOut();
    EXPECT_EQ(player.State(), PS_FADING);
    silent.Play(Rate / 2);
    DeliverEvents();
    EXPECT_EQ(player.State(), PS_EOF);
    const std::int64_t faded = silent.Frames();
    silent.Play(Rate / 10);
    EXPECT_TRUE(Silent(silent.Captured(faded)));
}

TEST_F(PlayerPlayback, ASecondTextOfDeviceZeroPrelistensWhileTheMainSourceStaysCued)
{
    player.SetPFLOutputDevice(QStringLiteral("BASS::\"0\"::\"Silent PFL\"::0::44100"));
    player.LoadFile(path);
    player.StartPFL();
    // The PFL source is kept so that it can be compared after EndPFL.
    TBrondaloSource* pfl = player.Source();
    silent.Play(Rate / 2);
    EXPECT_EQ(pfl->GetPosition(), Second / 2);
    player.EndPFL();
    // EndPFL switches to another source. Position 0 shows that the main source is still cued at
    // the start.
    EXPECT_NE(player.Source(), pfl);
    EXPECT_EQ(player.Position(), 0);
    // One stream heard: the signal stays at its half scale, two would add up.
    const std::vector<float> heard = silent.Captured(0);
    EXPECT_FALSE(Silent(heard));
    const auto [low, high] = std::minmax_element(heard.begin(), heard.end());
    EXPECT_LE(std::max(-*low, *high), 0.51f);
}

}  // namespace
