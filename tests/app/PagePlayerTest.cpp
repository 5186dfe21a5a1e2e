/*
 * Tests the player page of the configuration form and the colour box it uses. The tree numbers
 * playlists and players from 1, while INI sections PlayerP_K and the config arrays index from 0.
 * So tree "Playlist 2, Player 3" is section Player1_2 and FPlayerName[1][2]. Tests edit widgets as
 * an operator would, then check the widgets, the form's in-memory config and the saved file.
 * Colours are signed 32-bit integers with red in the low byte.
 */
#include "app/ColorBox.h"
#include "app/ConfigMain.h"

#include "platform/widgets/Colors.h"
#include "support/ConfigFormFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

class PagePlayer : public TConfigFormFixture {
protected:
    QStringList PlayerPath(int p, int k) const
    {
        return {"Configuration", "Playlists", QStringLiteral("Playlist %1").arg(p), QStringLiteral("Player %1").arg(k)};
    }

    // What the combo box does when the operator picks an item.
    static void Pick(QComboBox* box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    // A key press that types text, as the keyboard of another language would.
    static void Type(QWidget* widget, const QString& text)
    {
        // Key code 0 with text only delivers characters as an input method or foreign keyboard
        // would: the line edit sees text with no key behind it.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
    }

    static int IndexOf(QComboBox* box, const QString& text) { return box->findText(text); }
};

// Two playlists, with two and three players. Player0_1 has colour 16711680 (0xFF0000) and both
// devices set. Player1_2 has a colour with bit 31 set (-2147483633 = 0x8000000F).
const QByteArray TwoPlaylists = "[General]\r\nPlaylistCount=2\r\n[Playlist0]\r\nPlayerCount=2\r\n"
                                "[Playlist1]\r\nPlayerCount=3\r\n"
                                "[Player0_1]\r\nName=B\r\nColor=16711680\r\nFlashEOF=7\r\nAdvancedPFL=off\r\n"
                                "Device=BASS::\"1\"::\"Speakers\"::0::44100\r\n"
                                "PFLDevice=BASS::\"0\"::\"No sound\"::0::44100\r\n"
                                "[Player1_2]\r\nName=CC\r\nColor=-2147483633\r\nFlashEOF=30\r\n";

TEST_F(PagePlayer, ShowsTheSelectedPlayer)
{
    WriteIni(TwoPlaylists);
    CreateShown();
    // Playlist 1, Player 1 is absent from the file, so it shows the page's values for an unset
    // player: name "1", Red, warning 0 and advanced PFL on.
    struct {
        int Playlist, Player;
        const char *Caption, *Name, *Color, *Device, *PFLDevice;
        int FlashEOF;
        bool AdvancedPFL;
    } const cases[] = {
        {1, 2, "Playlist 1, Player 2", "B", "Blue", "Speakers", "No sound", 7, false},
        {2, 3, "Playlist 2, Player 3", "CC", "BtnFace", "", "", 30, true},
        {1, 1, "Playlist 1, Player 1", "1", "Red", "", "", 0, true},
    };
    for (const auto& testCase : cases) {
        Click(Node(PlayerPath(testCase.Playlist, testCase.Player)));
        ASSERT_EQ(ShownPage(), "tsPlayer");
        EXPECT_EQ(Child<QLabel>("lblPlayerCaption")->text(), testCase.Caption);
        EXPECT_EQ(Child<QLineEdit>("edPlayerName")->text(), testCase.Name);
        EXPECT_EQ(Child<QComboBox>("cbPlayerColor")->currentText(), testCase.Color) << testCase.Caption;
        // An empty Device skips the label checks for players with no device in the file.
        if (*testCase.Device) {
            EXPECT_EQ(Child<QLabel>("lblPlayerDevice")->text(), testCase.Device);
            EXPECT_EQ(Child<QLabel>("lblPlayerPFLDevice")->text(), testCase.PFLDevice);
        }
        EXPECT_EQ(Child<QSpinBox>("udPlayerFlashEOF")->value(), testCase.FlashEOF);
        EXPECT_EQ(Child<QCheckBox>("cbPlayerAdvancedPFL")->isChecked(), testCase.AdvancedPFL);
    }
}

TEST_F(PagePlayer, EditsSurvivePageSwitches)
{
    WriteIni(TwoPlaylists);
    CreateShown();
    Click(Node(PlayerPath(2, 2)));
    auto* name = Child<QLineEdit>("edPlayerName");
    name->selectAll();
    QTest::keyClicks(name, "XY");
    auto* color = Child<TColorBox>("cbPlayerColor");
    Pick(color, IndexOf(color, "Lime"));
    auto* flash = Child<QSpinBox>("udPlayerFlashEOF");
    flash->setFocus();
    // FlashEOF starts at 0 for this player, which the file does not set, so one arrow step makes
    // it 1.
    QTest::keyClick(flash, Qt::Key_Up);
    Child<QCheckBox>("cbPlayerAdvancedPFL")->click();

    // The page switches away to another player and another page and back again. The edits must
    // reappear, and the config checks below show they are already stored there.
    Click(Node(PlayerPath(1, 2)));
    Click(Node({"Configuration", "Miscellaneous"}));
    Click(Node(PlayerPath(2, 2)));
    EXPECT_EQ(name->text(), "XY");
    EXPECT_EQ(color->currentText(), "Lime");
    EXPECT_EQ(flash->value(), 1);
    EXPECT_FALSE(Child<QCheckBox>("cbPlayerAdvancedPFL")->isChecked());

    const TConfigData& config = FForm->Config();
    EXPECT_EQ(config.FPlayerName[1][1], "XY");
    EXPECT_EQ(config.FPlayerColor[1][1], 0x00FF00);
    EXPECT_EQ(config.FPlayerFlashEOF[1][1], 1);
    EXPECT_FALSE(config.FPlayerAdvancedPFL[1][1]);
    // The player in the same position of the first playlist keeps its values from the file.
    EXPECT_EQ(config.FPlayerName[0][1], "B");
    EXPECT_EQ(config.FPlayerColor[0][1], 0xFF0000);
    EXPECT_EQ(config.FPlayerFlashEOF[0][1], 7);
}

TEST_F(PagePlayer, CaptionTakesTwoCharacters)
{
    CreateShown();
    Click(Node(PlayerPath(1, 1)));
    auto* name = Child<QLineEdit>("edPlayerName");
    const struct {
        QString Typed;
        QString Stored;
    } cases[] = {
        {"ABC", "AB"},
        {"X", "X"},
        {QString::fromUtf8("\xF0\x9F\x8E\xB5" "e\xCC\x81" "z"), QString::fromUtf8("\xF0\x9F\x8E\xB5" "e\xCC\x81")},
    };
    for (const auto& testCase : cases) {
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, testCase.Typed);
        // Each grapheme is sent as one key event, so the two-character limit counts characters a
        // user sees, not UTF-16 units. The third case keeps two graphemes that take more than two
        // code units and drops the last one.
        for (qsizetype from = 0, to; (to = characters.toNextBoundary()) > 0; from = to) Type(name, testCase.Typed.mid(from, to - from));
        EXPECT_EQ(name->text(), testCase.Stored);
        // The name reaches the config at each keystroke, before any save.
        EXPECT_EQ(FForm->Config().FPlayerName[0][0], testCase.Stored);
    }
}

