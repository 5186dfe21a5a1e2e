/*
 * Tests the hotkeys page. A THotkeyEdit holds a key code, cbHotkeyAction names an action, Add puts
 * a row into the lvHotkeys tree, and Save writes the rows to [Hotkeys] as numbered KeyN/ActionN
 * pairs. The fixture reads rows back both from the widget (caption and action joined by a tab) and
 * from the file (code=action), so each test can compare the two. The cases cover adding without a
 * key, duplicates confirmed or refused through FDialogs, ordering by caption, removal of selected
 * rows, stored codes that are not plain numbers, and a keyboard-only walk in two languages.
 */
#include "support/ConfigFormFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTreeWidget>
#include <QWindow>

#include "app/HotkeyEdit.h"

namespace {

class PageHotkeys : public TConfigFormFixture {
protected:
    // The rows as the list shows them: caption, tab, action.
    QStringList ShownRows() const
    {
        QStringList rows;
        auto* list = Child<QTreeWidget>("lvHotkeys");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0) + u'\t' + list->topLevelItem(i)->text(1);
        return rows;
    }

    // The saved section as "code=action" in key order.
    QStringList SavedRows() const
    {
        TIniFile saved(IniPath());
        QStringList rows;
        // Stops at the first missing or empty KeyN. The action is read under the same index even
        // when it is empty, giving rows such as "116=".
        for (int i = 0;; ++i) {
            const QString code = saved.ReadString("Hotkeys", QStringLiteral("Key%1").arg(i), {});
            if (code.isEmpty()) return rows;
            rows << code + u'=' + saved.ReadString("Hotkeys", QStringLiteral("Action%1").arg(i), {});
        }
    }

    // Sets the code directly with SetShortCut, bypassing key capture, then picks the action by
    // index; index -1 leaves no action chosen.
    void Add(int shortcut, int actionIndex)
    {
        Child<THotkeyEdit>("hkHotkey")->SetShortCut(shortcut);
        Child<QComboBox>("cbHotkeyAction")->setCurrentIndex(actionIndex);
        Child<QPushButton>("btnAddHotKey")->click();
    }

    void Save() { Child<QPushButton>("btnSave")->click(); }
};

TEST_F(PageHotkeys, ListAndControls)
{
    Create();
    auto* list = Child<QTreeWidget>("lvHotkeys");
    EXPECT_EQ(list->headerItem()->text(0), "Key");
    EXPECT_EQ(list->headerItem()->text(1), "Action");
    EXPECT_EQ(list->columnWidth(0), 100);
    EXPECT_EQ(list->columnWidth(1), 300);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(Child<THotkeyEdit>("hkHotkey")->ShortCut(), 0);
    EXPECT_EQ(Child<QPushButton>("btnAddHotKey")->text(), "Add");
    EXPECT_EQ(Child<QPushButton>("btnDeleteHotkey")->text(), "Remove");
}

TEST_F(PageHotkeys, AddWithoutKeyAsksForOne)
{
    Create();
    // An action is chosen but no key: the edit starts at 0, as ListAndControls checks, so the page
    // answers with a message instead of adding a row.
    Child<QComboBox>("cbHotkeyAction")->setCurrentIndex(0);
    Child<QPushButton>("btnAddHotKey")->click();
    EXPECT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Message), QStringList{"Select a key first."});
    EXPECT_TRUE(ShownRows().isEmpty());
}

TEST_F(PageHotkeys, CapturedKeyIsAdded)
{
    CreateShown();
    Click(Node({"Configuration", "Faderstart", "Hotkeys"}));
    auto* edit = Child<THotkeyEdit>("hkHotkey");
    edit->setFocus();
    // A real key event: Ctrl+F5 captured this way is saved as 16500, the same code the
    // parameterised cases pass to SetShortCut.
    QTest::keyClick(edit, Qt::Key_F5, Qt::ControlModifier);
    Child<QComboBox>("cbHotkeyAction")->setCurrentIndex(1);
    QTest::mouseClick(Child<QPushButton>("btnAddHotKey"), Qt::LeftButton);
    EXPECT_EQ(ShownRows(), QStringList{"Ctrl+F5\tPLAYER 1-1 PAUSE"});
    Save();
    EXPECT_EQ(SavedRows(), QStringList{"16500=PLAYER 1-1 PAUSE"});
}

// The name of the control that has the focus.
QString Focused()
{
    const QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QString();
}

