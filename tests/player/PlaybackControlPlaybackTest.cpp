/*
 * Plays three two-second WAV entries through two players on a silent output whose time moves only
 * when the test advances it, checking the crossfade hand-off under automation. Automation starts
 * the first entry and preloads the second. Passing the first file's fade mark starts the second
 * player. Once the first file is over, its player takes the third entry and the first entry leaves
 * the playlist.
 */
#include "player/PlaybackControl.h"

#include "model/FilePlaylistItem.h"
#include "support/AudioFiles.h"
#include "support/FakeDialogs.h"
#include "support/ManualClock.h"
#include "support/ManualTimer.h"
#include "support/SilentPlayback.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// One second in position units, so Second * 3 / 2 puts each fade mark at 1.5 s of a two-second
// file.
constexpr std::int64_t Second = 10000000;
constexpr int Rate = 44100;
const QString Device0 = QStringLiteral("BASS::\"0\"::\"Silent\"::0::44100");

void DeliverEvents()
{
    // A source's end posts to its player, whose state change posts to the
    // controller.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

TEST(PlaybackControlPlayback, TheNextEntryStartsAtTheFadeAndTheEndedPlayerTakesTheThird)
{
    TTempDir dir;
    TSilentPlayback silent{Rate};
    TManualTimerFactory timers;
    TManualClock clock;
    TFakeDialogs dialogs;
    TPlayerControl first(nullptr, timers, clock, dialogs);
    TPlayerControl second(nullptr, timers, clock, dialogs);
    TPlaybackControl control(nullptr, dialogs);
    // The count comes first because SetPlayer checks its index against it.
    control.SetPlayerCount(2);
    TPlayerControl* const players[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        players[i]->SetOutputDevice(Device0);
        players[i]->SetFadeTime(200);
        control.SetPlayer(i, players[i]);
    }
    std::vector<std::shared_ptr<IPlaylistItem>> entries;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        const QString path = dir.File(QLatin1String(name));
        // 2 * Rate = 88200 frames at 44100 make each file two seconds long.
        WriteTestAudio(path, {TTestAudioFormat::Wav, Rate, 2, 2 * Rate});
        entries.push_back(CreateFileItem(path, true));
        TPlaybackPosition& fade = entries.back()->GetPositions().Add();
        fade.SetPositionType(ptFadeOut);
        fade.SetValue(Second * 3 / 2);
        fade.SetIsDefault(true);
        control.Playlist().Add(entries.back());
    }

    control.SetAutomation(true);
    control.AutomationPlay();
    ASSERT_EQ(first.State(), PS_PLAYING);
    EXPECT_EQ(first.Item(), entries[0]);
    EXPECT_EQ(second.State(), PS_LOADED);
    EXPECT_EQ(second.Item(), entries[1]);

    // Rate * 3 / 2 + Rate / 20 = 66150 + 2205 = 68355 frames, which is 1.55 s, just past the 1.5 s
    // fade mark.
    silent.PlayTo(Rate * 3 / 2 + Rate / 20);
    DeliverEvents();
    EXPECT_EQ(first.State(), PS_FADING);
    EXPECT_EQ(second.State(), PS_PLAYING);

    // Another half second carries the first file to 2.05 s, past its two-second end.
    silent.Play(Rate / 2);
    DeliverEvents();
    EXPECT_EQ(second.State(), PS_PLAYING);
    EXPECT_EQ(first.State(), PS_LOADED);
    EXPECT_EQ(first.Item(), entries[2]);
    ASSERT_EQ(control.Playlist().GetCount(), 2);
    EXPECT_EQ(control.Playlist().GetItem(0), entries[1]);
}

} // namespace