TEST_F(PagePlayer, TypedWarningIsStoredLikeArrows)
{
    CreateShown();
    Click(Node(PlayerPath(1, 1)));
    auto* flash = Child<QSpinBox>("udPlayerFlashEOF");
    EXPECT_EQ(flash->maximum(), 1000);
    flash->setFocus();
    flash->selectAll();
    // Typed digits reach the config just as arrow steps do, without leaving the field.
    QTest::keyClicks(flash, "250");
    EXPECT_EQ(FForm->Config().FPlayerFlashEOF[0][0], 250);
    QTest::keyClick(flash, Qt::Key_Down);
    EXPECT_EQ(FForm->Config().FPlayerFlashEOF[0][0], 249);
    Child<QPushButton>("btnSave")->click();
    EXPECT_EQ(TIniFile(IniPath()).ReadString("Player0_0", "FlashEOF", {}), "249");
}

TEST_F(PagePlayer, ColorBoxKeepsWhatItDoesNotList)
{
    // 1193046 is 0x123456, -2147483623 is 0x80000019 and -2147483633 is 0x8000000F, matching the
    // Selected column below.
    WriteIni("[Playlist0]\r\nPlayerCount=3\r\n[Player0_0]\r\nColor=1193046\r\n"
             "[Player0_1]\r\nColor=-2147483623\r\n[Player0_2]\r\nColor=-2147483633\r\n");
    CreateShown();
    auto* color = Child<TColorBox>("cbPlayerColor");
    const struct {
        int Player;
        const char* Shown;
        std::int32_t Selected;
    } cases[] = {
        {1, "Custom...", 0x123456},
        {2, "Custom...", static_cast<std::int32_t>(0x80000019u)},
        {3, "BtnFace", static_cast<std::int32_t>(0x8000000Fu)},
    };
    for (const auto& testCase : cases) {
        Click(Node(PlayerPath(1, testCase.Player)));
        EXPECT_EQ(color->currentText(), testCase.Shown);
        EXPECT_EQ(color->Selected(), testCase.Selected);
    }
    EXPECT_NE(IndexOf(color, "Money Green"), -1);
    EXPECT_NE(IndexOf(color, "Silver"), -1);

    // The custom entry asks for a colour; Cancel returns to the one shown.
    Click(Node(PlayerPath(1, 3)));
    // Index 0 is the custom entry. With no answer queued the dialog cancels, and the box returns
    // to BtnFace without changing the config.
    Pick(color, 0);
    EXPECT_EQ(color->currentText(), "BtnFace");
    EXPECT_EQ(FForm->Config().FPlayerColor[0][2], static_cast<std::int32_t>(0x8000000Fu));
    FDialogs.ColorAnswers.push_back(QColor(0x12, 0x34, 0x56));
    Pick(color, 0);
    // The dialog's colour is stored with red in the low byte: QColor(0x12, 0x34, 0x56) becomes
    // 0x563412.
    EXPECT_EQ(FForm->Config().FPlayerColor[0][2], 0x563412);
    EXPECT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Color).size(), 2);

    Child<QPushButton>("btnSave")->click();
    TIniFile saved(IniPath());
    // Colours that were never touched are written back exactly as read.
    EXPECT_EQ(saved.ReadString("Player0_0", "Color", {}), "1193046");
    EXPECT_EQ(saved.ReadString("Player0_1", "Color", {}), "-2147483623");
    EXPECT_EQ(saved.ReadString("Player0_2", "Color", {}), QString::number(0x563412));
}

