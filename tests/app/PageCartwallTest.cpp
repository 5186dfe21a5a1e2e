/*
 * Tests the cartwall page: the enable switch and its effect on the hotkey action vocabulary,
 * reordering of the favorites list by drag, adding and removing favorites, and the round trip of
 * the page's values through the INI file. The fixture helpers read the list as shown and as saved,
 * and find points on its entries. The test platform runs no drag, so a drag is a mouse press on
 * the viewport, then a direct call to the page's drop handler, then a release. Each test writes
 * the file, creates the form, acts and reads the result back.
 */
#include "support/ConfigFormFixture.h"

#include "app/PageCartwall.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>

namespace {

class PageCartwall : public TConfigFormFixture {
protected:
    QListWidget* Favorites() const { return Child<QListWidget>("lbCartwallFavorites"); }

    QStringList Shown() const
    {
        QStringList items;
        for (int i = 0; i < Favorites()->count(); ++i) items << Favorites()->item(i)->text();
        return items;
    }

    // Reads Favorite0, Favorite1 and so on until the first key that is missing or empty, so a gap
    // in the numbering ends the list.
    QStringList Saved() const
    {
        TIniFile saved(IniPath());
        QStringList items;
        for (int i = 0;; ++i) {
            const QString item = saved.ReadString("Cartwall", QStringLiteral("Favorite%1").arg(i), {});
            if (item.isEmpty()) return items;
            items << item;
        }
    }

    // A point on entry i, or below the last entry for -1.
    QPoint PointOn(int i) const
    {
        if (i >= 0) return Favorites()->visualItemRect(Favorites()->item(i)).center();
        // For -1 the point lies 10 pixels under the last entry's rectangle, a place in the
        // viewport that holds no entry.
        const QRect last = Favorites()->visualItemRect(Favorites()->item(Favorites()->count() - 1));
        return QPoint(last.center().x(), last.bottom() + 10);
    }

    void Press(int i) const { QTest::mousePress(Favorites()->viewport(), Qt::LeftButton, {}, PointOn(i)); }

    // The page is found by its object name, as the other widgets are.
    TPageCartwall* Page() const { return Child<TPageCartwall>("TabSheet7"); }

    // The drop that the drag of the list delivers: the platform of the
    // tests runs no drag, so the handler gets it directly.
    void Drop(int i) const
    {
        // The handler runs before the release, as in a real drag, where the drop comes while the
        // button is still down.
        Page()->lbCartwallFavoritesDragDrop(PointOn(i));
        QTest::mouseRelease(Favorites()->viewport(), Qt::LeftButton, {}, PointOn(i));
    }

