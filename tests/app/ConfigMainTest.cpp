/*
 * Drives the configuration window with Qt Test and GoogleTest: each test writes an ini file,
 * builds the form through the fixture, then clicks tree nodes, presses keys or changes controls
 * and checks the page shown, the action vocabulary, the saved file and the calls recorded by the
 * fake dialogs. Tree nodes select pages of a stacked widget, and the playlist, player and cartwall
 * counts rebuild both the nodes and the action list that fills four combo boxes. Saving writes the
 * ini file and accepts the dialog; closing any other way leaves the file byte for byte as it was.
 * Failures to load or write show as errors and block saving. Parameterised suites repeat the
 * checks over ways of saving, ways of closing, languages and layouts.
 */
#include "app/ConfigMain.h"

#include "audio/AudioInterface.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageTarget.h"
#include "platform/i18n/Gettext.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/SafeFile.h"
#include "support/ConfigFormFixture.h"
#include "support/FakeAudioInterface.h"
#include "support/FakeDialogs.h"
#include "support/FocusWalk.h"
#include "support/LayoutChecks.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QScrollBar>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

// GoogleTest takes the suite name from the fixture class, so deriving an empty class names every
// test here ConfigMain.* while keeping the fixture's helpers such as Create, Child, Node and
// FDialogs.
class ConfigMain : public TConfigFormFixture {};

TEST_F(ConfigMain, WindowFrame)
{
    TConfigForm& form = Create();
    EXPECT_EQ(form.windowTitle(), "Brondalo Configuration");
    // The window has a fixed size; equal minimum and maximum sizes stop the user from resizing it.
    EXPECT_EQ(form.size(), QSize(596, 366));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Tree()->geometry().width(), 160);
    EXPECT_EQ(Child<QStackedWidget>("pcConfig")->count(), ConfigPageCount);
    EXPECT_EQ(Child<QLabel>("lblStatus")->text(), "");
    auto* save = Child<QPushButton>("btnSave");
    EXPECT_EQ(save->text(), "Save");
    // Save sits at x 438 and is 75 wide, so it ends at 513, leaving a 7 pixel gap before Cancel at
    // 520.
    EXPECT_EQ(save->geometry(), QRect(438, 336, 75, 25));
    EXPECT_TRUE(save->isDefault());
    EXPECT_EQ(Child<QPushButton>("btnCancel")->geometry(), QRect(520, 336, 75, 25));
    // Building the window must open no dialog at all, not even a warning.
    EXPECT_TRUE(FDialogs.Calls.empty());
    // In the middle of the screen, as far as the frame the window system
    // adds lets it.
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Allows up to 16 pixels of combined horizontal and vertical offset between the frame's centre
    // and the screen's centre.
    EXPECT_LE((form.frameGeometry().center() - middle).manhattanLength(), 2 * 8);
}

TEST_F(ConfigMain, ErrorsOfEventHandlersShowInTheErrorBoxWhileTheWindowIsOpen)
{
    QStringList before;
    // SetErrorLog hands back the log it replaces, so the test can restore it at the end; meanwhile
    // the collector only gathers messages that do not reach the error box.
    TErrorLog previous = SetErrorLog([&before](const QString& message) { before << message; });
    Create();
    // The handler throws for every message, so delivering the posted message makes the form's
    // event handling meet an EBrondalo exception.
    TMessageTarget target([](unsigned, std::intptr_t, std::intptr_t) { throw EBrondalo(QStringLiteral("Posted failure")); });
    TMessageTarget::Post(target.Id(), 1024);
    // Posted events only run when the queue is processed, so they are delivered here before the
    // error box is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(FDialogs.Errors(), QStringList{"Posted failure"});

    // Once the form is destroyed, errors are expected to fall back to the log, so the later
    // message reaches the collector and the error box gets nothing more.
    FForm.reset();
    LogError(QStringLiteral("After the window"));
    EXPECT_EQ(before, QStringList{"After the window"});
    SetErrorLog(std::move(previous));
}

// One row of the node table: the node's texts from the root down, and the object name of the page
// that should then be current.
struct TNodeCase {
    QStringList Path;
    const char* Page;
};

TEST_F(ConfigMain, EveryNodeSelectsItsPage)
{
    // Ini sections are numbered from zero while node labels count from one, so [Playlist1] with
    // two players is what gives "Playlist 2" its "Player 2" node.
    WriteIni("[General]\r\nPlaylistCount=2\r\n[Playlist1]\r\nPlayerCount=2\r\n");
    CreateShown();
    EXPECT_EQ(ShownPage(), "TabSheet1");
    EXPECT_EQ(Tree()->currentItem(), Node({"Configuration"}));

    // The last row goes back to the root, so returning to the first page after visiting the others
    // is checked as well.
    const TNodeCase cases[] = {
        {{"Configuration", "Playlists"}, "TabSheet2"},
        {{"Configuration", "Playlists", "Playlist 2"}, "tsPlaylist"},
        {{"Configuration", "Playlists", "Playlist 2", "Player 2"}, "tsPlayer"},
        {{"Configuration", "Cartwall"}, "TabSheet7"},
        {{"Configuration", "Browser"}, "tsBrowser"},
        {{"Configuration", "Faderstart", "Joystick/Gameport"}, "TabSheet3"},
        {{"Configuration", "Faderstart", "Hotkeys"}, "tsHotkeys"},
        {{"Configuration", "Faderstart", "MIDI"}, "tsMIDI"},
        {{"Configuration", "HotDirs"}, "TabSheet4"},
        {{"Configuration", "Logging"}, "TabSheet5"},
        {{"Configuration", "Database"}, "TabSheet6"},
        {{"Configuration", "Remote Control"}, "tsRemote"},
        {{"Configuration", "Miscellaneous"}, "tsOptions"},
        {{"Configuration"}, "TabSheet1"},
    };
    for (const TNodeCase& testCase : cases) {
        Click(Node(testCase.Path));
        // The path is joined with slashes so a failure names the node it belongs to.
        EXPECT_EQ(ShownPage(), testCase.Page) << testCase.Path.join('/').toStdString();
        EXPECT_EQ(Tree()->currentItem(), Node(testCase.Path));
    }
    EXPECT_TRUE(FDialogs.Calls.empty());
}

