/*
 * Drives the configuration form's playlist pages through their widgets and checks what reaches the
 * configuration data and the saved INI bytes. Each test writes an INI file, creates the form
 * (shown or not), clicks tree nodes found by their caption paths and presses Save. SaveAndRead
 * also fails the check when Save raised an error dialog. Tree captions count playlists and players
 * from 1, while the configuration arrays and INI sections count from 0, so tree node Playlist 2 is
 * index 1 and section [Playlist1]. The count tests run twice: once stepping the spin boxes with
 * arrow keys, once typing the value.
 */
#include "app/ConfigMain.h"

#include "support/ConfigFormFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

class PagePlaylist : public TConfigFormFixture {
protected:
    // Caption path of the tree node for playlist p; for p = 2 it is Configuration, Playlists,
    // Playlist 2.
    QStringList PlaylistPath(int p) const { return {"Configuration", "Playlists", QStringLiteral("Playlist %1").arg(p)}; }
    // Path of player k under playlist p, so PlayerPath(1, 2) ends in Playlist 1, Player 2.
    QStringList PlayerPath(int p, int k) const { return PlaylistPath(p) + QStringList{QStringLiteral("Player %1").arg(k)}; }

    // Presses Save, records a failure (without stopping the test) when the dialogs collected an
    // error, and returns the written file's bytes for comparison.
    QByteArray SaveAndRead()
    {
        Child<QPushButton>("btnSave")->click();
        EXPECT_TRUE(FDialogs.Errors().isEmpty()) << FDialogs.Errors().join('\n').toStdString();
        return IniBytes();
    }
};

// Values the page's controls cannot show as they stand: a count outside the
// field's range, a face this machine lacks, colours the box does not list.
const QByteArray UnusualIni = "[General]\r\nPlaylistCount=3\r\n"
                              "[Playlist0]\r\nViewMode=Extended\r\nBacktiming=on\r\nPlayerCount=2\r\n"
                              "FontName=No Such Face Sans\r\nFontSize=13\r\nFontStyle=3\r\nToolbar=Top\r\n"
                              "[Playlist1]\r\nProgressBar=off\r\nAutoLoad=off\r\nPlayerCount=3\r\nFontSize=9\r\n"
                              "[Player0_0]\r\nName=\xF0\x9F\x8E\xB5\xC3\xA9\r\nColor=-2147483633\r\nFlashEOF=5000\r\n"
                              "[Player0_1]\r\nColor=1193046\r\nFlashEOF=-3\r\nAdvancedPFL=off\r\n"
                              "[Player1_2]\r\nName=Z\r\nColor=-2147483623\r\n";

// A form created without showing gives the baseline bytes. A second form, read from the same file,
// then shows every playlist and player page once, and its save must match the baseline byte for
// byte. So merely displaying a page must not rewrite a value its controls cannot represent.
TEST_F(PagePlaylist, ShowingEveryPageChangesNoValue)
{
    WriteIni(UnusualIni);
    Create();
    const QByteArray untouched = SaveAndRead();

    WriteIni(UnusualIni);
    CreateShown();
    for (int p = 1; p <= 3; ++p) {
        Click(Node(PlaylistPath(p)));
        // Tree nodes count from 1 and the config arrays from 0, hence p - 1. The player count is
        // read from the form's data, so the loop visits exactly the player nodes it built: 2, 3
        // and 1 for this file.
        const int players = FForm->Config().FPlayerCount[p - 1];
        for (int k = 1; k <= players; ++k) Click(Node(PlayerPath(p, k)));
        // Clicking the playlist again leaves the last player page, so each playlist page is shown
        // both before and after its players.
        Click(Node(PlaylistPath(p)));
    }
    EXPECT_EQ(SaveAndRead(), untouched);
    // The baseline itself must keep the font entries, the name bytes, the colour numbers and the
    // FlashEOF value as written; otherwise the equality above could hold with both saves equally
    // altered.
    EXPECT_TRUE(untouched.contains("FontName=No Such Face Sans\r\nFontSize=13\r\nFontStyle=3\r\n"));
    EXPECT_TRUE(untouched.contains("[Player0_0]\r\nName=\xF0\x9F\x8E\xB5\xC3\xA9\r\nColor=-2147483633\r\n"));
    EXPECT_TRUE(untouched.contains("Color=1193046\r\n"));
    EXPECT_TRUE(untouched.contains("FlashEOF=5000\r\n"));
}

