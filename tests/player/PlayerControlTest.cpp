/*
 * Tests TPlayerControl's state machine, its playback reports and its fade, PFL and drag handling
 * against fake audio sources, manual timers and a manual clock. TPlayerRig builds a player on the
 * fake interface and registers a TRecorder, which writes client notifications into the same log
 * the fake sources write their calls to, so tests can assert the exact interleaving of both.
 * Timers fire only when triggered and the clock moves only when set. State numbers in the logs, as
 * traced here: 1 loaded, 2 playing, 3 fading, 4 end of file, 5 PFL, 7 error.
 */
#include "player/PlayerControl.h"

#include "platform/core/Errors.h"
#include "player/PlayerSupport.h"
#include "support/ErrorText.h"
#include "support/FakeDialogs.h"
#include "support/ManualClock.h"
#include "support/ManualTimer.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Positions count 10000000 per second, so 2 * Second is a cue two seconds in.
constexpr std::int64_t Second = 10000000;

// Logs every notification into the shared log, after the source calls.
class TRecorder : public IPlayerControlClient, public IPlayerItemClient, public IPlayerPFLClient, public IPlayerDropClient {
public:
    // Holds a reference to the log, so the log must outlive the recorder; the rig passes fake.Log,
    // which is declared before it.
    explicit TRecorder(QStringList& log) : FLog(log) {}

    // Optional hook run after each state notification is logged, letting a test call back into the
    // player from inside that notification.
    std::function<void()> OnState;
    // Answer this recorder gives to every drag-over query; setting it false lets a test see one
    // client's refusal.
    bool Accept = true;

    void PlayerChanged(TPlayerControl*) override { FLog << QStringLiteral("changed"); }
    void PlayerStateChanged(TPlayerControl*, TPlayerState state) override
    {
        FLog << QStringLiteral("state %1").arg(state);
        if (OnState) OnState();
    }
    void PlayerTick(TPlayerControl*) override { FLog << QStringLiteral("tick"); }
    void ItemPlay(TPlayerControl*, const std::shared_ptr<IPlaylistItem>&) override { FLog << QStringLiteral("item play"); }
    void ItemStop(TPlayerControl*, const std::shared_ptr<IPlaylistItem>&, std::int64_t duration) override
    {
        FLog << QStringLiteral("item stop %1").arg(duration);
    }
    void PFLFormShown(TPlayerControl*) override { FLog << QStringLiteral("shown"); }
    void PFLFormClosing(TPlayerControl*) override { FLog << QStringLiteral("closing"); }
    void PlayerDragOver(QObject*, const QMimeData*, int, int, TDragState, bool& accept) override { accept = Accept; }
    void PlayerDragDrop(QObject*, const QMimeData*, int x, int y) override
    {
        FLog << QStringLiteral("drop %1 %2").arg(x).arg(y);
    }
    void PlayerExplorerDropped(QObject*, const QStringList& files, std::uint32_t a, std::uint32_t b,
                               std::uint32_t c) override
    {
        FLog << QStringLiteral("files %1 %2 %3 %4").arg(files.join(',')).arg(a).arg(b).arg(c);
    }

private:
    QStringList& FLog;
};

// A player on the fake interface with a recorder among its clients.
struct TPlayerRig {
    TPlayerRig()
    {
        // Every rig plays through a device named Main, so Main() finds the sources the player
        // opens for playback.
        player.SetOutputDevice(FakeDevice(QStringLiteral("Main")));
        player.Clients().Add(&recorder);
    }

    static std::shared_ptr<TFilePlaylistItem> NewItem()
    {
        std::shared_ptr<TFilePlaylistItem> item = TFilePlaylistItem::Create();
        item->SetFileName(QStringLiteral("/music/a.wav"));
        return item;
    }

    static void AddPosition(IPlaylistItem& item, TPlaybackPositionType kind, std::int64_t value)
    {
        TPlaybackPosition& position = item.GetPositions().Add();
        position.SetPositionType(kind);
        position.SetValue(value);
        position.SetIsDefault(true);
    }

    // The player creates its fade timer first and its status timer second, so these factory
    // indexes are fixed.
    TManualTimer* FadeTimer() const { return timers.Timers().at(0); }
    TManualTimer* StatusTimer() const { return timers.Timers().at(1); }
    TFakeSource* Main() const { return fake.Last(QStringLiteral("Main")); }