TEST_F(ConfigMain, TreeStartsExpandedWithANodePerPlaylistAndPlayer)
{
    // Three playlists: [Playlist0] gives the first two players, the second has no section and gets
    // one, and [Playlist2] gives the third four, as playerCounts expects.
    WriteIni("[General]\r\nPlaylistCount=3\r\n[Playlist0]\r\nPlayerCount=2\r\n[Playlist2]\r\nPlayerCount=4\r\n");
    Create();
    EXPECT_EQ(Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(ChildTexts(Node({"Configuration"})),
              (QStringList{"Playlists", "Cartwall", "Browser", "Faderstart", "HotDirs", "Logging", "Database",
                           "Remote Control", "Miscellaneous"}));
    EXPECT_EQ(ChildTexts(Node({"Configuration", "Faderstart"})), (QStringList{"Joystick/Gameport", "Hotkeys", "MIDI"}));
    EXPECT_EQ(ChildTexts(Node({"Configuration", "Playlists"})), (QStringList{"Playlist 1", "Playlist 2", "Playlist 3"}));
    const QStringList playerCounts[] = {{"Player 1", "Player 2"}, {"Player 1"}, {"Player 1", "Player 2", "Player 3", "Player 4"}};
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(ChildTexts(Node({"Configuration", "Playlists", QStringLiteral("Playlist %1").arg(p + 1)})), playerCounts[p]);
    // Walks every item in the tree; any item with children must start expanded.
    for (QTreeWidgetItemIterator it(Tree()); *it; ++it) {
        if ((*it)->childCount() > 0) {
            EXPECT_TRUE((*it)->isExpanded()) << (*it)->text(0).toStdString();
        }
    }
}

TEST_F(ConfigMain, FaderstartIsRefusedByMouse)
{
    CreateShown();
    // Hotkeys is clicked first so there is a known current node that the refused click on
    // Faderstart must leave in place.
    QTreeWidgetItem* hotkeys = Node({"Configuration", "Faderstart", "Hotkeys"});
    Click(hotkeys);
    // The spy is created after the first click, so any count above zero can only come from the
    // refused click.
    QSignalSpy shown(FForm.get(), &TConfigForm::PageShown);

    Click(Node({"Configuration", "Faderstart"}));
    EXPECT_EQ(Tree()->currentItem(), hotkeys);
    EXPECT_EQ(Tree()->selectedItems(), QList<QTreeWidgetItem*>{hotkeys});
    EXPECT_EQ(ShownPage(), "tsHotkeys");
    EXPECT_EQ(shown.count(), 0);

    Click(Node({"Configuration", "Faderstart", "MIDI"}));
    EXPECT_EQ(ShownPage(), "tsMIDI");
}

TEST_F(ConfigMain, KeyboardStepsOverFaderstartBothWays)
{
    CreateShown();
    Tree()->setFocus();
    // One key press per row: the node it starts on, the key, the node expected to become current,
    // and the page that should then be shown.
    struct {
        QStringList From;
        Qt::Key Key;
        QStringList To;
        const char* Page;
    } const moves[] = {
        {{"Configuration", "Browser"}, Qt::Key_Down, {"Configuration", "Faderstart", "Joystick/Gameport"}, "TabSheet3"},
        {{"Configuration", "Faderstart", "Joystick/Gameport"}, Qt::Key_Up, {"Configuration", "Browser"}, "tsBrowser"},
        {{"Configuration", "Faderstart", "Hotkeys"}, Qt::Key_Down, {"Configuration", "Faderstart", "MIDI"}, "tsMIDI"},
        {{"Configuration", "Faderstart", "MIDI"}, Qt::Key_Down, {"Configuration", "HotDirs"}, "TabSheet4"},
        // Left from a child goes to its parent, which is refused.
        {{"Configuration", "Faderstart", "Hotkeys"}, Qt::Key_Left, {"Configuration", "Faderstart", "Hotkeys"}, "tsHotkeys"},
    };
    for (const auto& move : moves) {
        QTreeWidgetItem* from = Node(move.From);
        // Each row starts from a click, so the rows do not depend on where the previous one ended.
        Click(from);
        QTreeWidgetItem* to = Node(move.To);
        QTest::keyClick(Tree(), move.Key);
        EXPECT_EQ(Tree()->currentItem(), to) << from->text(0).toStdString();
        EXPECT_EQ(Tree()->selectedItems(), QList<QTreeWidgetItem*>{to});
        EXPECT_EQ(ShownPage(), move.Page);
    }
    // Collapsed, the node is still stepped over.
    Node({"Configuration", "Faderstart"})->setExpanded(false);
    Click(Node({"Configuration", "Browser"}));
    QTest::keyClick(Tree(), Qt::Key_Down);
    EXPECT_EQ(Tree()->currentItem(), Node({"Configuration", "HotDirs"}));
    QTest::keyClick(Tree(), Qt::Key_Up);
    EXPECT_EQ(Tree()->currentItem(), Node({"Configuration", "Browser"}));
}

TEST_F(ConfigMain, FocusOnTheTreeIsVisible)
{
    CreateShown();
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    // Mouse focus normally draws no focus frame; the attribute checked below is what makes the
    // frame show anyway.
    Tree()->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(Tree()->hasFocus());
    // The focus frame is drawn only in a window marked so.
    EXPECT_TRUE(FForm->testAttribute(Qt::WA_KeyboardFocusChange));
}

// Where the focus is shows at a glance: the selected node in the highlight
// colour while the tree has the focus, in another colour, still set off
// from the background, while a page has it.
TEST_F(ConfigMain, TheSelectionShowsWhetherTheTreeHasTheFocus)
{
    CreateShown();
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    Click(Node({"Configuration", "Playlists"}));
    // Grabs the tree's viewport and reads one pixel two pixels inside the right end of the current
    // row, halfway down, where the selection fill shows and the text does not.
    const auto shownBehindTheText = [this] {
        const QRect row = Tree()->visualItemRect(Tree()->currentItem());
        return Tree()->viewport()->grab().toImage().pixelColor(row.right() - 2, row.center().y());
    };
    // The style shades the fill by a step or two.
    const auto near = [](const QColor& shown, const QColor& colour) {
        return std::abs(shown.red() - colour.red()) <= 4 && std::abs(shown.green() - colour.green()) <= 4 &&
               std::abs(shown.blue() - colour.blue()) <= 4;
    };
    const QPalette& palette = QApplication::palette(Tree());
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor background = palette.color(QPalette::Active, QPalette::Base);

    Tree()->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(near(shownBehindTheText(), highlight)) << shownBehindTheText().name().toStdString();
    // Tab focus on a page control takes the focus from the tree without changing the current node.
    Child<QSpinBox>("udPlaylistCount")->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(Tree()->hasFocus());
    const QColor unfocused = shownBehindTheText();
    EXPECT_FALSE(near(unfocused, highlight)) << unfocused.name().toStdString();
    // Without the tree's focus the fill must differ from both the highlight and the plain
    // background, so the selected node still stands out.
    EXPECT_FALSE(near(unfocused, background)) << unfocused.name().toStdString();
    // Focus coming back by Tab must restore the highlight, not only focus given by the mouse.
    Tree()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(near(shownBehindTheText(), highlight)) << shownBehindTheText().name().toStdString();
}

// Tab goes from the tree to the controls of the page shown, then to "Save"
// and "Cancel" and back to the tree; Shift+Tab goes the other way.
TEST_F(ConfigMain, TabGoesFromTheTreeThroughThePageToTheButtons)
{
    CreateShown();
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    const struct {
        QStringList Node;
        QStringList PageControls;
    } cases[] = {
        {{"Configuration", "Playlists"}, {"udPlaylistCount"}},
        {{"Configuration", "Miscellaneous"},
         {"cbAutoLayout", "cbOldBrowserStyle", "udMonitor", "cbAutoPFLOff", "btnExtraPFLDevice", "udPlaybackBuffer",
          "udFadeOutDuration", "edLocale"}},
    };
    // For Playlists, forwards is udPlaylistCount, btnSave, btnCancel, tvMenu, and backwards is
    // btnCancel, btnSave, udPlaylistCount, tvMenu.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Node.last().toStdString());
        Click(Node(c.Node));
        // The walk starts from the tree each time, after the click has made the wanted page
        // current.
        Tree()->setFocus(Qt::MouseFocusReason);
        const QStringList forwards = c.PageControls + QStringList{"btnSave", "btnCancel", "tvMenu"};
        EXPECT_EQ(FocusWalk(Qt::Key_Tab, Qt::NoModifier, "tvMenu"), forwards);
        // Backwards drops the trailing tvMenu, reverses the rest and ends on tvMenu again, since
        // both walks start and stop at the tree.
        QStringList backwards = forwards.mid(0, forwards.size() - 1);
        std::reverse(backwards.begin(), backwards.end());
        backwards << QStringLiteral("tvMenu");
        EXPECT_EQ(FocusWalk(Qt::Key_Backtab, Qt::ShiftModifier, "tvMenu"), backwards);
    }
}

