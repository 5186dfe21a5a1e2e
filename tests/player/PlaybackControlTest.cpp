/*
 * Drives the playback controller through table-driven scenarios and through single tests, mostly
 * on a TControlRig that supplies players, timers and a fake source. Each engine case builds a rig
 * with a given number of players and one-letter entries. It then runs steps, where each action is
 * followed by delivering posted messages and comparing the rig's snapshot. Separate tests cover
 * observer callbacks, XML and m3u loading with their depth and size bounds, index range checks,
 * the edit dialog, and controllers or players destroyed before one another.
 */
#include "player/PlaybackControl.h"

#include "model/SongDatabase.h"
#include "model/XmlBounds.h"
#include "player/ControlSupport.h"
#include "player/EditItem.h"
#include "support/ErrorText.h"
#include "support/NestedXml.h"
#include "support/TempDir.h"

#include <QDomDocument>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace {

using TAction = std::function<void(TControlRig&)>;

// A snapshot such as "A:playing B:loaded | A B C" means player 0 holds A and plays, player 1 holds
// B loaded, and the playlist is A, B, C; "-:empty" is a player with no entry.
struct TStep {
    TAction Do;
    const char* Expect;  // TControlRig::Snapshot after the step and its posted messages
};

struct TEngineCase {
    const char* Name;
    int Players;
    // One entry per character, titled by it: "ABC" gives entries A, B and C.
    const char* Entries;
    std::vector<TStep> Steps;
};

TAction Load(int player, const char* entry)
{
    // The entry is looked up by title only when the step runs, so it finds whatever entry carries
    // that title at that moment.
    return [=](TControlRig& t) { t.control.LoadPlayer(player, t.Named(QLatin1String(entry))); };
}

TAction Automate()
{
    return [](TControlRig& t) {
        t.control.SetAutomation(true);
        t.control.AutomationPlay();
    };
}

class PlaybackControlEngine : public testing::TestWithParam<TEngineCase> {};

TEST_P(PlaybackControlEngine, ReachesEachStepsPlayersAndPlaylist)
{
    const TEngineCase& test = GetParam();
    TControlRig rig(test.Players);
    // Every case marks F as failing, so only cases that list F among their entries meet a failed
    // load.
    rig.fake.FailingFiles = {QStringLiteral("F")};
    rig.Add(QLatin1String(test.Entries));
    for (std::size_t i = 0; i < test.Steps.size(); ++i) {
        test.Steps[i].Do(rig);
        TControlRig::Deliver();
        // The step index tells which step of a case diverged.
        EXPECT_EQ(rig.Snapshot(), QLatin1String(test.Steps[i].Expect)) << "step " << i;
        rig.ExpectNoItemTwice();
    }
}