    // Brings a fresh player into state by the operations that lead there.
    void Reach(TPlayerState state)
    {
        // A fresh player already starts empty.
        if (state == PS_EMPTY) return;
        // Error is reached by a load whose Main source fails to open; the failure is lifted again
        // so later operations can open sources.
        if (state == PS_ERROR) {
            fake.Failing.insert(QStringLiteral("Main"));
            EXPECT_EQ(ErrorText([this] { player.Load(NewItem()); }), QStringLiteral("Error opening source."));
            fake.Failing.clear();
            return;
        }
        player.Load(NewItem());
        if (state == PS_PFL) player.StartPFL();
        // Eof and paused both start from playing, and the end event or the pause then moves on
        // from there.
        if (state == PS_PLAYING || state == PS_FADING || state == PS_EOF || state == PS_PAUSED) player.Play();
        if (state == PS_FADING) player.FadeOut();
        if (state == PS_EOF) Main()->FireEnd();
        if (state == PS_PAUSED) player.Pause();
        // Stops the cell early if the route did not land in the wanted state, since its checks
        // would then mean nothing.
        ASSERT_EQ(player.State(), state);
    }

    TFakeSourceInterface fake;
    TAudioRegistryScope registry{{&fake}};
    TManualTimerFactory timers;
    TManualClock clock;
    TFakeDialogs dialogs;
    // Declared after fake, since it keeps a reference to fake.Log.
    TRecorder recorder{fake.Log};
    // Declared last, so it is built after and destroyed before the timers, clock and dialogs it is
    // given.
    TPlayerControl player{nullptr, timers, clock, dialogs};
};

class PlayerControl : public testing::Test, protected TPlayerRig {};

TEST_F(PlayerControl, StartsEmptyWithItsDefaultsAndTheStatusTimerOn)
{
    EXPECT_EQ(player.State(), PS_EMPTY);
    EXPECT_EQ(player.Color(), 255u);
    EXPECT_EQ(player.FadeTime(), 5000);
    EXPECT_EQ(player.FlashEOF(), 100000000);
    EXPECT_EQ(player.Position(), 0);
    EXPECT_EQ(player.Source(), nullptr);
    EXPECT_FALSE(FadeTimer()->Enabled());
    EXPECT_EQ(FadeTimer()->Interval(), 100);
    EXPECT_TRUE(StatusTimer()->Enabled());
    EXPECT_EQ(StatusTimer()->Interval(), 50);
    player.SetCaption(QStringLiteral("A"));
    player.SetColor(0xFF00);
    // Each setter notifies clients with one plain change, and with no source yet nothing else is
    // logged.
    EXPECT_EQ(fake.Log, QStringList({"changed", "changed"}));
}

struct TCell {
    TPlayerState From;
    const char* Operation;
    TPlayerState To;  // PS_LOCKED: ignored
};