TEST_F(ConfigMain, NodeOfTheShownPageRunsItsShowHandlerAgain)
{
    WriteIni("[General]\r\nPlaylistCount=2\r\n[Playlist0]\r\nPlayerCount=2\r\n");
    CreateShown();
    // The first argument of each PageShown emission is the index of the page shown.
    QSignalSpy shown(FForm.get(), &TConfigForm::PageShown);
    const QStringList playlist1{"Configuration", "Playlists", "Playlist 1"};
    const QStringList playlist2{"Configuration", "Playlists", "Playlist 2"};

    // Playlist 1 and Playlist 2 share one page, and so do the two player nodes, so the second
    // click of each pair reaches a page that is already shown and must still emit PageShown.
    Click(Node(playlist1));
    Click(Node(playlist2));
    Click(Node(playlist1 + QStringList{"Player 2"}));
    Click(Node(playlist2 + QStringList{"Player 1"}));
    ASSERT_EQ(shown.count(), 4);
    const int pages[] = {piPlaylist, piPlaylist, piPlayer, piPlayer};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown.at(i).at(0).toInt(), pages[i]);
    EXPECT_EQ(ShownPage(), "tsPlayer");
}

TEST_F(ConfigMain, NodesAndVocabularyFollowTheCounts)
{
    CreateShown();
    const QStringList playlists{"Configuration", "Playlists"};
    auto* count = Child<QSpinBox>("udPlaylistCount");
    // A fresh window starts with one playlist, and the count cannot go above 10.
    EXPECT_EQ(count->value(), 1);
    EXPECT_EQ(count->maximum(), 10);
    EXPECT_EQ(FForm->ActionList().size(), 113);

    Click(Node(playlists));
    count->setFocus();
    QTest::keyClick(count, Qt::Key_Up);
    QTest::keyClick(count, Qt::Key_Up);
    EXPECT_EQ(ChildTexts(Node(playlists)), (QStringList{"Playlist 1", "Playlist 2", "Playlist 3"}));
    EXPECT_EQ(ChildTexts(Node(playlists + QStringList{"Playlist 3"})), QStringList{"Player 1"});
    // Each extra playlist with its single player adds 16 actions, so going from one to three
    // playlists adds 2 * 16.
    EXPECT_EQ(FForm->ActionList().size(), 113 + 2 * 16);
    EXPECT_TRUE(FForm->ActionList().contains("AUTOMATION 3 STOP"));

    // A typed count is stored and rebuilds like the arrows.
    count->selectAll();
    QTest::keyClicks(count, "5");
    EXPECT_EQ(FForm->Config().PlaylistCount, 5);
    EXPECT_EQ(Node(playlists)->childCount(), 5);
    EXPECT_TRUE(FForm->ActionList().contains("AUTOMATION 5 STOP"));
    QTest::keyClick(count, Qt::Key_Down);
    EXPECT_EQ(Node(playlists)->childCount(), 4);
    EXPECT_FALSE(FForm->ActionList().contains("AUTOMATION 5 STOP"));

    // Index 1 is the second playlist; the config is changed directly, so the tree and the
    // vocabulary are rebuilt by hand, and the current node and page must stay as they were.
    FForm->Config().FPlayerCount[1] = 3;
    FForm->UpdatePlayerNodes(1);
    FForm->BuildActionList();
    EXPECT_EQ(ChildTexts(Node(playlists + QStringList{"Playlist 2"})), (QStringList{"Player 1", "Player 2", "Player 3"}));
    EXPECT_TRUE(FForm->ActionList().contains("PLAYER 2-3 PFL ON/OFF"));
    EXPECT_EQ(Tree()->currentItem(), Node(playlists));
    EXPECT_EQ(ShownPage(), "TabSheet2");
}