// Entry F fails to load.
const TEngineCase EngineCases[] = {
    {"NoPlayers", 0, "AB", {{[](TControlRig& t) {
                                 // With no players, auto load, play and next have nothing to fill
                                 // or start, and the playlist stays whole.
                                 t.control.SetAutoLoad(true);
                                 Automate()(t);
                                 t.control.AutomationNext();
                             },
                             "| A B"}}},
    {"FillLeavesAPlayerEmptyWhenEveryEntryIsHeld", 3, "AB",
     {{[](TControlRig& t) { t.control.SetAutoLoad(true); }, "A:loaded B:loaded -:empty | A B"}}},
    {"FillPassesOverAnEntryHeldElsewhere", 3, "ABC",
     {{Load(2, "A"), "-:empty -:empty A:loaded | A B C"},
      {[](TControlRig& t) { t.control.SetAutoLoad(true); }, "B:loaded C:loaded A:loaded | A B C"}}},
    {"TwoPlayersOverlapAtTheFade", 2, "ABC",
     {{Automate(), "A:playing B:loaded | A B C"},
      {[](TControlRig& t) { t.Fade(0); }, "A:fading B:playing | A B C"},
      {[](TControlRig& t) { t.End(0); }, "C:loaded B:playing | B C"}}},
    {"OnePlayerIsCutOffAtItsFade", 1, "AB",
     {{Automate(), "A:playing | A B"}, {[](TControlRig& t) { t.Fade(0); }, "B:playing | B"}}},
    {"NextFadesAndStartsTheNextEntryAtOnce", 2, "ABC",
     {{Automate(), "A:playing B:loaded | A B C"},
      {[](TControlRig& t) { t.control.AutomationNext(); }, "A:fading B:playing | A B C"}}},
    {"StopLetsTheFadedPlayerEndAndStartsNothing", 2, "ABC",
     {{Automate(), "A:playing B:loaded | A B C"},
      {[](TControlRig& t) { t.control.AutomationStop(); }, "A:fading B:loaded | A B C"},
      {[](TControlRig& t) { t.End(0); }, "C:loaded B:loaded | B C"},
      {[](TControlRig& t) { t.control.AutomationPlay(); }, "C:loaded B:playing | B C"}}},
    {"AutomationOnWhilePlayingReloadsFromTheTop", 2, "ABC",
     {{[](TControlRig& t) {
           // Player 0 holds C and player 1 plays B before automation is turned on.
           Load(0, "C")(t);
           Load(1, "B")(t);
           t.control.StartPlayer(1);
       },
       "C:loaded B:playing | A B C"},
      {[](TControlRig& t) {
           // Turning automation on while B plays reloads the idle player 0 from the top of the
           // list with A, leaves B playing, and reports automation as already playing.
           t.control.SetAutomation(true);
           EXPECT_TRUE(t.control.AutomationPlaying());
       },
       "A:loaded B:playing | A B C"}}},
    {"AutomationRefusedWhenNotAllowed", 1, "A",
     {{[](TControlRig& t) {
           // With automation disallowed, the request to turn it on is ignored and nothing loads.
           t.control.SetAllowAutomation(false);
           t.control.SetAutomation(true);
           EXPECT_FALSE(t.control.Automation());
       },
       "-:empty | A"}}},
    {"PreListeningSurvivesAutomationOnAndEndsWithItOff", 2, "AB",
     {{[](TControlRig& t) {
           // Pre-listening keeps A on player 0 when automation comes on, which fills only player 1
           // with B; turning automation off empties both, and auto load then refills them in list
           // order.
           Load(0, "A")(t);
           t.players[0]->StartPFL();
       },
       "A:pfl -:empty | A B"},
      {[](TControlRig& t) { t.control.SetAutomation(true); }, "A:pfl B:loaded | A B"},
      {[](TControlRig& t) { t.control.SetAutomation(false); }, "-:empty -:empty | A B"},
      {[](TControlRig& t) { t.control.SetAutoLoad(true); }, "A:loaded B:loaded | A B"}}},
    {"AutoUnloadEOFClearsAnEndedPlayer", 1, "AB",
     {{[](TControlRig& t) {
           // With AutoUnloadEOF, A's end empties player 0 and drops A from the playlist; without
           // auto load nothing refills the player.
           t.control.SetAutoUnloadEOF(true);
           Load(0, "A")(t);
           t.control.StartPlayer(0);
       },
       "A:playing | A B"},
      {[](TControlRig& t) { t.End(0); }, "-:empty | B"}}},
    {"AutoUnloadEOFWithAutoLoadRefillsAtOnce", 1, "AB",
     {{[](TControlRig& t) {
           // There is no explicit load here: auto load puts A on player 0 before StartPlayer, and
           // once A ends the emptied player takes B at once.
           t.control.SetAutoUnloadEOF(true);
           t.control.SetAutoLoad(true);
           t.control.StartPlayer(0);
       },
       "A:playing | A B"},
      {[](TControlRig& t) { t.End(0); }, "B:loaded | B"}}},
    {"AnEndedPlayerStaysWithoutAutoUnloadEOF", 1, "A",
     {{[](TControlRig& t) {
           // Without AutoUnloadEOF the ended player keeps A in the eof state and A stays listed.
           Load(0, "A")(t);
           t.control.StartPlayer(0);
           t.End(0);
       },
       "A:eof | A"}}},
    {"StopPlayer", 1, "A",
     {{[](TControlRig& t) {
           // Stopping a loaded player, or one started and stopped again, leaves its entry loaded.
           Load(0, "A")(t);
           t.control.StopPlayer(0);
       },
       "A:loaded | A"},
      {[](TControlRig& t) {
           t.control.StartPlayer(0);
           t.control.StopPlayer(0);
       },
       "A:loaded | A"},
      {[](TControlRig& t) {
           // With AutoUnload a stop empties the player and removes A, leaving an empty playlist.
           t.control.SetAutoUnload(true);
           t.control.StartPlayer(0);
           t.control.StopPlayer(0);
       },
       "-:empty |"}}},
    {"DeletingAnEntryOfAPlayingPlayerIsVetoed", 2, "AB",
     {{[](TControlRig& t) {
           // Deleting index 0 is refused because A is playing; deleting B, which is only loaded,
           // goes through and empties player 1.
           Load(0, "A")(t);
           Load(1, "B")(t);
           t.control.StartPlayer(0);
           t.control.Playlist().Delete(0);
       },
       "A:playing B:loaded | A B"},
      {[](TControlRig& t) { t.control.Playlist().Delete(1); }, "A:playing -:empty | A"}}},
    {"DeletingAnEntryOfAnEndedFadingOrPreListeningPlayerIsVetoed", 3, "ABC",
     {{[](TControlRig& t) {
           // Each player ends up holding its entry while ended, fading or pre-listening, and each
           // of the three deletes that follow is refused.
           Load(0, "A")(t);
           t.control.StartPlayer(0);
           t.End(0);
       },
       "A:eof -:empty -:empty | A B C"},
      {[](TControlRig& t) {
           Load(1, "B")(t);
           t.control.StartPlayer(1);
           t.players[1]->FadeOut();
       },
       "A:eof B:fading -:empty | A B C"},
      {[](TControlRig& t) {
           Load(2, "C")(t);
           t.players[2]->StartPFL();
       },
       "A:eof B:fading C:pfl | A B C"},
      {[](TControlRig& t) { t.control.Playlist().Delete(0); }, "A:eof B:fading C:pfl | A B C"},
      {[](TControlRig& t) { t.control.Playlist().Delete(1); }, "A:eof B:fading C:pfl | A B C"},
      {[](TControlRig& t) { t.control.Playlist().Delete(2); }, "A:eof B:fading C:pfl | A B C"}}},
    {"InsertUnloadsTheHoldersBehindAndRefillsInOrder", 3, "ABCD",
     {{[](TControlRig& t) { t.control.SetAutoLoad(true); }, "A:loaded B:loaded C:loaded | A B C D"},
      {[](TControlRig& t) { t.control.Playlist().Insert(2, TControlRig::Entry(QStringLiteral("X"))); },
       "A:loaded B:loaded X:loaded | A B X C D"}}},
    {"MovedEntriesAreReloaded", 2, "ABC",
     {{[](TControlRig& t) {
           // Auto load puts A on player 0; player 1 is then given C by hand, out of list order.
           t.control.SetAutoLoad(true);
           Load(1, "C")(t);
       },
       "A:loaded C:loaded | A B C"},
      {[](TControlRig& t) {
           // ItemsMoved only notifies the controller, and the list keeps its order. Player 1,
           // which held C, is emptied at once, and it shows B after the playlist is invalidated
           // and messages are delivered.
           t.control.ItemsMoved(&t.control.Playlist(), 2, 1);
           EXPECT_EQ(t.players[1]->State(), PS_EMPTY);
           t.control.Playlist().Invalidate();
       },
       "A:loaded B:loaded | A B C"}}},
    {"AFailedLoadKeepsItsEntryOutsideAutomation", 2, "FB",
     {{[](TControlRig& t) {
           // F's load fails, so F is marked and its player shows the error; outside automation F
           // stays listed and B fills player 1.
           t.control.SetAutoLoad(true);
           EXPECT_TRUE(t.Named(QStringLiteral("F"))->GetHasError());
       },
       "F:error B:loaded | F B"}}},
    {"AFailedLoadLeavesThePlaylistUnderAutomation", 1, "AFC",
     {{Automate(), "A:playing | A F C"}, {[](TControlRig& t) { t.End(0); }, "C:playing | C"}}},
};