TEST_F(PlayerControl, EveryCellOfTheTransitionTable)
{
    // Each operation is either a command on the player or an event fired by the current Main
    // source.
    const std::map<std::string, std::function<void(TPlayerRig&)>> operations = {
        {"Load", [](TPlayerRig& t) { t.player.Load(NewItem()); }},
        {"Unload", [](TPlayerRig& t) { t.player.Unload(); }},
        {"Play", [](TPlayerRig& t) { t.player.Play(); }},
        {"Stop", [](TPlayerRig& t) { t.player.Stop(); }},
        {"Pause", [](TPlayerRig& t) { t.player.Pause(); }},
        {"FadeOut", [](TPlayerRig& t) { t.player.FadeOut(); }},
        {"StartPFL", [](TPlayerRig& t) { t.player.StartPFL(); }},
        {"EndPFL", [](TPlayerRig& t) { t.player.EndPFL(); }},
        {"OnEnd", [](TPlayerRig& t) { t.Main()->FireEnd(); }},
        {"OnCueOut", [](TPlayerRig& t) { t.Main()->FireCueOut(); }},
        {"OnFadePoint", [](TPlayerRig& t) { t.Main()->FireFadePoint(); }},
    };
    // PS_LOCKED is never a real target in this table, so it marks a cell whose operation must be
    // ignored.
    constexpr TPlayerState Ignored = PS_LOCKED;
    // The empty and error rows list no source events, since in those states the player has no
    // current source.
    const std::vector<TCell> cells = {
        {PS_EMPTY, "Load", PS_LOADED}, {PS_EMPTY, "Unload", Ignored}, {PS_EMPTY, "Play", Ignored},
        {PS_EMPTY, "Stop", Ignored}, {PS_EMPTY, "Pause", Ignored}, {PS_EMPTY, "FadeOut", Ignored},
        {PS_EMPTY, "StartPFL", Ignored}, {PS_EMPTY, "EndPFL", Ignored},
        {PS_LOADED, "Load", Ignored}, {PS_LOADED, "Unload", PS_EMPTY}, {PS_LOADED, "Play", PS_PLAYING},
        {PS_LOADED, "Stop", Ignored}, {PS_LOADED, "Pause", Ignored}, {PS_LOADED, "FadeOut", PS_FADING},
        {PS_LOADED, "StartPFL", PS_PFL}, {PS_LOADED, "EndPFL", Ignored}, {PS_LOADED, "OnEnd", Ignored},
        {PS_LOADED, "OnCueOut", Ignored}, {PS_LOADED, "OnFadePoint", Ignored},
        {PS_PLAYING, "Load", Ignored}, {PS_PLAYING, "Unload", Ignored}, {PS_PLAYING, "Play", Ignored},
        {PS_PLAYING, "Stop", PS_LOADED}, {PS_PLAYING, "Pause", PS_PAUSED}, {PS_PLAYING, "FadeOut", PS_FADING},
        {PS_PLAYING, "StartPFL", Ignored}, {PS_PLAYING, "EndPFL", Ignored}, {PS_PLAYING, "OnEnd", PS_EOF},
        {PS_PLAYING, "OnCueOut", PS_EOF}, {PS_PLAYING, "OnFadePoint", PS_FADING},
        {PS_FADING, "Load", Ignored}, {PS_FADING, "Unload", Ignored}, {PS_FADING, "Play", Ignored},
        {PS_FADING, "Stop", PS_LOADED}, {PS_FADING, "Pause", PS_PAUSED}, {PS_FADING, "FadeOut", PS_FADING},
        {PS_FADING, "StartPFL", Ignored}, {PS_FADING, "EndPFL", Ignored}, {PS_FADING, "OnEnd", PS_EOF},
        {PS_FADING, "OnCueOut", PS_EOF}, {PS_FADING, "OnFadePoint", Ignored},
        {PS_EOF, "Load", Ignored}, {PS_EOF, "Unload", Ignored}, {PS_EOF, "Play", Ignored},
        {PS_EOF, "Stop", PS_LOADED}, {PS_EOF, "Pause", PS_PAUSED}, {PS_EOF, "FadeOut", PS_FADING},
        {PS_EOF, "StartPFL", Ignored}, {PS_EOF, "EndPFL", Ignored}, {PS_EOF, "OnEnd", Ignored},
        {PS_EOF, "OnCueOut", Ignored}, {PS_EOF, "OnFadePoint", Ignored},
        {PS_PFL, "Load", Ignored}, {PS_PFL, "Unload", Ignored}, {PS_PFL, "Play", Ignored},
        {PS_PFL, "Stop", Ignored}, {PS_PFL, "Pause", Ignored}, {PS_PFL, "FadeOut", PS_FADING},
        {PS_PFL, "StartPFL", Ignored}, {PS_PFL, "EndPFL", PS_LOADED}, {PS_PFL, "OnEnd", Ignored},
        {PS_PFL, "OnCueOut", Ignored}, {PS_PFL, "OnFadePoint", Ignored},
        {PS_ERROR, "Load", PS_LOADED}, {PS_ERROR, "Unload", PS_EMPTY}, {PS_ERROR, "Play", Ignored},
        {PS_ERROR, "Stop", Ignored}, {PS_ERROR, "Pause", Ignored}, {PS_ERROR, "FadeOut", Ignored},
        {PS_ERROR, "StartPFL", Ignored}, {PS_ERROR, "EndPFL", Ignored},
        {PS_PAUSED, "Load", Ignored}, {PS_PAUSED, "Unload", PS_EMPTY}, {PS_PAUSED, "Play", PS_PLAYING},
        {PS_PAUSED, "Stop", Ignored}, {PS_PAUSED, "Pause", Ignored}, {PS_PAUSED, "FadeOut", PS_FADING},
        {PS_PAUSED, "StartPFL", PS_PFL}, {PS_PAUSED, "EndPFL", Ignored}, {PS_PAUSED, "OnEnd", Ignored},
        {PS_PAUSED, "OnCueOut", Ignored}, {PS_PAUSED, "OnFadePoint", Ignored},
    };
    for (const TCell& cell : cells) {
        SCOPED_TRACE(testing::Message() << "state " << int(cell.From) << ", " << cell.Operation);
        // A new rig for each cell keeps one cell's timers, sources and log from leaking into the
        // next.
        TPlayerRig t;
        t.Reach(cell.From);
        // Clearing here lets the checks see only what the operation caused, not the route to the
        // starting state.
        t.fake.Log.clear();
        operations.at(cell.Operation)(t);
        if (cell.To == Ignored) {
            EXPECT_EQ(t.player.State(), cell.From);
            // An ignored operation must leave no trace at all: no source call and no notification.
            EXPECT_EQ(t.fake.Log, QStringList());
        } else {
            EXPECT_EQ(t.player.State(), cell.To);
            EXPECT_TRUE(t.fake.Log.contains(QStringLiteral("state %1").arg(cell.To)));
        }
        // Invariant after every cell: outside empty and error the player holds a source.
        EXPECT_TRUE(t.player.State() == PS_EMPTY || t.player.State() == PS_ERROR || t.player.Source());
    }
}