TEST_F(ConfigMain, ActionBoxesHoldTheVocabulary)
{
    // With the cartwall off, no cartwall actions are made, leaving 46.
    WriteIni("[Cartwall]\r\nEnabled=off\r\n");
    Create();
    EXPECT_EQ(FForm->ActionList().size(), 46);
    for (const char* name : {"cbHotkeyAction", "cbMidiAction"}) {
        auto* box = Child<QComboBox>(name);
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        EXPECT_EQ(items, FForm->ActionList()) << name;
        // Neither box holds a selection at first, and neither is editable, so only names from the
        // list can be chosen.
        EXPECT_EQ(box->currentIndex(), -1) << name;
        EXPECT_FALSE(box->isEditable()) << name;
    }
    for (const char* name : {"cbButtonUp", "cbButtonDown"}) {
        auto* box = Child<QComboBox>(name);
        // The button boxes hold "(none)" followed by the same 46 actions, 47 items in all, so the
        // last action sits at index 46.
        ASSERT_EQ(box->count(), 47) << name;
        EXPECT_EQ(box->itemText(0), "(none)") << name;
        EXPECT_EQ(box->itemText(1), "PLAYER 1-1 START") << name;
        EXPECT_EQ(box->itemText(46), "PFL CUEOUT DELETE") << name;
        EXPECT_EQ(box->currentIndex(), -1) << name;
    }
}

TEST_F(ConfigMain, GridChangeRebuildsTheVocabularyAtOnce)
{
    // A 4 by 3 grid gives 12 carts, so the list ends with the actions for cart 12.
    WriteIni("[Cartwall]\r\nPlayerCountX=4\r\nPlayerCountY=3\r\n");
    CreateShown();
    EXPECT_TRUE(FForm->ActionList().contains("CARTWALL 12 CLEAR"));
    auto* hotkeyActions = Child<QComboBox>("cbHotkeyAction");
    EXPECT_EQ(hotkeyActions->itemText(hotkeyActions->count() - 1), "CARTWALL 12 CLEAR");

    Click(Node({"Configuration", "Cartwall"}));
    auto* countX = Child<QSpinBox>("udCartwallPlayerCountX");
    countX->setFocus();
    // Two steps down take the grid from 4 by 3 to 2 by 3, 6 carts in all.
    QTest::keyClick(countX, Qt::Key_Down);
    QTest::keyClick(countX, Qt::Key_Down);
    // 46 actions without the cartwall, plus 7 for the cartwall itself, plus 4 for each of the 6
    // carts.
    EXPECT_EQ(FForm->ActionList().size(), 46 + 7 + 4 * 6);
    EXPECT_FALSE(FForm->ActionList().contains("CARTWALL 7 START"));
    EXPECT_EQ(FForm->ActionList().last(), "CARTWALL 6 CLEAR");
    for (const char* name : {"cbHotkeyAction", "cbMidiAction", "cbButtonUp", "cbButtonDown"}) {
        auto* box = Child<QComboBox>(name);
        EXPECT_EQ(box->itemText(box->count() - 1), "CARTWALL 6 CLEAR") << name;
    }

    auto* countY = Child<QSpinBox>("udCartwallPlayerCountY");
    countY->setFocus();
    // One step up on Y makes the grid 2 by 4, so the last cart becomes 8.
    QTest::keyClick(countY, Qt::Key_Up);
    EXPECT_EQ(FForm->ActionList().last(), "CARTWALL 8 CLEAR");
}