// Playlist 3 has no section in the INI, so its row holds the defaults: one player, toolbar at the
// bottom, MS Sans Serif at 16 pixels, and only Extended and Backtiming clear. Playlist 2 keeps the
// default face at size 9, with ProgressBar and AutoLoad off.
TEST_F(PagePlaylist, ShowsTheSelectedPlaylist)
{
    WriteIni(UnusualIni);
    CreateShown();
    struct {
        int Playlist;
        const char* Caption;
        int PlayerCount;
        const char* Toolbar;
        const char* Font;
        bool Checked[8];
    } const cases[] = {
        {1, "Playlist 1", 2, "top", "No Such Face Sans, 13 Pixel", {true, true, true, true, true, true, true, true}},
        {2, "Playlist 2", 3, "bottom", "MS Sans Serif, 9 Pixel", {false, false, false, true, false, true, true, true}},
        {3, "Playlist 3", 1, "bottom", "MS Sans Serif, 16 Pixel", {false, false, true, true, true, true, true, true}},
    };
    // The order of the boxes matches the Checked arrays above, index for index.
    const char* boxes[] = {"cbPlaylistExtended",  "cbPlaylistBacktiming", "cbPlaylistProgressBar",
                           "cbPlaylistComments",  "cbPlaylistAutoLoad",   "cbPlaylistAutoUnload",
                           "cbPlaylistAutoUnloadEOF", "cbPlaylistAllowAutomation"};
    for (const auto& testCase : cases) {
        Click(Node(PlaylistPath(testCase.Playlist)));
        // ASSERT ends this test if the node showed another page, since every widget checked below
        // belongs to tsPlaylist.
        ASSERT_EQ(ShownPage(), "tsPlaylist");
        EXPECT_EQ(Child<QLabel>("lblPlaylistCaption")->text(), testCase.Caption);
        EXPECT_EQ(Child<QSpinBox>("udPlayerCount")->value(), testCase.PlayerCount);
        EXPECT_EQ(Child<QComboBox>("cbPlaylistToolbar")->currentText(), testCase.Toolbar);
        EXPECT_EQ(Child<QLabel>("lblPlaylistFont")->text(), testCase.Font);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Child<QCheckBox>(boxes[i])->isChecked(), testCase.Checked[i]) << boxes[i] << testCase.Playlist;
    }
}

// Two playlists with default values; every edit is made while Playlist 2 (index 1) is shown.
TEST_F(PagePlaylist, EditsGoIntoTheShownPlaylistOnly)
{
    WriteIni("[General]\r\nPlaylistCount=2\r\n");
    CreateShown();
    Click(Node(PlaylistPath(2)));
    TConfigData& config = FForm->Config();
    const struct {
        const char* Box;
        // Member pointer to the per-playlist array the box edits; it is applied to the form's
        // config with .*.
        TPerPlaylist<bool> TConfigData::*Values;
    } boxes[] = {
        {"cbPlaylistExtended", &TConfigData::FPlaylistExtended},
        {"cbPlaylistBacktiming", &TConfigData::FPlaylistBacktiming},
        {"cbPlaylistProgressBar", &TConfigData::FPlaylistProgressBar},
        {"cbPlaylistComments", &TConfigData::FPlaylistComments},
        {"cbPlaylistAutoLoad", &TConfigData::FPlaylistAutoLoad},
        {"cbPlaylistAutoUnload", &TConfigData::FPlaylistAutoUnload},
        {"cbPlaylistAutoUnloadEOF", &TConfigData::FPlaylistAutoUnloadEOF},
        {"cbPlaylistAllowAutomation", &TConfigData::FPlaylistAllowAutomation},
    };
    for (const auto& box : boxes) {
        // Each click must flip only index 1. Index 0 must still equal the value of a
        // default-constructed TConfigData, so an edit leaking into the other playlist shows up.
        const bool before = (config.*box.Values)[1];
        Child<QCheckBox>(box.Box)->click();
        EXPECT_EQ((config.*box.Values)[1], !before) << box.Box;
        EXPECT_EQ((config.*box.Values)[0], (TConfigData().*box.Values)[0]) << box.Box;
    }

    auto* toolbar = Child<QComboBox>("cbPlaylistToolbar");
    toolbar->setFocus();
    // One step up from bottom selects top, so index 1 loses the bottom flag while index 0 keeps
    // it.
    QTest::keyClick(toolbar, Qt::Key_Up);
    EXPECT_FALSE(config.FPlaylistToolbarBottom[1]);
    EXPECT_TRUE(config.FPlaylistToolbarBottom[0]);

    // Another playlist and back: the edits stay where they were made.
    Click(Node(PlaylistPath(1)));
    // Back on Playlist 1, the shared widgets show its untouched values again: toolbar at the
    // bottom and Extended clear.
    EXPECT_EQ(toolbar->currentText(), "bottom");
    EXPECT_FALSE(Child<QCheckBox>("cbPlaylistExtended")->isChecked());
    Click(Node(PlaylistPath(2)));
    EXPECT_EQ(toolbar->currentText(), "top");
    EXPECT_TRUE(Child<QCheckBox>("cbPlaylistExtended")->isChecked());

    // The comma operator runs the Save click before reading the file; unlike SaveAndRead, this
    // does not check the error dialogs.
    const QByteArray saved = (Child<QPushButton>("btnSave")->click(), IniBytes());
    // Extended was switched on for Playlist 2, which is written as section [Playlist1].
    EXPECT_TRUE(saved.contains("[Playlist1]\r\nViewMode=Extended\r\n"));
    EXPECT_TRUE(saved.contains("Toolbar=Top"));
}