TEST_F(PlayerControl, PlayRecuesTwiceBeforeTheStateChangeAndStopMeasuresFromTheStart)
{
    const std::shared_ptr<TFilePlaylistItem> item = NewItem();
    // Cue-in at 2 s, marked default so Play starts from it.
    AddPosition(*item, ptCueIn, 2 * Second);
    // Only the fractional part of this clock value, 0.75, is expected as last-played and start
    // time below.
    clock.SetNow(46000.75);
    player.Load(item);
    EXPECT_EQ(item->GetDuration(), fake.Length);
    fake.Log.clear();
    player.Play();
    const QString cue = QStringLiteral("Main: position %1").arg(2 * Second);
    // Play sets the volume and starts the source, then seeks to the cue twice with a change notice
    // after each, and only then reports state 2 and the item start.
    EXPECT_EQ(fake.Log, QStringList({"Main: volume 100", "Main: play", cue, "changed", cue, "changed", "state 2",
                                     "item play"}));
    EXPECT_DOUBLE_EQ(item->GetLastPlayed(), 0.75);
    EXPECT_DOUBLE_EQ(item->GetActualStartTime(), 0.75);

    fake.Log.clear();
    // Move sets the position absolutely: 5 s minus the 2 s cue gives the 3 s that Stop reports.
    Main()->Move(5 * Second);
    player.Stop();
    // Stop reports the item first, then stops the source and seeks it back to the cue, so the next
    // Play starts there again.
    EXPECT_EQ(fake.Log, QStringList({QStringLiteral("item stop %1").arg(3 * Second), "Main: stop", cue, "changed",
                                     "state 1"}));
    EXPECT_DOUBLE_EQ(item->GetActualStartTime(), -1);
}

TEST_F(PlayerControl, PauseAndResumeReportEachStretchAndAStaleEndIsIgnored)
{
    player.Load(NewItem());
    player.Play();
    Main()->Move(Second);
    player.Pause();
    // Moving while paused: resuming must continue from here, which the next check proves by the
    // absence of a seek to 0.
    Main()->Move(Second);
    fake.Log.clear();
    player.Play();
    EXPECT_FALSE(fake.Log.contains(QStringLiteral("Main: position 0")));
    // Only one play and stop pair follows the resume: 4 s at stop minus 1 s at resume gives the
    // reported 3 s.
    Main()->Move(4 * Second);
    player.Stop();
    EXPECT_EQ(fake.Log.filter(QStringLiteral("item ")), QStringList({"item play", QStringLiteral("item stop %1").arg(3 * Second)}));

    fake.Log.clear();
    // With the player stopped, late end and cue-out events from the source change nothing and log
    // nothing.
    Main()->FireEnd();
    Main()->FireCueOut();
    EXPECT_EQ(player.State(), PS_LOADED);
    EXPECT_EQ(fake.Log, QStringList());
}