TEST_F(ConfigMain, LongActionListsScrollAndTypingJumps)
{
    // Ten playlists and a 10 by 10 cartwall make the vocabulary long enough that the popup list
    // must scroll.
    WriteIni("[General]\r\nPlaylistCount=10\r\n[Cartwall]\r\nPlayerCountX=10\r\nPlayerCountY=10\r\n");
    CreateShown();
    ASSERT_GT(FForm->ActionList().size(), 400);
    Click(Node({"Configuration", "Faderstart", "Hotkeys"}));
    auto* box = Child<QComboBox>("cbHotkeyAction");
    EXPECT_EQ(box->maxVisibleItems(), 20);

    box->showPopup();
    QAbstractItemView* list = box->view();
    // The popup may be at most 20 rows high, plus its frame on both sides and 4 pixels of slack.
    EXPECT_LE(list->height(), 20 * list->sizeHintForRow(0) + 2 * list->frameWidth() + 4);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    box->hidePopup();

    box->setFocus();
    // Typed letters move the selection to an item starting with them, here expected to be "PFL
    // PLAY".
    QTest::keyClicks(box, "PFL");
    EXPECT_EQ(box->currentText(), "PFL PLAY");
}

TEST_F(ConfigMain, LoadedValuesReachTheirControls)
{
    WriteIni("[General]\r\nAutoLayout=off\r\nOldBrowserStyle=on\r\nLocale=en\r\nPlaylistCount=4\r\n"
             "ExtraPFLDevice=BASS::\"2\"::\"USB Audio\"::0::48000\r\n"
             "[Options]\r\nAutoPFLOff=on\r\nPlaybackBuffer=1200\r\nFadeOutDuration=300\r\nMonitor=5\r\n");
    Create();
    EXPECT_FALSE(Child<QCheckBox>("cbAutoLayout")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("cbOldBrowserStyle")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("cbAutoPFLOff")->isChecked());
    EXPECT_EQ(Child<QLineEdit>("edLocale")->text(), "en");
    EXPECT_EQ(Child<QSpinBox>("udPlaylistCount")->value(), 4);
    // The label shows only the quoted device name from the stored device text.
    EXPECT_EQ(Child<QLabel>("lblExtraPFLDevice")->text(), "USB Audio");
    EXPECT_EQ(Child<QSpinBox>("udPlaybackBuffer")->value(), 1200);
    EXPECT_EQ(Child<QSpinBox>("udPlaybackBuffer")->singleStep(), 100);
    EXPECT_EQ(Child<QSpinBox>("udFadeOutDuration")->value(), 300);
    auto* monitor = Child<QSpinBox>("udMonitor");
    // The stored Monitor=5 is checked against the form's monitor count, which bounds the spin box
    // and is also the value it is expected to show.
    EXPECT_EQ(monitor->maximum(), FForm->MonitorCount());
    EXPECT_EQ(monitor->value(), FForm->MonitorCount());
    EXPECT_TRUE(FDialogs.Calls.empty());
}

// The two ways of saving that ConfigMainSave runs each of its tests with.
enum class TSaveWay { SaveButton, EnterKey };

// GoogleTest calls this overload to print a parameter, so failure messages name the way of saving
// instead of printing the enum's bytes.
void PrintTo(TSaveWay way, std::ostream* out)
{
    *out << (way == TSaveWay::SaveButton ? "Save button" : "Enter key");
}

// Fixture for tests run once for each TSaveWay value.
class ConfigMainSave : public ConfigMain, public ::testing::WithParamInterface<TSaveWay> {};

// A device text that could not be read stays visible, greyed, until the
// operator chooses a device.
TEST_F(ConfigMain, UnreadableDeviceTextIsShownGreyed)
{
    WriteIni("[General]\r\nExtraPFLDevice=BASS::broken\r\n");
    CreateShown();
    auto* label = Child<QLabel>("lblExtraPFLDevice");
    // The unparsed text is shown as it stands, with the label disabled so it is drawn greyed.
    EXPECT_EQ(label->text(), "BASS::broken");
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(label->toolTip(),
              "This device text could not be read: BASS::broken\nIt is saved as it stands until you choose a device.");

    // The fake dialog pops answers from DeviceAnswers, so pushing a device before the click
    // decides what the device dialog returns.
    TOutputDevice chosen;
    chosen.SetText(R"(BASS::"0"::"No sound"::0::48000)");
    FDialogs.DeviceAnswers.push_back(chosen);
    Child<QPushButton>("btnExtraPFLDevice")->click();
    EXPECT_EQ(label->text(), "No sound");
    EXPECT_TRUE(label->isEnabled());
    EXPECT_EQ(label->toolTip(), "No sound");
}

// Values longer than an edit box takes by default come back whole.
TEST_F(ConfigMain, LongValuesPassTheEditBoxesWhole)
{
    // 40000 characters is more than QLineEdit accepts by default (its maxLength is 32767), so the
    // edits must accept longer values or the saved text would be cut short.
    const QByteArray logo = "/srv/" + QByteArray(40000, 'x') + ".png";
    const QByteArray statement = "INSERT " + QByteArray(40000, 'y');
    WriteIni("[Browser]\r\nLogoFilename=" + logo + "\r\n[Database]\r\nEnabled=on\r\nLoggingStatement=" +
             statement + "\r\n");
    CreateShown();
    Child<QPushButton>("btnSave")->click();
    const TIniFile saved(IniPath());
    EXPECT_EQ(saved.ReadString("Browser", "LogoFilename", {}), QString::fromLatin1(logo));
    EXPECT_EQ(saved.ReadString("Database", "LoggingStatement", {}), QString::fromLatin1(statement));
}

