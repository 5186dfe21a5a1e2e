/*
 * Tests whether a player's drop target lets a dragged playlist entry or file list in, and what a
 * drop then loads. TDropRig extends TControlRig with two players, each behind its own widget that
 * has a TPlayerDropTarget attached. Tests send Qt drag-enter and drop events to those widgets
 * through QCoreApplication::sendEvent, call Deliver to run the posted work, and then compare
 * Snapshot or the players' items and states. A table of cases covers where the dragged entry sits,
 * the states of both players, and automation. Further tests cover moving an entry between players,
 * cloning outside items, taking the first local file, and the errors raised for a sender that is
 * not one of the control's players.
 */
#include "player/PlayerDropTarget.h"

#include "player/ControlSupport.h"
#include "player/PlaylistItemMimeData.h"
#include "support/AudioFiles.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Read from the test body: Outside means the dragged entry is never added to the playlist, Unheld
// means it is in the playlist but on no player, OtherHolds means it is loaded on player 0, and
// TargetHolds means it is loaded on player 1.
enum class TWhere { Outside, Unheld, OtherHolds, TargetHolds };

// Players 0 (the holder) and 1 (the target), each shown by a widget with a
// drop target.
struct TDropRig : TControlRig {
    TDropRig() : TControlRig(2)
    {
        for (int i = 0; i < 2; ++i) {
            widgets.push_back(std::make_unique<QWidget>());
            // No pointer to the target is kept here, so the tests reach it only through events
            // sent to widgets[i].
            new TPlayerDropTarget(widgets.back().get(), players[std::size_t(i)].get());
        }
    }

    // Loads item into player and brings it into state.
    void Put(int player, const std::shared_ptr<IPlaylistItem>& item, TPlayerState state)
    {
        TPlayerControl& p = *players[std::size_t(player)];
        // An empty player needs no load, so this returns before the closing state check.
        if (state == PS_EMPTY) return;
        // For PS_ERROR the title goes into FailingFiles so that this one load fails. The set is
        // cleared right after, so later loads succeed.
        if (state == PS_ERROR) fake.FailingFiles.insert(item->GetTitle());
        control.LoadPlayer(player, item);
        fake.FailingFiles.clear();
        // Play comes first because pausing and fading out are applied to a player that is already
        // playing.
        if (state == PS_PLAYING || state == PS_PAUSED || state == PS_FADING) p.Play();
        if (state == PS_PAUSED) p.Pause();
        if (state == PS_FADING) p.FadeOut();
        if (state == PS_PFL) p.StartPFL();
        // Posted events are delivered first, so the state checked below is the settled one.
        Deliver();
        // ASSERT_EQ returns only from Put. The failure is recorded, but the calling test goes on.
        ASSERT_EQ(p.State(), state);
    }

    bool Enter(int player, const QMimeData& data)
    {
        // Both copy and move are offered. The result is whether the drop target accepted the
        // entry.
        QDragEnterEvent event(QPoint(3, 4), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widgets[std::size_t(player)].get(), &event);
        return event.isAccepted();
    }