TEST_F(PlayerControl, CueOutPausesTheSourceWhereItStands)
{
    player.Load(NewItem());
    player.Play();
    Main()->Move(3 * Second);
    fake.Log.clear();
    // Cue-out pauses rather than stops, so the position stays at 3 s for the later Stop report.
    Main()->FireCueOut();
    EXPECT_EQ(fake.Log, QStringList({"Main: pause", "state 4"}));
    EXPECT_FALSE(Main()->Playing());
    player.Stop();
    EXPECT_EQ(fake.Log.filter(QStringLiteral("item stop")), QStringList({QStringLiteral("item stop %1").arg(3 * Second)}));
}

TEST_F(PlayerControl, AFailingPflSourceFailsTheLoadAndKeepsTheItem)
{
    player.SetPFLOutputDevice(FakeDevice(QStringLiteral("Pfl")));
    // Only the PFL device fails, so Main opens and must be freed again when the load fails.
    fake.Failing.insert(QStringLiteral("Pfl"));
    const std::shared_ptr<TFilePlaylistItem> failed = NewItem();
    EXPECT_EQ(ErrorText([&] { player.Load(failed); }), QStringLiteral("Error opening source."));
    EXPECT_EQ(player.State(), PS_ERROR);
    EXPECT_EQ(player.Item(), failed);
    EXPECT_EQ(player.Source(), nullptr);
    EXPECT_TRUE(fake.Log.contains(QStringLiteral("Main: freed")));
    EXPECT_EQ(fake.Log.last(), QStringLiteral("state 7"));
    // Even after failing, the player stays registered as a client of the item it keeps.
    EXPECT_EQ(failed->GetClients().IndexOf(&player), 0);

    // Loading again lets the failed item go.
    fake.Failing.clear();
    const std::shared_ptr<TFilePlaylistItem> next = NewItem();
    player.Load(next);
    EXPECT_EQ(player.State(), PS_LOADED);
    // The new load drops the old registration before taking the new one.
    EXPECT_EQ(failed->GetClients().IndexOf(&player), -1);
    EXPECT_EQ(next->GetClients().IndexOf(&player), 0);
}

TEST_F(PlayerControl, AClientLoadingBackFromANotificationChangesNothing)
{
    const std::shared_ptr<TFilePlaylistItem> other = NewItem();
    // Runs inside the state notification of the outer Load; outside a notification, Unload from
    // loaded would empty the player, as the table shows.
    recorder.OnState = [&] { player.Load(other); player.Unload(); };
    player.Load(NewItem());
    EXPECT_EQ(player.State(), PS_LOADED);
    // Only the outer load opened a source, and the nested load never registered with its item.
    EXPECT_EQ(fake.Sources.size(), 1u);
    EXPECT_EQ(other->GetClients().Count(), 0);
}

TEST_F(PlayerControl, DragEventsGoToEveryDropClientWithThePlayerAsSender)
{
    TRecorder second(fake.Log);
    second.Accept = false;
    player.Clients().Add(&second);
    bool accept = true;
    // Starts true; the second client's refusal is what comes back.
    player.DragOver(nullptr, nullptr, 3, 4, dsDragMove, accept);
    EXPECT_FALSE(accept);
    player.DragDrop(nullptr, nullptr, 5, 6);
    player.ExplorerDropped(nullptr, {QStringLiteral("a.wav")}, 1, 2, 3);
    // Both drop kinds reach the two clients in turn, while drag-over logs nothing.
    EXPECT_EQ(fake.Log, QStringList({"drop 5 6", "drop 5 6", "files a.wav 1 2 3", "files a.wav 1 2 3"}));
}