TEST_F(ConfigMain, DeviceButtonStoresTheChoiceOnOkOnly)
{
    WriteIni("[General]\r\nExtraPFLDevice=BASS::\"1\"::\"Speakers\"::0::44100\r\n");
    CreateShown();
    auto* button = Child<QPushButton>("btnExtraPFLDevice");
    auto* label = Child<QLabel>("lblExtraPFLDevice");
    EXPECT_EQ(label->text(), "Speakers");

    // An empty answer stands for the dialog being cancelled: the label and the stored device must
    // stay as they were.
    FDialogs.DeviceAnswers.push_back(std::nullopt);
    button->click();
    EXPECT_EQ(label->text(), "Speakers");
    EXPECT_EQ(FForm->Config().FExtraPFLDevice.Text(), R"(BASS::"1"::"Speakers"::0::44100)");

    TOutputDevice chosen;
    chosen.SetText(R"(BASS::"0"::"No sound"::0::48000)");
    FDialogs.DeviceAnswers.push_back(chosen);
    button->click();
    // The dialog received the stored device text both times, which shows that the cancelled first
    // call left it unchanged.
    ASSERT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Device),
              QStringList({R"(BASS::"1"::"Speakers"::0::44100)", R"(BASS::"1"::"Speakers"::0::44100)"}));
    EXPECT_EQ(label->text(), "No sound");

    Child<QPushButton>("btnSave")->click();
    // Only saving puts the chosen device in the file; choosing it updates the form's config alone.
    EXPECT_EQ(TIniFile(IniPath()).ReadString("General", "ExtraPFLDevice", {}), chosen.GetText());
}

TEST_P(ConfigMainSave, WritesTheFileAndCloses)
{
    WriteIni("[General]\r\nAutoLayout=off\r\nLocale=en\r\n[Options]\r\nPlaybackBuffer=700\r\n");
    CreateShown();
    QSignalSpy finished(FForm.get(), &QDialog::finished);
    Child<QCheckBox>("cbAutoLayout")->setChecked(true);
    Child<QLineEdit>("edLocale")->setText("de_AT");
    Child<QSpinBox>("udFadeOutDuration")->setValue(2500);

    // Return on the tree must trigger Save, the window's default button, just as a click on it
    // does.
    if (GetParam() == TSaveWay::SaveButton) {
        QTest::mouseClick(Child<QPushButton>("btnSave"), Qt::LeftButton);
    } else {
        Tree()->setFocus();
        QTest::keyClick(Tree(), Qt::Key_Return);
    }
    EXPECT_TRUE(FDialogs.Calls.empty()) << FDialogs.Errors().join('\n').toStdString();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(FForm->result(), QDialog::Accepted);
    EXPECT_FALSE(FForm->isVisible());

    TIniFile saved(IniPath());
    EXPECT_EQ(saved.ReadString("General", "AutoLayout", {}), "on");
    EXPECT_EQ(saved.ReadString("General", "Locale", {}), "de_AT");
    // Values left untouched are written back as loaded.
    EXPECT_EQ(saved.ReadString("Options", "PlaybackBuffer", {}), "700");
    EXPECT_EQ(saved.ReadString("Options", "FadeOutDuration", {}), "2500");
    // Keys absent from the input file are written too, with the values the window held.
    EXPECT_EQ(saved.ReadString("Cartwall", "PlayerCountX", {}), "3");
    EXPECT_EQ(saved.ReadString("MIDI", "Enabled", {}), "off");
}

// The empty first argument leaves the instance names without a prefix, and the lambda makes the
// parameter part read Button or Enter.
INSTANTIATE_TEST_SUITE_P(, ConfigMainSave, ::testing::Values(TSaveWay::SaveButton, TSaveWay::EnterKey),
                         [](const auto& info) { return info.param == TSaveWay::SaveButton ? "Button" : "Enter"; });

// The three ways of closing without saving that ConfigMainClose runs each of its tests with.
enum class TCloseWay { CancelButton, EscapeKey, CloseBox };

// Printer for GoogleTest's messages, naming the way of closing.
void PrintTo(TCloseWay way, std::ostream* out)
{
    *out << (way == TCloseWay::CancelButton ? "Cancel button" : way == TCloseWay::EscapeKey ? "Esc key" : "close box");
}

class ConfigMainClose : public ConfigMain, public ::testing::WithParamInterface<TCloseWay> {};

TEST_P(ConfigMainClose, WritesNothingAndAsksNothing)
{
    // Holds a comment, a stray line and \n line ends, so any rewrite of the file, even one that
    // keeps every value, would change its bytes.
    const QByteArray content = "; kept as it is\nGeneral has no section here\n[Options]\nPlaybackBuffer=700\n";
    WriteIni(content);
    CreateShown();
    QSignalSpy finished(FForm.get(), &QDialog::finished);
    // Controls are changed before closing so that a save by mistake would show up in the file.
    Child<QSpinBox>("udPlaybackBuffer")->setValue(100);
    Child<QCheckBox>("cbAutoLayout")->setChecked(false);

    switch (GetParam()) {
    case TCloseWay::CancelButton: QTest::mouseClick(Child<QPushButton>("btnCancel"), Qt::LeftButton); break;
    case TCloseWay::EscapeKey:
        Tree()->setFocus();
        QTest::keyClick(Tree(), Qt::Key_Escape);
        break;
    case TCloseWay::CloseBox: FForm->close(); break;
    }
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(FForm->result(), QDialog::Rejected);
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_TRUE(FDialogs.Calls.empty());
    // Not one byte may change, so the window neither wrote nor reformatted the file.
    EXPECT_EQ(IniBytes(), content);
}

// Gives each close instance a readable name: Cancel, Escape or CloseBox.
INSTANTIATE_TEST_SUITE_P(, ConfigMainClose,
                         ::testing::Values(TCloseWay::CancelButton, TCloseWay::EscapeKey, TCloseWay::CloseBox),
                         [](const auto& info) {
                             switch (info.param) {
                             case TCloseWay::CancelButton: return "Cancel";
                             case TCloseWay::EscapeKey: return "Escape";
                             case TCloseWay::CloseBox: return "CloseBox";
                             }
                             return "";
                         });

// Has the same parameters as the POSIX open call; installed as FileCalls().Open, it fails every
// open with EMFILE, so reading fails as it would when the process has too many files open.
int OpenFailingWithTooManyFiles(const char*, int, mode_t)
{
    errno = EMFILE;
    return -1;
}