// The playout program stores a system colour with bit 31 set or with the
// whole high byte set: either form shows the colour's own entry, and goes
// back as it came.
TEST_F(PagePlayer, ColorBoxFindsASystemColourInEitherStoredForm)
{
    TColorBox box(QStringLiteral("cbPlayerColor"));
    for (const TSystemColor& system : SystemColors()) {
        for (const std::uint32_t form : {0x80000000u, 0xFF000000u}) {
            // Each system element is combined with both high forms. For element 0x0F this gives
            // 0x8000000F and 0xFF00000F, and both must show the element's name and read back
            // unchanged.
            const auto stored = static_cast<std::int32_t>(form | static_cast<std::uint32_t>(system.Element));
            SCOPED_TRACE(testing::Message() << system.Name << " stored as " << stored);
            box.SetSelected(stored);
            EXPECT_EQ(box.currentText(), QLatin1String(system.Name));
            EXPECT_EQ(box.Selected(), stored);
        }
    }
    // Neither form: a colour of its own, kept in the custom entry.
    for (const std::uint32_t other : {0x8100000Fu, 0xFF00010Fu, 0x7F00000Fu}) {
        box.SetSelected(static_cast<std::int32_t>(other));
        EXPECT_EQ(box.currentText(), "Custom...") << other;
        EXPECT_EQ(box.Selected(), static_cast<std::int32_t>(other));
    }

    // -16777201 is 0xFF00000F, the whole-high-byte form of the value shown as BtnFace.
    WriteIni("[Playlist0]\r\nPlayerCount=2\r\n[Player0_0]\r\nColor=-16777201\r\n[Player0_1]\r\nColor=-16777201\r\n");
    CreateShown();
    auto* color = Child<TColorBox>("cbPlayerColor");
    Click(Node(PlayerPath(1, 1)));
    EXPECT_EQ(color->currentText(), "BtnFace");
    // Picked again, the entry keeps the form it was shown in; picked anew
    // from another, it gives the list's own.
    Pick(color, color->currentIndex());
    Click(Node(PlayerPath(1, 2)));
    Pick(color, IndexOf(color, "Lime"));
    Pick(color, IndexOf(color, "BtnFace"));
    Child<QPushButton>("btnSave")->click();
    TIniFile saved(IniPath());
    EXPECT_EQ(saved.ReadString("Player0_0", "Color", {}), "-16777201");
    // Player 1 re-picked its own entry and so keeps the 0xFF form. Player 2 moved away and came
    // back, so it gets the list's bit-31 form, 0x8000000F.
    EXPECT_EQ(saved.ReadString("Player0_1", "Color", {}), "-2147483633");
}

// One device-button case: the tree page, the button and label names, and an accessor for the
// matching device. The accessor works on any TConfigData, so it serves both the live config and a
// copy.
struct TDeviceCase {
    const char* Name;
    QStringList Node;
    const char* Button;
    const char* Label;
    std::function<TConfigDevice&(TConfigData&)> Device;
};