TEST_F(PlayerControl, PflOnASeparateDeviceLeavesTheMainSourceCued)
{
    player.SetPFLOutputDevice(FakeDevice(QStringLiteral("Pfl")));
    const std::shared_ptr<TFilePlaylistItem> item = NewItem();
    AddPosition(*item, ptCueIn, Second);
    player.Load(item);
    TFakeSource* pfl = fake.Last(QStringLiteral("Pfl"));
    ASSERT_NE(pfl, nullptr);
    player.StartPFL();
    EXPECT_EQ(player.Source(), pfl);
    EXPECT_TRUE(pfl->Playing());
    EXPECT_FALSE(Main()->Playing());
    // The PFL source keeps its cue until EndPFL.
    item->GetPositions().GetItem(0).SetValue(2 * Second);
    player.EndPFL();
    EXPECT_EQ(pfl->GetPosition(), 2 * Second);
    EXPECT_EQ(player.Source(), Main());
    EXPECT_EQ(player.State(), PS_LOADED);
}

TEST_F(PlayerControl, ManualFadeStepsTheVolumeDownThenStops)
{
    player.Load(NewItem());
    player.Play();
    player.FadeOut();
    EXPECT_EQ(player.State(), PS_FADING);
    // The fade runs in 100 steps, so the default fade time of 5000 gives a 50 tick interval.
    EXPECT_EQ(FadeTimer()->Interval(), 50);
    fake.Log.clear();
    // Each tick lowers the volume by one, from 99 after the first to 0 after the hundredth.
    for (int tick = 1; tick <= 100; ++tick) FadeTimer()->Trigger();
    QStringList volumes;
    for (int volume = 99; volume >= 0; --volume) volumes << QStringLiteral("Main: volume %1").arg(volume);
    EXPECT_EQ(fake.Log, volumes);
    EXPECT_EQ(player.State(), PS_FADING);
    fake.Log.clear();
    // One tick past volume 0 ends the fade: the source stops, its volume is restored to 100 for
    // the next play, and the state goes to 4.
    FadeTimer()->Trigger();
    EXPECT_EQ(fake.Log, QStringList({"Main: stop", "Main: volume 100", "state 4"}));
    EXPECT_FALSE(FadeTimer()->Enabled());
}

TEST_F(PlayerControl, ASecondFadeRestartsAndAShortFadeTimeStillEnds)
{
    player.SetFadeTime(50);
    player.Load(NewItem());
    player.Play();
    player.FadeOut();
    // 50 / 100 would round to 0, yet the interval is 1, so a very short fade still ticks.
    EXPECT_EQ(FadeTimer()->Interval(), 1);
    for (int tick = 0; tick < 10; ++tick) FadeTimer()->Trigger();
    // Fading again mid-fade restarts the ramp at full volume, so the next tick is 99 again.
    player.FadeOut();
    fake.Log.clear();
    FadeTimer()->Trigger();
    EXPECT_EQ(fake.Log, QStringList({"Main: volume 99"}));
    // Ticks down from 98 to 0 take 99 more, and the hundredth ends the fade in eof.
    for (int tick = 0; tick < 100; ++tick) FadeTimer()->Trigger();
    EXPECT_EQ(player.State(), PS_EOF);

    // A negative fade time makes FadeOut fail with a range error while playback goes on untouched.
    player.SetFadeTime(-1);
    player.Stop();
    player.Play();
    EXPECT_EQ(ErrorText([&] { player.FadeOut(); }), QStringLiteral("Range check error"));
    EXPECT_EQ(player.State(), PS_PLAYING);
}

TEST_F(PlayerControl, AutoFadeOnTheFirstStatusTickOnlyForASourceThatCannotFade)
{
    // The same player runs both rounds; Stop and Unload at the end reset it for the second.
    for (const std::uint8_t capabilities : {std::uint8_t(0), std::uint8_t(SOURCE_CAN_FADE)}) {
        SCOPED_TRACE(int(capabilities));
        fake.Capabilities = capabilities;
        player.SetAutoFadeOut(true);
        const std::shared_ptr<TFilePlaylistItem> item = NewItem();
        // A fade-out point at 0 has already passed by the first status tick.
        AddPosition(*item, ptFadeOut, 0);
        player.Load(item);
        player.Play();
        fake.Log.clear();
        StatusTimer()->Trigger();
        // A source with SOURCE_CAN_FADE is left to fade itself, so the tick changes nothing;
        // otherwise the player starts its own timed fade.
        if (capabilities & SOURCE_CAN_FADE) {
            EXPECT_EQ(fake.Log, QStringList({"tick"}));
            EXPECT_EQ(player.State(), PS_PLAYING);
        } else {
            EXPECT_EQ(fake.Log, QStringList({"tick", "state 3"}));
            EXPECT_TRUE(FadeTimer()->Enabled());
        }
        player.Stop();
        player.Unload();
    }
}