enum class TEntry { Arrows, Typed };

// Runs each count test twice, with the TEntry parameter choosing how Enter puts a value into a
// spin box.
class PagePlaylistCount : public PagePlaylist, public ::testing::WithParamInterface<TEntry> {
protected:
    // Typed replaces the whole text with the digits. Arrows presses Up or Down until value()
    // matches, passing each count in between; going from 1 to 3 is two Up steps.
    void Enter(QSpinBox* box, int value)
    {
        box->setFocus();
        if (GetParam() == TEntry::Typed) {
            box->selectAll();
            QTest::keyClicks(box, QString::number(value));
        } else {
            while (box->value() < value) QTest::keyClick(box, Qt::Key_Up);
            while (box->value() > value) QTest::keyClick(box, Qt::Key_Down);
        }
    }
};

// Playlist 1 goes from 1 to 3 players and back to 2. Each time, the tree, the action vocabulary
// and the saved sections must follow, and Playlist 2 must not change.
TEST_P(PagePlaylistCount, PlayerCountRebuildsNodesAndVocabulary)
{
    WriteIni("[General]\r\nPlaylistCount=2\r\n");
    CreateShown();
    const qsizetype before = FForm->ActionList().size();
    Click(Node(PlaylistPath(1)));
    auto* count = Child<QSpinBox>("udPlayerCount");
    // Ten is the highest player count the field accepts.
    EXPECT_EQ(count->maximum(), 10);

    Enter(count, 3);
    EXPECT_EQ(FForm->Config().FPlayerCount[0], 3);
    EXPECT_EQ(ChildTexts(Node(PlaylistPath(1))), (QStringList{"Player 1", "Player 2", "Player 3"}));
    EXPECT_EQ(ChildTexts(Node(PlaylistPath(2))), QStringList{"Player 1"});
    // Two new players add 20 entries, so each player brings 10 action names, such as PLAYER 1-3
    // START; dropping one player removes its 10.
    EXPECT_EQ(FForm->ActionList().size(), before + 20);
    EXPECT_TRUE(FForm->ActionList().contains("PLAYER 1-3 START"));
    EXPECT_FALSE(FForm->ActionList().contains("PLAYER 2-2 START"));
    // The rebuild keeps the edited playlist's node selected.
    EXPECT_EQ(Tree()->currentItem(), Node(PlaylistPath(1)));

    Enter(count, 2);
    EXPECT_EQ(ChildTexts(Node(PlaylistPath(1))), (QStringList{"Player 1", "Player 2"}));
    EXPECT_EQ(FForm->ActionList().size(), before + 10);
    // Player 2 of Playlist 1 is saved as [Player0_1]; the third player's section [Player0_2] is
    // gone after going back to 2.
    EXPECT_TRUE(SaveAndRead().contains("[Player0_1]"));
    EXPECT_FALSE(IniBytes().contains("[Player0_2]"));
}