void PrintTo(const TDeviceCase& testCase, std::ostream* out)
{
    *out << testCase.Name;
}

class PagePlayerDevice : public PagePlayer, public ::testing::WithParamInterface<TDeviceCase> {};

TEST_P(PagePlayerDevice, ChooserStoresOnOkOnly)
{
    const TDeviceCase& testCase = GetParam();
    WriteIni("[General]\r\nPlaylistCount=2\r\n[Playlist1]\r\nPlayerCount=3\r\n"
             "[Player1_2]\r\nDevice=BASS::\"1\"::\"Speakers\"::0::44100\r\n"
             "PFLDevice=BASS::\"1\"::\"Speakers\"::0::44100\r\n"
             "[Cartwall]\r\nDevice=BASS::\"1\"::\"Speakers\"::0::44100\r\n"
             "PFLDevice=BASS::\"1\"::\"Speakers\"::0::44100\r\n");
    CreateShown();
    Click(Node(testCase.Node));
    auto* button = Child<QPushButton>(testCase.Button);
    auto* label = Child<QLabel>(testCase.Label);
    TConfigDevice& device = testCase.Device(FForm->Config());
    ASSERT_EQ(device.Text(), R"(BASS::"1"::"Speakers"::0::44100)");
    EXPECT_EQ(label->text(), "Speakers");
    // A full copy of the config, taken before any dialog runs, so every device can be compared
    // afterwards.
    const TConfigData before = FForm->Config();

    // The first answer is a cancel, which must change nothing.
    FDialogs.DeviceAnswers.push_back(std::nullopt);
    button->click();
    EXPECT_EQ(label->text(), "Speakers");
    EXPECT_EQ(device.Text(), R"(BASS::"1"::"Speakers"::0::44100)");

    TOutputDevice chosen;
    chosen.SetText(R"(BASS::"0"::"No sound"::2::48000)");
    FDialogs.DeviceAnswers.push_back(chosen);
    button->click();
    // Both dialog runs start from the stored device, because the cancel left it as it was.
    EXPECT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Device),
              QStringList({R"(BASS::"1"::"Speakers"::0::44100)", R"(BASS::"1"::"Speakers"::0::44100)"}));
    EXPECT_EQ(label->text(), "No sound");
    EXPECT_EQ(device.Text(), chosen.GetText());

    // Only that device changed.
    TConfigData expected = before;
    // Applies the same choice to the copy, so every other device must still equal its earlier
    // value.
    testCase.Device(expected).Choose(chosen);
    const TConfigData& after = FForm->Config();
    for (int p = 0; p < MaxPlaylists; ++p)
        for (int k = 0; k < MaxPlayers; ++k) {
            EXPECT_EQ(after.FPlayerDevice[p][k].Text(), expected.FPlayerDevice[p][k].Text()) << p << k;
            EXPECT_EQ(after.FPlayerPFLDevice[p][k].Text(), expected.FPlayerPFLDevice[p][k].Text()) << p << k;
        }
    EXPECT_EQ(after.FCartwallDevice.Text(), expected.FCartwallDevice.Text());
    EXPECT_EQ(after.FCartwallPFLDevice.Text(), expected.FCartwallPFLDevice.Text());
    EXPECT_EQ(after.FExtraPFLDevice.Text(), expected.FExtraPFLDevice.Text());
}

const TDeviceCase DeviceCases[] = {
    {"Player", {"Configuration", "Playlists", "Playlist 2", "Player 3"}, "btnPlayerDevice", "lblPlayerDevice",
     [](TConfigData& c) -> TConfigDevice& { return c.FPlayerDevice[1][2]; }},
    {"PlayerPFL", {"Configuration", "Playlists", "Playlist 2", "Player 3"}, "btnPlayerPFLDevice", "lblPlayerPFLDevice",
     [](TConfigData& c) -> TConfigDevice& { return c.FPlayerPFLDevice[1][2]; }},
    {"Cartwall", {"Configuration", "Cartwall"}, "btnSelectCartwallDevice", "lblCartwallDevice",
     [](TConfigData& c) -> TConfigDevice& { return c.FCartwallDevice; }},
    {"CartwallPFL", {"Configuration", "Cartwall"}, "btnSelectCartWallPFLDevice", "lblCartwallPFLDevice",
     [](TConfigData& c) -> TConfigDevice& { return c.FCartwallPFLDevice; }},
};

INSTANTIATE_TEST_SUITE_P(, PagePlayerDevice, ::testing::ValuesIn(DeviceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