// A file that cannot be read is no empty file: the window says so, opens
// with the initial values, and refuses to save them over the file.
TEST_F(ConfigMain, UnreadableFileIsReportedAndNotSavedOver)
{
    const QByteArray content = "[General]\r\nPlaylistCount=2\r\n[Playlist1]\r\nPlayerCount=3\r\n";
    WriteIni(content);
    const QString fifo = FDir.File(QStringLiteral("fifo.ini"));
    // A named pipe opens without error but is not a regular file, which gives a second way for
    // reading to fail.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<QString, QString> cases[] = {
        {IniPath(), "Unable to read " + IniPath() + ": Too many open files"},
        {fifo, "Unable to read " + fifo + ": it is not a regular file"},
    };
    for (const auto& [path, failure] : cases) {
        SCOPED_TRACE(path.toStdString());
        // Errors are cleared on each pass so the counts below cover only the current path.
        FDialogs.Calls.clear();
        // The failing open is installed only for the real ini path, and only while the window is
        // being created.
        if (path == IniPath()) FileCalls().Open = OpenFailingWithTooManyFiles;
        CreateShown(path);
        // The real file calls are restored right after creation, so later steps run against the
        // real file system.
        FileCalls() = SystemFileCalls();
        EXPECT_EQ(FDialogs.Errors(),
                  QStringList{"The configuration could not be loaded: " + failure +
                              "\nThe window shows the initial values, and saving is refused, so that they do not "
                              "replace the file's."});

        QTest::mouseClick(Child<QPushButton>("btnSave"), Qt::LeftButton);
        // Save adds a second error that repeats the reason the file could not be read.
        ASSERT_EQ(FDialogs.Errors().size(), 2);
        EXPECT_TRUE(FDialogs.Errors()[1].endsWith("\n" + failure));
        EXPECT_TRUE(FForm->isVisible());
        // The ini file keeps its bytes in both cases, so the initial values never replaced it.
        EXPECT_EQ(IniBytes(), content);
        // The window is destroyed before the next pass creates a new one.
        FForm.reset();
    }
}

TEST_F(ConfigMain, FailedSaveShowsTheErrorAndKeepsTheWindowOpen)
{
    // The folder does not exist, so the file cannot be created there.
    const QString unwritable = FDir.File(QStringLiteral("no such folder/Brondalo.ini"));
    CreateShown(unwritable);
    QSignalSpy finished(FForm.get(), &QDialog::finished);

    QTest::mouseClick(Child<QPushButton>("btnSave"), Qt::LeftButton);
    EXPECT_EQ(FDialogs.Errors(), QStringList{"Unable to write to " + unwritable});
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(finished.count(), 0);

    QTest::mouseClick(Child<QPushButton>("btnCancel"), Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(unwritable));
    // Only the one write error was shown; neither creating the window nor cancelling raised a
    // dialog.
    EXPECT_EQ(FDialogs.Calls.size(), 1u);
}

TEST_F(ConfigMain, FailingCreationStepLeavesTheLaterStepsRunning)
{
    const QByteArray content = "[General]\r\nAutoLayout=off\r\nPlaylistCount=3\r\n";
    WriteIni(content);
    // Without an audio interface the default device cannot be named, and
    // the configuration cannot be loaded.
    AudioInterfaceClasses().Clear();
    CreateShown();

    EXPECT_EQ(FDialogs.Errors(), QStringList{"DefaultAudioDevice: No audio interface registered."});
    EXPECT_TRUE(FForm->isVisible());
    // The later steps still ran with the initial values: the full default vocabulary, the filled
    // boxes, and one playlist with one player although the file asks for three.
    EXPECT_EQ(FForm->ActionList().size(), 113);
    EXPECT_EQ(Child<QComboBox>("cbMidiAction")->count(), 113);
    EXPECT_EQ(Child<QComboBox>("cbButtonUp")->itemText(0), "(none)");
    EXPECT_EQ(ChildTexts(Node({"Configuration", "Playlists"})), QStringList{"Playlist 1"});
    EXPECT_EQ(ChildTexts(Node({"Configuration", "Playlists", "Playlist 1"})), QStringList{"Player 1"});
    EXPECT_TRUE(Node({"Configuration", "Playlists", "Playlist 1"})->isExpanded());
    EXPECT_EQ(ShownPage(), "TabSheet1");

    // The window holds the initial values, which must not replace the file's.
    QSignalSpy finished(FForm.get(), &QDialog::finished);
    QTest::mouseClick(Child<QPushButton>("btnSave"), Qt::LeftButton);
    ASSERT_EQ(FDialogs.Errors().size(), 2);
    // Saving is refused with its own message, because the failed load left initial values in the
    // window.
    EXPECT_TRUE(FDialogs.Errors().at(1).startsWith("The configuration could not be loaded, so it is not saved"));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(IniBytes(), content);
}

// One language case: the instance name, the ini text, the LANG value set for the run, and whether
// German text is expected.
struct TLanguageCase {
    const char* Name;
    QByteArray Ini;
    QByteArray Lang;
    bool German;
};

// Prints only the case's name, so messages about a case stay short.
void PrintTo(const TLanguageCase& testCase, std::ostream* out)
{
    *out << testCase.Name;
}

class ConfigMainLanguage : public ConfigMain, public ::testing::WithParamInterface<TLanguageCase> {};