// Test names come from each case's Name, so names must be unique and valid as test identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, PlaybackControlEngine, testing::ValuesIn(EngineCases),
                         [](const testing::TestParamInfo<TEngineCase>& info) { return info.param.Name; });

// Records what the controller tells its observers.
class TControlRecorder : public IPlaybackControlClient, public IPlaybackControlTickClient, public IPlaylistXMLClient {
public:
    // Each callback appends one line with a fixed prefix, so tests filter the log by that prefix.
    QStringList Log;
    void PlaybackControlChanged(TPlaybackControl*) override { Log << QStringLiteral("changed"); }
    void ItemRemoving(TPlaybackControl*, const std::shared_ptr<IPlaylistItem>& item) override
    {
        Log << QStringLiteral("removing ") + item->GetTitle();
    }
    void PlayerTick(TPlaybackControl*, TPlayerControl* player) override
    {
        Log << QStringLiteral("tick %1").arg(player->Tag());
    }
    // Offers an element named Mine when the controller writes XML; on reading, it logs the tag of
    // each element handed to it.
    QDomElement GetXMLNode(QDomDocument& document) override { return document.createElement("Mine"); }
    void LoadXMLNode(const QDomElement& node) override { Log << QStringLiteral("node ") + node.tagName(); }
};

TEST(PlaybackControl, ObserversHearRemovalsAfterNoVetoTicksAndForeignElements)
{
    TControlRig rig(2);
    TControlRecorder recorder;
    rig.control.Clients().Add(&recorder);
    rig.Add(QStringLiteral("AB"));
    rig.control.LoadPlayer(0, rig.Named(QStringLiteral("A")));
    rig.control.LoadPlayer(1, rig.Named(QStringLiteral("B")));
    // B plays, so its deletion below is vetoed.
    rig.control.StartPlayer(1);
    recorder.Log.clear();
    rig.control.Playlist().Delete(1);
    rig.control.Playlist().Delete(0);
    // Only A's removal is reported, because the vetoed delete of B raises no removing call.
    EXPECT_EQ(recorder.Log.filter(QStringLiteral("removing")), QStringList{QStringLiteral("removing A")});
    // Each player makes its fade timer, then its status timer.
    rig.timers.Timers().at(3)->Trigger();
    // Timers 0 and 1 belong to player 0 and timers 2 and 3 to player 1, so index 3 is player 1's
    // status timer and its tick names that player.
    EXPECT_TRUE(recorder.Log.contains(QStringLiteral("tick 1")));

    QDomDocument document;
    ASSERT_TRUE(document.setContent(QStringLiteral(
        "<Root><Playlist><File><Title>C</Title><Filename>/music/C.wav</Filename></File></Playlist>"
        "<EventList/>text<Playlist><File><Title>D</Title><Filename>/music/D.wav</Filename></File></Playlist>"
        "</Root>")));
    recorder.Log.clear();
    // Both Playlist elements are read, adding C and D after B; the text node is skipped, and only
    // EventList reaches the clients as a foreign node.
    rig.control.LoadFromXML(document.documentElement(), true);
    EXPECT_EQ(recorder.Log.filter(QStringLiteral("node")), QStringList{QStringLiteral("node EventList")});
    EXPECT_EQ(rig.Snapshot(), QStringLiteral("-:empty B:playing | B C D"));
    // The recorder is destroyed before the rig, so it has to leave the client list first.
    rig.control.Clients().Remove(&recorder);
}