TEST_F(PlayerControl, ASelfFadingSourceFadesItselfAndEndsThroughItsEnd)
{
    fake.Capabilities = SOURCE_CAN_FADE | SOURCE_CAN_CUE_OUT;
    const std::shared_ptr<TFilePlaylistItem> item = NewItem();
    AddPosition(*item, ptFadeOut, 7 * Second);
    AddPosition(*item, ptCueOut, 8 * Second);
    player.Load(item);
    // Load hands both default positions to a source that can handle them.
    EXPECT_TRUE(fake.Log.contains(QStringLiteral("Main: cue out %1").arg(8 * Second)));
    EXPECT_TRUE(fake.Log.contains(QStringLiteral("Main: fade point %1").arg(7 * Second)));
    player.Play();
    fake.Log.clear();
    Main()->FireFadePoint();
    // The fade-point event makes the source fade itself over the 5000 fade time, instead of the
    // player's timer.
    EXPECT_EQ(fake.Log, QStringList({"Main: fade 5000", "state 3"}));
    EXPECT_FALSE(FadeTimer()->Enabled());
    Main()->FireEnd();
    // The end event finishes the self-fade, moving from fading to eof as the table's fading row
    // does.
    EXPECT_EQ(player.State(), PS_EOF);
}

}  // namespace

namespace {

TEST_F(PlayerControl, AdvancedPflOpensTheWindowWhilePrelistening)
{
    player.SetCaption(QStringLiteral("One"));
    // The window opens only once prelistening starts.
    player.SetAdvancedPFL(true);
    player.Load(NewItem());
    fake.Log.clear();
    player.StartPFL();
    ASSERT_NE(player.PFLForm(), nullptr);
    EXPECT_EQ(player.PFLForm()->windowTitle(), QStringLiteral("PFL One"));
    EXPECT_TRUE(player.PFLForm()->isVisible());
    // The window is shown after the state notice, not before.
    EXPECT_EQ(fake.Log.mid(fake.Log.size() - 2), QStringList({"state 5", "shown"}));

    // Switching off mid-PFL closes the window at once, and switching on again reopens it while
    // still prelistening.
    player.SetAdvancedPFL(false);
    EXPECT_EQ(player.PFLForm(), nullptr);
    EXPECT_EQ(fake.Log.last(), QStringLiteral("closing"));
    player.SetAdvancedPFL(true);
    ASSERT_NE(player.PFLForm(), nullptr);
    fake.Log.clear();
    // Ending prelisten closes the window before the state returns to loaded.
    player.EndPFL();
    EXPECT_EQ(player.PFLForm(), nullptr);
    EXPECT_EQ(fake.Log.filter(QRegularExpression("closing|state")), QStringList({"closing", "state 1"}));
}

TEST_F(PlayerControl, ADockedWindowSitsAtItsParentsCornerAndGoesWithThePlayer)
{
    QWidget dock;
    // With a parent set, the window is docked: it is a child placed at the parent's top-left
    // corner rather than a top-level window.
    player.SetPFLFormParent(&dock);
    player.SetAdvancedPFL(true);
    const std::shared_ptr<TFilePlaylistItem> item = NewItem();
    {
        // A second player sharing the timers, clock and dialogs; it has no recorder, so it writes
        // nothing to the log.
        TPlayerControl second(nullptr, timers, clock, dialogs);
        second.SetOutputDevice(FakeDevice(QStringLiteral("Main")));
        second.SetPFLFormParent(&dock);
        second.SetAdvancedPFL(true);
        second.Load(item);
        second.StartPFL();
        ASSERT_NE(second.PFLForm(), nullptr);
        EXPECT_EQ(second.PFLForm()->parentWidget(), &dock);
        EXPECT_EQ(second.PFLForm()->pos(), QPoint(0, 0));
        EXPECT_FALSE(second.PFLForm()->isWindow());
    }
    // Destroying the player removes its docked window from the parent and unregisters it from the
    // item.
    EXPECT_EQ(dock.findChildren<TAdvancedPFLForm*>().size(), 0);
    EXPECT_EQ(item->GetClients().Count(), 0);
}

}  // namespace