// The page used from the keyboard alone, in each language, every key sent
// to the window as the window system delivers it: Tab from the tree to the
// empty list, whose focus shows, and on to "Key:"; Esc there is a key to
// capture, not the window's Cancel; Ctrl+F5 replaces it; Tab goes on to the
// action box, where Down picks the first action, and to "Add", which Space
// presses; Tab past "Remove" reaches "Save", which Space presses too.
class PageHotkeysByKeyboard : public PageHotkeys, public ::testing::WithParamInterface<const char*> {};

TEST_P(PageHotkeysByKeyboard, AddsAndSavesAKey)
{
    // The catalogues beside the program.
    SetLocaleFolder(QString());
    WriteIni(QByteArray("[General]\r\nLocale=") + GetParam() + "\r\n");
    CreateShown();
    // The window must be active so that keys sent to its QWindow reach the focus widget.
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    QWindow* window = FForm->windowHandle();
    ShowPage(piHotkeys);
    ASSERT_EQ(Focused(), "tvMenu");

    auto* list = Child<QTreeWidget>("lvHotkeys");
    // Captures the list before it has focus; the inequality after Tab requires that focus changes
    // how the empty list is painted.
    const QImage unfocused = list->viewport()->grab().toImage();
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(Focused(), "lvHotkeys");
    EXPECT_NE(list->viewport()->grab().toImage(), unfocused);

    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(Focused(), "hkHotkey");
    auto* edit = Child<THotkeyEdit>("hkHotkey");
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(edit->text(), "Esc");
    QTest::keyClick(window, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "Ctrl+F5");

    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(Focused(), "cbHotkeyAction");
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(Child<QComboBox>("cbHotkeyAction")->currentText(), "PLAYER 1-1 START");
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(Focused(), "btnAddHotKey");
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(ShownRows(), QStringList{"Ctrl+F5\tPLAYER 1-1 START"});

    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(Focused(), "btnDeleteHotkey");
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(Focused(), "btnSave");
    QTest::keyClick(window, Qt::Key_Space);
    // Save closes the form with no dialog of any kind. The action text in the file is the same
    // under both locales.
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_TRUE(FDialogs.Calls.empty());
    EXPECT_EQ(SavedRows(), QStringList{"16500=PLAYER 1-1 START"});
}

// Runs the same walk under en and de, named /en and /de. The expected captions, action texts and
// saved codes are identical in both.
INSTANTIATE_TEST_SUITE_P(, PageHotkeysByKeyboard, ::testing::Values("en", "de"),
                         [](const auto& info) { return std::string(info.param); });

// One Add scenario. Hotkeys is the section body written after the header, ShortCut and ActionIndex
// go to Add, Answer is queued for the replace question, and Shown and Saved are the expected rows
// after Add and after Save.
struct TAddCase {
    const char* Name;
    QByteArray Hotkeys;  // the stored section's lines
    int ShortCut;
    int ActionIndex;
    std::optional<bool> Answer;  // the answer to the question; none: no question
    QString Question;
    QStringList Shown;
    QStringList Saved;
};

void PrintTo(const TAddCase& testCase, std::ostream* out)
{
    *out << testCase.Name;
}

class PageHotkeysAdd : public PageHotkeys, public ::testing::WithParamInterface<TAddCase> {};

TEST_P(PageHotkeysAdd, ChangesTheRows)
{
    const TAddCase& c = GetParam();
    WriteIni("[Hotkeys]\r\n" + c.Hotkeys);
    Create();
    // An answer is queued only when a question is expected. The Confirm texts are then compared
    // with exactly that Question, and otherwise with no text at all.
    if (c.Answer) FDialogs.ConfirmAnswers.push_back(*c.Answer);
    Add(c.ShortCut, c.ActionIndex);
    EXPECT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Confirm), c.Answer ? QStringList{c.Question} : QStringList{});
    EXPECT_EQ(ShownRows(), c.Shown);
    Save();
    EXPECT_TRUE(FDialogs.Errors().isEmpty()) << FDialogs.Errors().join('\n').toStdString();
    EXPECT_EQ(SavedRows(), c.Saved);
}