TEST(PlaybackControl, AFailingDocumentStillRunsTheEngine)
{
    TControlRig rig(1);
    rig.control.SetAutoLoad(true);
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QStringLiteral(
        "<Root><Playlist><File><Title>A</Title><Filename>/music/A.wav</Filename></File><Nothing/></Playlist></Root>")));
    // The unknown Nothing class aborts the load with an error, yet A, read before it, stays
    // listed, and auto load still puts A on the player.
    EXPECT_EQ(ErrorText([&] { rig.control.LoadFromXML(document.documentElement(), false); }),
              QStringLiteral("Invalid PlaylistItem Class: Nothing"));
    EXPECT_EQ(rig.Snapshot(), QStringLiteral("A:loaded | A"));
}

TEST(PlaybackControl, ADocumentOutOfTheXmlBoundsIsRefusedWhole)
{
    QDomDocument large = UncheckedDocument(QStringLiteral("<Root><EventList/></Root>"));
    // MaxXmlSize characters of text, plus the markup around them, take the document past the size
    // bound.
    large.documentElement().firstChildElement().appendChild(large.createTextNode(QString(MaxXmlSize, u'a')));
    // Depth counts from Root: Root, Playlist and File are three levels, so 62 nested ones make 65;
    // Root and EventList are two, so 63 make 65.
    const struct {
        const char* Name;
        QDomDocument Document;
        QString Outcome;
    } cases[] = {
        {"65 levels in a playlist",
         UncheckedDocument("<Root><Playlist><File><Title>C</Title>" + NestedXml(62) + "</File></Playlist></Root>"),
         QStringLiteral("The XML is nested deeper than 64 levels.")},
        {"65 levels in a client's element", UncheckedDocument("<Root><EventList>" + NestedXml(63) + "</EventList></Root>"),
         QStringLiteral("The XML is nested deeper than 64 levels.")},
        {"larger than the bound", large, QStringLiteral("The XML is larger than 16 MB.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a fresh rig holding A and B, so a refused document must leave players,
        // playlist and clients exactly as they were.
        TControlRig rig(1);
        TControlRecorder recorder;
        rig.control.Clients().Add(&recorder);
        rig.Add(QStringLiteral("AB"));
        recorder.Log.clear();
        EXPECT_EQ(ErrorText([&] { rig.control.LoadFromXML(c.Document.documentElement(), false); }), c.Outcome);
        EXPECT_EQ(rig.Snapshot(), QStringLiteral("-:empty | A B"));
        EXPECT_TRUE(recorder.Log.filter(QStringLiteral("node")).isEmpty());
        rig.control.Clients().Remove(&recorder);
    }
}

TEST(PlaybackControl, RangesOfThePlayerCommands)
{
    TControlRig rig(1);
    // Index 1 is past the only player and -1 is below zero; each of these commands fails with a
    // range error.
    for (const std::function<void()>& command : std::vector<std::function<void()>>{
             [&] { rig.control.GetPlayer(1); }, [&] { rig.control.SetPlayer(-1, nullptr); },
             [&] { rig.control.LoadPlayer(1, nullptr); }, [&] { rig.control.UnloadPlayer(-1); },
             [&] { rig.control.StopPlayer(-1); }, [&] { rig.control.StartPlayer(-1); },
             [&] { rig.control.EndPlayerPFL(-1); }})
        EXPECT_EQ(ErrorText(command), QStringLiteral("Range check error"));
    // Stop, start and end of pre-listening at index 1 return without an error, unlike the -1 calls
    // above.
    rig.control.StopPlayer(1);
    rig.control.StartPlayer(1);
    rig.control.EndPlayerPFL(1);
    QObject other;
    // A QObject that is not a player is rejected with a typecast error.
    EXPECT_EQ(ErrorText([&] { rig.control.CheckPlayer(&other); }), QStringLiteral("Invalid class typecast"));
}

TEST(PlaybackControl, LoadFromFileRunsTheEngineAfterTheList)
{
    TTempDir dir;
    const QString list = dir.File(QStringLiteral("list.m3u"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An m3u list holding two paths, one per line.
    file.write("/music/A.wav\n/music/B.wav\n");
    file.close();
    TControlRig rig(1);
    rig.control.SetAutoLoad(true);
    // With auto load on, the first listed entry is on the player once the list has been read.
    rig.control.LoadFromFile(list, false);
    ASSERT_EQ(rig.control.Playlist().GetCount(), 2);
    EXPECT_EQ(rig.players[0]->Item(), rig.control.Playlist().GetItem(0));
}

// Counts the loads asked of it, also those it ignores.
class TCountingPlayer : public TPlayerControl {
public:
    using TPlayerControl::TPlayerControl;
    void Load(const std::shared_ptr<IPlaylistItem>& item) override
    {
        ++Loads;
        TPlayerControl::Load(item);
    }
    int Loads = 0;
};

TEST(PlaybackControl, EditItemShowsTheEditorOnAnEntryWithTheSongDatabase)
{
    TControlRig rig(0);
    TSongDatabase database;
    rig.control.SetSongDatabase(&database);
    QStringList shown;
    // The show hook records the form's entry and rejects the dialog, so nothing is edited.
    rig.control.SetShowDialog([&](QDialog& dialog) {
        auto& form = dynamic_cast<TEditItemForm&>(dialog);
        EXPECT_EQ(form.GetSongDatabase(), &database);
        shown << form.GetItem()->GetTitle();
        return int(QDialog::Rejected);
    });
    // EditItem shows nothing on an empty list or at -1 and 2 outside the two entries; only index 1
    // opens the editor, on B.
    rig.control.EditItem(0);
    rig.Add(QStringLiteral("AB"));
    for (int index : {-1, 2, 1}) rig.control.EditItem(index);
    EXPECT_EQ(shown, QStringList{QStringLiteral("B")});
}

TEST(PlaybackControlMend, AnOutsideLoadWithAutoLoadLoadsOnce)
{
    TControlRig rig(0);
    // This player is built outside the rig so its loads can be counted.
    TCountingPlayer player(nullptr, rig.timers, rig.clock, rig.dialogs);
    player.SetOutputDevice(FakeDevice(QStringLiteral("P0")));
    rig.control.SetPlayerCount(1);
    rig.control.SetPlayer(0, &player);
    rig.Add(QStringLiteral("AB"));
    // Auto load puts A on the player; unloading it and zeroing the count leave only the loads that
    // come from LoadPlayer.
    rig.control.SetAutoLoad(true);
    rig.control.UnloadPlayer(0);
    player.Loads = 0;
    // The new item's duration reaches the playlist while the player still
    // reads empty, and the engine runs.
    EXPECT_TRUE(rig.control.LoadPlayer(0, rig.Named(QStringLiteral("B"))));
    EXPECT_EQ(player.Loads, 1);
    EXPECT_EQ(player.Item(), rig.Named(QStringLiteral("B")));
    EXPECT_EQ(player.State(), PS_LOADED);
}

TEST(PlaybackControlMend, ALoadOnAPlayingPlayerKeepsTheErrorMark)
{
    TControlRig rig(1);
    rig.Add(QStringLiteral("AB"));
    rig.control.LoadPlayer(0, rig.Named(QStringLiteral("A")));
    rig.control.StartPlayer(0);
    const std::shared_ptr<IPlaylistItem> b = rig.Named(QStringLiteral("B"));
    // The mark is set beforehand to show that a refused load leaves it untouched.
    b->SetHasError(true);
    // A playing player refuses the load, and LoadPlayer returns false.
    EXPECT_FALSE(rig.control.LoadPlayer(0, b));
    EXPECT_TRUE(b->GetHasError());
    EXPECT_EQ(rig.Snapshot(), QStringLiteral("A:playing | A B"));
}

TEST(PlaybackControlMend, ControllerGoneBeforeItsPlayers)
{
    TFakeSourceInterface fake;
    TAudioRegistryScope registry{{&fake}};
    TManualTimerFactory timers;
    TManualClock clock;
    TFakeDialogs dialogs;
    // The players are declared outside the block so they outlive the controller.
    TPlayerControl first(nullptr, timers, clock, dialogs);
    TPlayerControl second(nullptr, timers, clock, dialogs);
    first.SetOutputDevice(FakeDevice(QStringLiteral("Main")));
    {
        TPlaybackControl control(nullptr, dialogs);
        control.SetPlayerCount(1);
        control.SetPlayer(0, &second);
        // Putting first into slot 0 replaces second, which then has no clients left.
        control.SetPlayer(0, &first);
        EXPECT_EQ(second.Clients().Count(), 0);
        control.SetAutomation(true);
        control.Playlist().Add(TControlRig::Entry(QStringLiteral("A")));
        control.AutomationPlay();
        ASSERT_EQ(first.State(), PS_PLAYING);
        // The fade point posts a message that is delivered only after the controller is destroyed.
        fake.Last(QStringLiteral("Main"))->FireFadePoint();
    }
    TControlRig::Deliver();
    // The destroyed controller has left first's client list, and first still goes through fade,
    // stop and unload on its own.
    EXPECT_EQ(first.Clients().Count(), 0);
    first.FadeOut();
    first.Stop();
    first.Unload();
    EXPECT_EQ(first.State(), PS_EMPTY);
}

TEST(PlaybackControlMend, PlayersGoneBeforeTheirController)
{
    TControlRig rig(2);
    rig.Add(QStringLiteral("ABC"));
    rig.control.SetAutomation(true);
    rig.control.AutomationPlay();
    rig.Fade(0);
    // Player 0 is destroyed mid-fade; after delivery the controller's slot reads null.
    rig.players[0].reset();
    TControlRig::Deliver();
    EXPECT_EQ(rig.control.GetPlayer(0), nullptr);
    // Next, load, stop and delete all run while slot 0 has no player, and the playlist ends with
    // two of its three entries.
    rig.control.AutomationNext();
    rig.control.LoadPlayer(0, rig.Named(QStringLiteral("C")));
    rig.control.StopPlayer(0);
    rig.control.Playlist().Delete(0);
    EXPECT_EQ(rig.control.Playlist().GetCount(), 2);
    // With every player destroyed, turning auto load on finds no player to fill.
    rig.players.clear();
    rig.control.SetAutoLoad(true);
}

} // namespace