// Lowering the count from 3 to 2 drops playlist 3's tree node and its player and automation
// actions. Its values stay in the arrays but are left out of the save.
TEST_P(PagePlaylistCount, PlaylistCountRebuildsNodesAndVocabulary)
{
    WriteIni("[General]\r\nPlaylistCount=3\r\n[Playlist2]\r\nPlayerCount=2\r\nViewMode=Extended\r\n");
    CreateShown();
    Click(Node({"Configuration", "Playlists"}));
    // Precondition: playlist 3, with two players, had put its player actions into the vocabulary.
    ASSERT_TRUE(FForm->ActionList().contains("PLAYER 3-2 START"));
    Enter(Child<QSpinBox>("udPlaylistCount"), 2);
    EXPECT_EQ(ChildTexts(Node({"Configuration", "Playlists"})), (QStringList{"Playlist 1", "Playlist 2"}));
    EXPECT_FALSE(FForm->ActionList().contains("PLAYER 3-1 START"));
    EXPECT_FALSE(FForm->ActionList().contains("AUTOMATION 3 STOP"));
    // Kept in the arrays, but not saved.
    EXPECT_TRUE(FForm->Config().FPlaylistExtended[2]);
    const QByteArray saved = SaveAndRead();
    EXPECT_TRUE(saved.contains("PlaylistCount=2"));
    // Index 2 would be written as [Playlist2], which a save of two playlists leaves out.
    EXPECT_FALSE(saved.contains("[Playlist2]"));
}

// The empty prefix and the name generator give the cases the names Arrows and Typed.
INSTANTIATE_TEST_SUITE_P(, PagePlaylistCount, ::testing::Values(TEntry::Arrows, TEntry::Typed),
                         [](const auto& info) { return info.param == TEntry::Arrows ? "Arrows" : "Typed"; });

// FontStyle 17 is 16 + 1. The dialog is opened twice: first cancelled, then answered with Arial 12
// italic, which leaves 16 + 2 = 18.
TEST_F(PagePlaylist, FontDialogStoresOnOkOnly)
{
    WriteIni("[Playlist0]\r\nFontName=No Such Face Sans\r\nFontSize=13\r\nFontStyle=17\r\n");
    CreateShown();
    Click(Node(PlaylistPath(1)));
    auto* label = Child<QLabel>("lblPlaylistFont");
    auto* button = Child<QPushButton>("btnPlaylistFont");
    EXPECT_EQ(button->text(), "Select ...");

    // No font answer is queued, so this opening counts as a cancel and must change neither the
    // label nor the data.
    button->click();  // no answer: cancelled
    EXPECT_EQ(label->text(), "No Such Face Sans, 13 Pixel");
    // A reference into the config, so the checks after the second click read the updated font.
    const TPlaylistFont& font = FForm->Config().FPlaylistFont[0];
    EXPECT_EQ(font.Name, "No Such Face Sans");
    EXPECT_EQ(font.Size, 13);
    EXPECT_EQ(font.Style, 17);

    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(12);
    arial.setItalic(true);
    FDialogs.FontAnswers.push_back(arial);
    button->click();
    EXPECT_EQ(label->text(), "Arial, 12 Pixel");
    EXPECT_EQ(font.Name, "Arial");
    EXPECT_EQ(font.Size, 12);
    // Italic now, not bold, and the bit the dialog does not know stays.
    EXPECT_EQ(font.Style, 16 | 2);
    // Both openings are recorded, the cancelled one included.
    EXPECT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Font).size(), 2);
    // Size 12 and style 18 reach the file as they are stored.
    EXPECT_TRUE(SaveAndRead().contains("FontName=Arial\r\nFontSize=12\r\nFontStyle=18\r\n"));
}

TEST_F(PagePlaylist, FontDialogOkUnchangedKeepsTheStoredFont)
{
    // A face this machine lacks, with a style bit the dialog does not know.
    WriteIni("[Playlist0]\r\nFontName=No Such Face Sans\r\nFontSize=13\r\nFontStyle=21\r\n");
    CreateShown();
    Click(Node(PlaylistPath(1)));
    // With this flag, the dialog answers OK with the font it was handed, unchanged. The form must
    // then keep the stored name, size and style rather than what the dialog reports back.
    FDialogs.FontOkUnchanged = true;
    Child<QPushButton>("btnPlaylistFont")->click();
    // ASSERT because the dialog must really have opened once, or the checks below would pass
    // without testing anything.
    ASSERT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Font).size(), 1);
    const TPlaylistFont& font = FForm->Config().FPlaylistFont[0];
    EXPECT_EQ(font.Name, "No Such Face Sans");
    EXPECT_EQ(font.Size, 13);
    EXPECT_EQ(font.Style, 21);
    EXPECT_EQ(Child<QLabel>("lblPlaylistFont")->text(), "No Such Face Sans, 13 Pixel");
    EXPECT_TRUE(SaveAndRead().contains("FontName=No Such Face Sans\r\nFontSize=13\r\nFontStyle=21\r\n"));
}

} // namespace