// The codes pair with captions as the rows show: 16500 is Ctrl+F5, 116 is F5, 65 is A and 8258 is
// Shift+B. Rows are ordered by caption, and the file keeps that order. DuplicateCancelled keeps
// OLD, while DuplicateReplaced overwrites the action in place with index 1, PLAYER 1-1 PAUSE. A
// key is matched by its stored text, so 016500 does not collide with 16500.
const TAddCase AddCases[] = {
    {"NewKey", "", 16500, 0, {}, {}, {"Ctrl+F5\tPLAYER 1-1 START"}, {"16500=PLAYER 1-1 START"}},
    {"NoActionChosen", "", 116, -1, {}, {}, {"F5\t"}, {"116="}},
    {"ModifiersMakeAnotherKey", "Key0=16500\r\nAction0=A\r\n", 116, 0, {}, {},
     {"Ctrl+F5\tA", "F5\tPLAYER 1-1 START"}, {"16500=A", "116=PLAYER 1-1 START"}},
    {"DuplicateCancelled", "Key0=16500\r\nAction0=OLD\r\n", 16500, 0, false,
     "The key Ctrl+F5 is already assigned to OLD. Replace assignment?", {"Ctrl+F5\tOLD"}, {"16500=OLD"}},
    {"DuplicateReplaced", "Key0=116\r\nAction0=X\r\nKey1=16500\r\nAction1=OLD\r\n", 16500, 1, true,
     "The key Ctrl+F5 is already assigned to OLD. Replace assignment?", {"Ctrl+F5\tPLAYER 1-1 PAUSE", "F5\tX"},
     {"16500=PLAYER 1-1 PAUSE", "116=X"}},
    {"LeadingZerosAreAnotherText", "Key0=016500\r\nAction0=OLD\r\n", 16500, 0, {}, {},
     {"Ctrl+F5\tOLD", "Ctrl+F5\tPLAYER 1-1 START"}, {"016500=OLD", "16500=PLAYER 1-1 START"}},
    {"SortedByCaption", "Key0=116\r\nAction0=F\r\nKey1=65\r\nAction1=A\r\n", 8258, 0, {}, {},
     {"A\tA", "F5\tF", "Shift+B\tPLAYER 1-1 START"}, {"65=A", "116=F", "8258=PLAYER 1-1 START"}},
};

INSTANTIATE_TEST_SUITE_P(, PageHotkeysAdd, ::testing::ValuesIn(AddCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PageHotkeys, RemoveDeletesEverySelectedRow)
{
    // Rows 0 and 2 (A and C) are selected together; one Remove leaves only B, both in the list and
    // in the file.
    WriteIni("[Hotkeys]\r\nKey0=65\r\nAction0=A\r\nKey1=66\r\nAction1=B\r\nKey2=67\r\nAction2=C\r\n");
    Create();
    auto* list = Child<QTreeWidget>("lvHotkeys");
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    Child<QPushButton>("btnDeleteHotkey")->click();
    EXPECT_EQ(ShownRows(), QStringList{"B\tB"});
    Save();
    EXPECT_EQ(SavedRows(), QStringList{"66=B"});
}

TEST_F(PageHotkeys, StoredCodesWithoutCaptionSurvive)
{
    // $41 is shown as A and 255 gets an empty caption, which sorts first. Adding 65 raises no
    // question, and both stored codes are written back with their original text.
    WriteIni("[Hotkeys]\r\nKey0=$41\r\nAction0=HEX\r\nKey1=255\r\nAction1=NONAME\r\n");
    Create();
    EXPECT_EQ(ShownRows(), (QStringList{"\tNONAME", "A\tHEX"}));
    Add(65, 0);  // the text "65" is not "$41"
    EXPECT_TRUE(FDialogs.Texts(TFakeDialogs::TKind::Confirm).isEmpty());
    Save();
    EXPECT_EQ(SavedRows(), (QStringList{"255=NONAME", "$41=HEX", "65=PLAYER 1-1 START"}));
}

// A code that could not be read is listed with its text, greyed, so that
// the operator sees what the save writes back, and can remove it.
TEST_F(PageHotkeys, UnreadableCodesAreListedWithTheirText)
{
    WriteIni("[Hotkeys]\r\nKey0=F5\r\nAction0=BAD\r\nKey1=116\r\nAction1=GOOD\r\nKey2=x\r\nAction2=GONE\r\n");
    Create();
    FDialogs.Calls.clear();
    // Row 1 is the unreadable text "F5" (action BAD), listed next to the readable 116 that has the
    // same caption. That row is the one checked for the disabled brush and the tooltip.
    EXPECT_EQ(ShownRows(), (QStringList{"F5\tGOOD", "F5\tBAD", "x\tGONE"}));
    auto* list = Child<QTreeWidget>("lvHotkeys");
    EXPECT_EQ(list->topLevelItem(1)->foreground(0), list->palette().brush(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(list->topLevelItem(1)->toolTip(1), "The key code F5 could not be read. It is saved as it stands.");
    list->topLevelItem(2)->setSelected(true);
    Child<QPushButton>("btnDeleteHotkey")->click();
    // The removed x row is gone from the file, and the unreadable F5 is written back verbatim
    // after GOOD, in the list's order.
    Save();
    EXPECT_EQ(SavedRows(), (QStringList{"116=GOOD", "F5=BAD"}));
}

} // namespace