TEST_P(ConfigMainLanguage, ChosenAtStart)
{
    // The catalogue also translates "PFL PLAY" and "Playlist 1", so the checks below that they
    // stay English show that action names and node labels are never looked up.
    CompileCatalogue("de", "msgid \"Save\"\nmsgstr \"Sichern\"\n\n"
                           "msgid \"Brondalo Configuration\"\nmsgstr \"Brondalo-Einstellungen\"\n\n"
                           "msgid \"Miscellaneous\"\nmsgstr \"Verschiedenes\"\n\n"
                           "msgid \"(none)\"\nmsgstr \"(nichts)\"\n\n"
                           "msgid \"PFL PLAY\"\nmsgstr \"VORHOEREN\"\n\n"
                           "msgid \"Playlist 1\"\nmsgstr \"Liste 1\"\n");
    UseLang(GetParam().Lang);
    WriteIni(GetParam().Ini);
    Create();
    const bool german = GetParam().German;

    EXPECT_EQ(FForm->windowTitle(), german ? "Brondalo-Einstellungen" : "Brondalo Configuration");
    EXPECT_EQ(Child<QPushButton>("btnSave")->text(), german ? "Sichern" : "Save");
    EXPECT_NE(Node({"Configuration", german ? "Verschiedenes" : "Miscellaneous"}), nullptr);
    EXPECT_EQ(Child<QComboBox>("cbButtonDown")->itemText(0), german ? "(nichts)" : "(none)");
    EXPECT_EQ(Child<QComboBox>("cbButtonUp")->itemText(0), german ? "(nichts)" : "(none)");
    // The action names and the playlist nodes stay as they are.
    EXPECT_EQ(Child<QComboBox>("cbMidiAction")->itemText(0), "PLAYER 1-1 START");
    EXPECT_EQ(Child<QComboBox>("cbHotkeyAction")->itemText(0), "PLAYER 1-1 START");
    EXPECT_TRUE(FForm->ActionList().contains("PFL PLAY"));
    EXPECT_NE(Node({"Configuration", "Playlists", "Playlist 1"}), nullptr);
}

// Without a Locale key the window is expected in German even under an English LANG; an empty
// Locale leaves the choice to LANG; a language without a catalogue such as fr falls back to
// English.
const TLanguageCase LanguageCases[] = {
    {"NoKeyMeansGerman", "[Options]\r\nMonitor=1\r\n", "en_US.UTF-8", true},
    {"GivenLanguage", "[General]\r\nLocale=de_CH\r\n", "en_US.UTF-8", true},
    {"English", "[General]\r\nLocale=en\r\n", "de_DE.UTF-8", false},
    {"LanguageWithoutCatalogue", "[General]\r\nLocale=fr\r\n", "de_DE.UTF-8", false},
    {"EmptyLeavesItToLang", "[General]\r\nLocale=\r\n", "de_DE.UTF-8", true},
    {"EmptyWithEnglishLang", "[General]\r\nLocale=\r\n", "C", false},
};

// Each instance is named after its case's Name.
INSTANTIATE_TEST_SUITE_P(, ConfigMainLanguage, ::testing::ValuesIn(LanguageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

namespace {

// Fixture for layout tests run for each locale code given as the parameter.
class ConfigMainLayout : public ConfigMain, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConfigMainLayout, NothingIsClippedOrCovered)
{
    // The catalogues beside the program.
    SetLocaleFolder(QString());
    // Ten playlists, the last with ten players, produce the longest node labels, "Playlist 10" and
    // "Player 10".
    WriteIni(QByteArray("[General]\r\nLocale=") + GetParam() + "\r\nPlaylistCount=10\r\n[Playlist9]\r\nPlayerCount=10\r\n");
    CreateShown();
    EXPECT_TRUE(FDialogs.Calls.empty());

    for (const char* name : {"btnSave", "btnCancel"}) {
        auto* button = Child<QPushButton>(name);
        // Allows 12 pixels of margin around the button text.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 12, button->width()) << Describe(button);
    }
    QTreeWidget* tree = Tree();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // Items are scrolled into view first, because visualItemRect only gives a usable rectangle
        // for an item that is shown.
        tree->scrollToItem(*it);
        const QRect rect = tree->visualItemRect(*it);
        // Allows 3 pixels of margin on each side of a node's text.
        const int textMargins = 2 * 3;
        EXPECT_LE(rect.left() + tree->fontMetrics().horizontalAdvance((*it)->text(0)) + textMargins,
                  tree->viewport()->width())
            << (*it)->text(0).toStdString();
    }

    auto* pages = Child<QStackedWidget>("pcConfig");
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // Events are processed so the page shown last is laid out before its controls are
        // measured.
        QCoreApplication::processEvents();
        ExpectNothingClipped(pages->currentWidget());
    }
}

// The action boxes, and the lists they open, draw in the window's font
// like the labels beside them.
TEST_P(ConfigMainLayout, ActionBoxesDrawInTheWindowsFont)
{
    SetLocaleFolder(QString());
    WriteIni(QByteArray("[General]\r\nLocale=") + GetParam() + "\r\n");
    CreateShown();
    // QFontInfo gives the font actually used on screen, which can differ from the one requested.
    const QFontInfo window(FForm->font());
    for (const char* name : {"cbHotkeyAction", "cbMidiAction", "cbButtonDown", "cbButtonUp"}) {
        SCOPED_TRACE(name);
        auto* box = Child<QComboBox>(name);
        EXPECT_EQ(QFontInfo(box->font()).pixelSize(), window.pixelSize());
        EXPECT_EQ(QFontInfo(box->font()).family(), window.family());
        // The popup list is a separate view with its own font, so it is checked apart from the
        // box.
        EXPECT_EQ(QFontInfo(box->view()->font()).pixelSize(), window.pixelSize());
        // The label is taken as the first QLabel among the children of the box's parent, the one
        // placed beside the box.
        const auto* label = qobject_cast<QWidget*>(box->parent())->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), QFontInfo(box->font()).pixelSize());
    }
}

// Runs the layout tests in English and in German, named en and de.
INSTANTIATE_TEST_SUITE_P(, ConfigMainLayout, ::testing::Values("en", "de"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