    // Qt delivers a drop only to a widget that accepted the drag's entry.
    void Drop(int player, const QMimeData& data, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // If the entry is refused, the test fails here instead of sending a drop the target would
        // not get.
        ASSERT_TRUE(Enter(player, data));
        // The modifiers are passed through, for example Shift in the local-file test.
        QDropEvent event(QPointF(5, 6), Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(widgets[std::size_t(player)].get(), &event);
        Deliver();
    }

    // Wraps one item as the mime data that a playlist drag carries.
    static TPlaylistItemMimeData Drag(const std::shared_ptr<IPlaylistItem>& item)
    {
        return TPlaylistItemMimeData({item});
    }

    // Index i holds the widget of player i.
    std::vector<std::unique_ptr<QWidget>> widgets;
};

// One table row. Holder is used only when Where is OtherHolds. Accepted is the expected result of
// Enter on player 1.
struct TAcceptCase {
    bool Automation;
    TWhere Where;
    TPlayerState Holder;  // player 0, when it holds the dragged entry
    TPlayerState Target;  // player 1
    bool Accepted;
};

class PlayerDropAccept : public testing::TestWithParam<TAcceptCase> {};

// Sets up the case, checks Enter, and then checks either that an accepted drop loads D, or that a
// refused drop sent anyway leaves the snapshot unchanged.
TEST_P(PlayerDropAccept, EnteringAcceptsAndTheDropLoadsOnlyWhatTheRulesAllow)
{
    const TAcceptCase& test = GetParam();
    TDropRig rig;
    rig.Add(QStringLiteral("T"));
    // Entry makes an item that is not in the playlist. It is added only when the case is not
    // Outside.
    std::shared_ptr<IPlaylistItem> dragged = TControlRig::Entry(QStringLiteral("D"));
    if (test.Where != TWhere::Outside) {
        rig.control.Playlist().Add(dragged);
    }
    if (test.Where == TWhere::OtherHolds) rig.Put(0, dragged, test.Holder);
    // The target holds the dragged entry itself for TargetHolds, and otherwise holds item T.
    rig.Put(1, test.Where == TWhere::TargetHolds ? dragged : rig.Named(QStringLiteral("T")), test.Target);
    // Automation is switched on only after both players are loaded.
    if (test.Automation) rig.control.SetAutomation(true);
    // The state before the drag, used to show that a refused drop changes nothing.
    const QString before = rig.Snapshot();

    const TPlaylistItemMimeData data = TDropRig::Drag(dragged);
    EXPECT_EQ(rig.Enter(1, data), test.Accepted);
    if (test.Accepted) {
        rig.Drop(1, data);
        // An accepted drop leaves D on player 1 in PS_LOADED, whatever state the player had
        // before.
        EXPECT_EQ(rig.players[1]->Item()->GetTitle(), QStringLiteral("D"));
        EXPECT_EQ(rig.players[1]->State(), PS_LOADED);
    } else if (test.Automation || test.Where != TWhere::Outside) {
        // Qt would not deliver the drop; handed on anyway, it changes nothing.
        rig.players[1]->DragDrop(rig.players[1].get(), &data, 0, 0);
        // Runs any posted work, so that an effect of the drop would show in the snapshot.
        TControlRig::Deliver();
        EXPECT_EQ(rig.Snapshot(), before);
    }
    rig.ExpectNoItemTwice();
}

// For example, an entry paused on player 0 may be taken (true), but one playing or in PFL there
// may not. A target that is playing, in PFL or fading refuses, as does a target that already holds
// the entry, and both automation rows refuse.
const TAcceptCase AcceptCases[] = {
    {false, TWhere::Outside, PS_EMPTY, PS_EMPTY, true},
    {false, TWhere::Outside, PS_EMPTY, PS_PAUSED, true},
    {false, TWhere::Outside, PS_EMPTY, PS_ERROR, true},
    {false, TWhere::Outside, PS_EMPTY, PS_PLAYING, false},
    {false, TWhere::Outside, PS_EMPTY, PS_PFL, false},
    {false, TWhere::Unheld, PS_EMPTY, PS_EMPTY, true},
    {false, TWhere::Unheld, PS_EMPTY, PS_LOADED, true},
    {false, TWhere::Unheld, PS_EMPTY, PS_FADING, false},
    {false, TWhere::OtherHolds, PS_LOADED, PS_EMPTY, true},
    {false, TWhere::OtherHolds, PS_ERROR, PS_LOADED, true},
    {false, TWhere::OtherHolds, PS_PAUSED, PS_EMPTY, true},
    {false, TWhere::OtherHolds, PS_PLAYING, PS_EMPTY, false},
    {false, TWhere::OtherHolds, PS_PFL, PS_EMPTY, false},
    {false, TWhere::OtherHolds, PS_LOADED, PS_PLAYING, false},
    {false, TWhere::TargetHolds, PS_EMPTY, PS_LOADED, false},
    {true, TWhere::Outside, PS_EMPTY, PS_EMPTY, false},
    {true, TWhere::OtherHolds, PS_LOADED, PS_EMPTY, false},
};

INSTANTIATE_TEST_SUITE_P(Table, PlayerDropAccept, testing::ValuesIn(AcceptCases));

// B moves from player 0 to player 1. Player 0 ends empty, and the playlist keeps its order A B C.
TEST(PlayerDrop, AnEntryMovesBetweenPlayersKeepingItsPlace)
{
    TDropRig rig;
    rig.Add(QStringLiteral("ABC"));
    rig.control.LoadPlayer(0, rig.Named(QStringLiteral("B")));
    rig.Drop(1, TDropRig::Drag(rig.Named(QStringLiteral("B"))));
    EXPECT_EQ(rig.Snapshot(), QStringLiteral("-:empty B:loaded | A B C"));
}

TEST(PlayerDrop, AnItemFromOutsideGoesToTheTopAsAClone)
{
    TDropRig rig;
    rig.Add(QStringLiteral("A"));
    const std::shared_ptr<IPlaylistItem> outside = TControlRig::Entry(QStringLiteral("X"));
    // The outside item X is cloned into the top of the playlist and loaded. The original is never
    // inserted (IndexOf gives -1), and the player holds the clone, not X.
    rig.Drop(0, TDropRig::Drag(outside));
    EXPECT_EQ(rig.Snapshot(), QStringLiteral("X:loaded -:empty | X A"));
    EXPECT_NE(rig.players[0]->Item(), outside);
    EXPECT_EQ(rig.control.Playlist().IndexOf(outside.get()), -1);
}

// The URL list starts with a web URL, followed by two local wav files. Under automation the file
// list is accepted but the web-only list is not. A drop with Shift, made after automation is off,
// adds only one.wav and loads it on player 1.
TEST(PlayerDrop, OnlyTheFirstLocalFileIsTakenAlsoUnderAutomation)
{
    TTempDir dir;
    TDropRig rig;
    QList<QUrl> urls{QUrl(QStringLiteral("http://example.com/stream.mp3"))};
    for (const char* name : {"one.wav", "two.wav"}) {
        // 4410 frames at 44100 Hz, stereo: a tenth of a second of audio.
        WriteTestAudio(dir.File(QLatin1String(name)), {TTestAudioFormat::Wav, 44100, 2, 4410});
        urls << QUrl::fromLocalFile(dir.File(QLatin1String(name)));
    }
    QMimeData files;
    files.setUrls(urls);
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("http://example.com/stream.mp3"))});
    rig.control.SetAutomation(true);
    EXPECT_TRUE(rig.Enter(1, files));
    EXPECT_FALSE(rig.Enter(1, web));
    rig.control.SetAutomation(false);
    rig.Drop(1, files, Qt::ShiftModifier);
    // ASSERT so that GetItem(0) below is known to exist.
    ASSERT_EQ(rig.control.Playlist().GetCount(), 1);
    // Null unless the item is a file item, which the next line checks.
    const auto item = std::dynamic_pointer_cast<IFilePlaylistItem>(rig.control.Playlist().GetItem(0));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetFileName(), dir.File(QStringLiteral("one.wav")));
    EXPECT_EQ(rig.players[1]->Item(), rig.control.Playlist().GetItem(0));
}