    QStringList HotkeyActions() const
    {
        auto* box = Child<QComboBox>("cbHotkeyAction");
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }
};

// A 2 by 2 grid has four players, so actions run up to CARTWALL 4 and none names player 5.
TEST_F(PageCartwall, SwitchEnablesTheOptionsAndRebuildsTheVocabulary)
{
    WriteIni("[Cartwall]\r\nEnabled=on\r\nPlayerCountX=2\r\nPlayerCountY=2\r\nFavorite0=/sets/a.cart\r\n");
    CreateShown();
    auto* check = Child<QCheckBox>("cbCartWallEnabled");
    auto* group = Child<QGroupBox>("gbCartwallOptions");
    EXPECT_TRUE(group->isEnabled());
    EXPECT_TRUE(HotkeyActions().contains("CARTWALL 4 CLEAR"));
    EXPECT_FALSE(HotkeyActions().contains("CARTWALL 5 START"));

    // Switching off disables the options and removes every CARTWALL action, yet keeps the
    // favorites and the grid size.
    check->click();
    EXPECT_FALSE(group->isEnabled());
    for (const QString& action : HotkeyActions()) EXPECT_FALSE(action.startsWith("CARTWALL")) << action.toStdString();
    EXPECT_EQ(Shown(), QStringList{"/sets/a.cart"});
    EXPECT_EQ(Child<QSpinBox>("udCartwallPlayerCountX")->value(), 2);

    // The grid size as it stands when the switch comes back.
    Child<QSpinBox>("udCartwallPlayerCountX")->setValue(3);
    // With X now 3 and Y 2 there are six players: CARTWALL 6 appears and 7 does not.
    check->click();
    EXPECT_TRUE(group->isEnabled());
    EXPECT_TRUE(HotkeyActions().contains("CARTWALL 6 CLEAR"));
    EXPECT_FALSE(HotkeyActions().contains("CARTWALL 7 START"));
    // The form's own action list and the combo box must hold the same entries.
    EXPECT_EQ(FForm->ActionList(), HotkeyActions());
}

TEST_F(PageCartwall, LoadedSwitchOffDisablesTheOptions)
{
    WriteIni("[Cartwall]\r\nEnabled=off\r\n");
    Create();
    EXPECT_FALSE(Child<QCheckBox>("cbCartWallEnabled")->isChecked());
    EXPECT_FALSE(Child<QGroupBox>("gbCartwallOptions")->isEnabled());
}

struct TDragCase {
    const char* Name;
    int From;  // -1: below the last entry
    int To;
    QStringList After;
};

void PrintTo(const TDragCase& testCase, std::ostream* out)
{
    *out << testCase.Name;
}

class PageCartwallDrag : public PageCartwall, public ::testing::WithParamInterface<TDragCase> {};

TEST_P(PageCartwallDrag, DropExchangesTwoEntries)
{
    const TDragCase& c = GetParam();
    WriteIni("[Cartwall]\r\nFavorite0=A\r\nFavorite1=B\r\nFavorite2=C\r\n");
    CreateShown();
    Click(Node({"Configuration", "Cartwall"}));
    Press(c.From);
    Drop(c.To);
    EXPECT_EQ(Shown(), c.After);
    // Only a drop that exchanged entries is checked for the current row, which then sits on the
    // drop target.
    if (c.After != QStringList({"A", "B", "C"})) {
        EXPECT_EQ(Favorites()->currentRow(), c.To);
    }
    // The new order is also what the save writes as Favorite0 to Favorite2.
    Child<QPushButton>("btnSave")->click();
    EXPECT_EQ(Saved(), c.After);
}

// Entries are exchanged, not moved: 0 onto 2 swaps A and C and leaves B, giving the same order as
// 2 onto 0. A start or drop below the entries changes nothing.
const TDragCase DragCases[] = {
    {"FirstOntoLast", 0, 2, {"C", "B", "A"}},
    {"LastOntoFirst", 2, 0, {"C", "B", "A"}},
    {"OntoItself", 1, 1, {"A", "B", "C"}},
    {"StartBelowTheEntries", -1, 1, {"A", "B", "C"}},
    {"DropBelowTheEntries", 0, -1, {"A", "B", "C"}},
};

// The prefix is empty and each case is named by its Name field.
INSTANTIATE_TEST_SUITE_P(, PageCartwallDrag, ::testing::ValuesIn(DragCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PageCartwall, DropAfterADropUsesTheDropPoint)
{
    WriteIni("[Cartwall]\r\nFavorite0=A\r\nFavorite1=B\r\nFavorite2=C\r\n");
    CreateShown();
    Click(Node({"Configuration", "Cartwall"}));
    Press(0);
    Drop(-1);
    // The drop below the entries leaves no drag entry, so a drop without a
    // new press changes nothing.
    Drop(1);
    EXPECT_EQ(Shown(), QStringList({"A", "B", "C"}));
}

TEST_F(PageCartwall, DragsFromElsewhereAreRefused)
{
    WriteIni("[Cartwall]\r\nFavorite0=A\r\n");
    CreateShown();
    Click(Node({"Configuration", "Cartwall"}));
    // Only the list itself is accepted as a drag source; another widget or a null source is
    // refused.
    EXPECT_TRUE(Page()->lbCartwallFavoritesDragOver(Favorites()));
    EXPECT_FALSE(Page()->lbCartwallFavoritesDragOver(Child<QPushButton>("btnCartwallFavoritesAdd")));
    EXPECT_FALSE(Page()->lbCartwallFavoritesDragOver(nullptr));

    // A drag from another program, as the view receives it.
    QMimeData data;
    data.setText("/elsewhere.cart");
    // A text drag from outside is refused at entry and adds nothing to the list.
    QDragEnterEvent enter(PointOn(0), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(Favorites()->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(Shown(), QStringList{"A"});
}

TEST_F(PageCartwall, AddOpensTheLastSetAndRemoveDeletesTheSelected)
{
    WriteIni("[Cartwall]\r\nFavorite0=/sets/a.cart\r\n");
    Create();
    auto* add = Child<QPushButton>("btnCartwallFavoritesAdd");
    // Two answers for three clicks, so the third dialog is cancelled and adds nothing.
    FDialogs.FileAnswers = {"/sets/b.cart", "/sets/b.cart"};
    add->click();
    add->click();
    add->click();  // cancelled
    // The same set chosen twice is listed twice.
    EXPECT_EQ(Shown(), QStringList({"/sets/a.cart", "/sets/b.cart", "/sets/b.cart"}));
    ASSERT_EQ(FDialogs.FileChoices.size(), 3u);
    EXPECT_EQ(FDialogs.FileChoices[0].Title, "Load cart set");
    EXPECT_EQ(FDialogs.FileChoices[0].Filter, "Brondalo cart set (*.cart)");
    // The first dialog starts with no file; each later one starts at the set chosen last, even
    // after a cancel.
    EXPECT_EQ(FDialogs.FileChoices[0].FileName, "");
    EXPECT_EQ(FDialogs.FileChoices[1].FileName, "/sets/b.cart");
    EXPECT_EQ(FDialogs.FileChoices[2].FileName, "/sets/b.cart");

    // Entries 0 and 2 are selected together and removed in one click, leaving only the middle
    // entry.
    Favorites()->item(0)->setSelected(true);
    Favorites()->item(2)->setSelected(true);
    Child<QPushButton>("btnCartwallFavoritesDelete")->click();
    EXPECT_EQ(Shown(), QStringList{"/sets/b.cart"});
    Child<QPushButton>("btnSave")->click();
    EXPECT_EQ(Saved(), QStringList{"/sets/b.cart"});
}

TEST_F(PageCartwall, ValuesReachTheFileAndBack)
{
    // FlashEOF appears under both [Cartwall] and [Player0_0]; the page shows and saves the
    // [Cartwall] one.
    WriteIni("[Cartwall]\r\nEnabled=on\r\nOwnWindow=off\r\nPlayerCountX=4\r\nPlayerCountY=6\r\nLogging=on\r\n"
             "FlashEOF=10\r\n[Player0_0]\r\nFlashEOF=5\r\n");
    CreateShown();
    Click(Node({"Configuration", "Cartwall"}));
    EXPECT_FALSE(Child<QCheckBox>("cbCartWallOwnWindow")->isChecked());
    EXPECT_EQ(Child<QSpinBox>("udCartwallPlayerCountX")->value(), 4);
    EXPECT_EQ(Child<QSpinBox>("udCartwallPlayerCountY")->value(), 6);
    EXPECT_TRUE(Child<QCheckBox>("cbCartWallLogging")->isChecked());
    auto* flash = Child<QSpinBox>("udCartwallFlashEOF");
    EXPECT_EQ(flash->value(), 10);
    EXPECT_EQ(flash->maximum(), 1000);
    EXPECT_EQ(Child<QSpinBox>("udCartwallPlayerCountX")->maximum(), 100);

    Child<QCheckBox>("cbCartWallOwnWindow")->click();
    Child<QCheckBox>("cbCartWallLogging")->click();
    Child<QSpinBox>("udCartwallPlayerCountX")->setValue(7);
    Child<QSpinBox>("udCartwallPlayerCountY")->setValue(8);
    flash->setFocus();
    // Two steps up from 10 give the 12 checked below.
    QTest::keyClick(flash, Qt::Key_Up);
    QTest::keyClick(flash, Qt::Key_Up);
    Child<QPushButton>("btnSave")->click();
    ASSERT_TRUE(FDialogs.Errors().isEmpty()) << FDialogs.Errors().join('\n').toStdString();

    TIniFile saved(IniPath());
    // Enabled was not touched, so it is saved as it was loaded.
    EXPECT_EQ(saved.ReadString("Cartwall", "Enabled", {}), "on");
    EXPECT_EQ(saved.ReadString("Cartwall", "OwnWindow", {}), "on");
    EXPECT_EQ(saved.ReadString("Cartwall", "PlayerCountX", {}), "7");
    EXPECT_EQ(saved.ReadString("Cartwall", "PlayerCountY", {}), "8");
    EXPECT_EQ(saved.ReadString("Cartwall", "Logging", {}), "off");
    EXPECT_EQ(saved.ReadString("Cartwall", "FlashEOF", {}), "12");
    // The player section's own FlashEOF is kept as 5 through the save.
    EXPECT_EQ(saved.ReadString("Player0_0", "FlashEOF", {}), "5");
}

} // namespace