TEST(PlayerDropMend, AFileDroppedOnTheSecondOfTwoHoldersEndsOnlyThere)
{
    TTempDir dir;
    TDropRig rig;
    rig.Add(QStringLiteral("AB"));
    rig.control.SetAutoLoad(true);
    // Confirms that auto-load filled both players before the drop.
    ASSERT_EQ(rig.Snapshot(), QStringLiteral("A:loaded B:loaded | A B"));
    const QString path = dir.File(QStringLiteral("F.wav"));
    WriteTestAudio(path, {TTestAudioFormat::Wav, 44100, 2, 4410});
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});
    rig.Drop(1, files);
    EXPECT_EQ(rig.Snapshot(), QStringLiteral("A:loaded F.wav:loaded | F.wav A B"));
}

// The rig has no players, so stranger is not one of the control's players. Each of the three
// handlers raises an error naming itself.
TEST(PlayerDrop, ASenderThatIsNoPlayerRaisesAndTheDropTargetLogsIt)
{
    TControlRig rig(0);
    TPlayerControl stranger(nullptr, rig.timers, rig.clock, rig.dialogs);
    const TPlaylistItemMimeData data = TDropRig::Drag(TControlRig::Entry(QStringLiteral("A")));
    // Starts as true, so the EXPECT_FALSE below shows that the call cleared it.
    bool accept = true;
    EXPECT_EQ(ErrorText([&] { rig.control.PlayerDragOver(&stranger, &data, 0, 0, dsDragEnter, accept); }),
              QStringLiteral("TPlaybackControl.PlayerDragOver: Invalid Sender"));
    EXPECT_FALSE(accept);
    EXPECT_EQ(ErrorText([&] { rig.control.PlayerDragDrop(&stranger, &data, 0, 0); }),
              QStringLiteral("TPlaybackControl.PlayerDragDrop: Invalid Sender"));
    EXPECT_EQ(ErrorText([&] {
                  rig.control.PlayerExplorerDropped(&stranger, {QStringLiteral("/music/a.wav")}, 0, 0, 0);
              }),
              QStringLiteral("TPlaybackControl.PlayerExplorerDropped: Invalid Sender"));

    QStringList logged;
    // Collects the error messages logged while this scope lasts.
    const TErrorLogScope log([&](const QString& message) { logged << message; });
    // Makes the control a client of stranger, so that events on the drop target reach the control.
    // It is removed again at the end of the test.
    stranger.Clients().Add(&rig.control);
    QWidget widget;
    new TPlayerDropTarget(&widget, &stranger);
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/music/a.wav"))});
    // A file list entering the widget, followed by a drop that is sent directly.
    QDragEnterEvent fileEnter(QPoint(1, 1), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &fileEnter);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &drop);
    // Exactly one DragOver message and one ExplorerDropped message, in that order. The errors show
    // up in the log, while the events are still delivered to the widget.
    EXPECT_EQ(logged, QStringList({QStringLiteral("TPlaybackControl.PlayerDragOver: Invalid Sender"),
                                   QStringLiteral("TPlaybackControl.PlayerExplorerDropped: Invalid Sender")}));
    stranger.Clients().Remove(&rig.control);
}

} // namespace
