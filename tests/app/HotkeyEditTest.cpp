#include "app/HotkeyEdit.h"
#include "support/KeyNamesScope.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A press as the offscreen platform delivers it: no scan code, no keysym.
bool Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// Counts the field's changed signals.
struct TChangeCount {
    explicit TChangeCount(THotkeyEdit& edit) { QObject::connect(&edit, &THotkeyEdit::changed, [this] { ++count; }); }
    int count = 0;
};

void Release(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

TEST(HotkeyEdit, StartsEmpty)
{
    THotkeyEdit edit;
    EXPECT_EQ(edit.ShortCut(), 0);
    EXPECT_EQ(edit.text(), QString());
}

TEST(HotkeyEdit, CapturesAKeyWithItsModifiers)
{
    THotkeyEdit edit;
    TChangeCount changed(edit);
    Press(&edit, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(edit.ShortCut(), 16500);
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl+F5"));
    EXPECT_EQ(changed.count, 1);

    Press(&edit, Qt::Key_F5);
    EXPECT_EQ(edit.ShortCut(), 0x74);
    EXPECT_EQ(edit.text(), QStringLiteral("F5"));
    EXPECT_EQ(changed.count, 2);
}

TEST(HotkeyEdit, ReadsTheKeyByItsScanCode)
{
    THotkeyEdit edit;
    // Shift+1 on an X11 US keyboard: the key at evdev code 2 printing "!".
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, 2 + 8, 0x21, 0x1, QStringLiteral("!"));
    QCoreApplication::sendEvent(&edit, &press);
    EXPECT_EQ(edit.ShortCut(), 0x2000 | '1');
    EXPECT_EQ(edit.text(), QStringLiteral("Shift+1"));

    // The German U umlaut key.
    QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Udiaeresis, Qt::NoModifier, 26 + 8, 0xfc, 0, QStringLiteral("ü"));
    QCoreApplication::sendEvent(&edit, &umlaut);
    EXPECT_EQ(edit.ShortCut(), 0xBA);
}

struct TLayoutKeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 evdev;
    quint32 keysym;
    const char* text;
    int stored;
    const char* caption;
};

// Presses as X11 reports them under each layout: the code stored is the
// key's place as before, the caption the layout's own name for the key.
void ExpectCaptured(const char* layout, std::initializer_list<TLayoutKeyCase> cases)
{
    const TKeyNamesScope names(QString::fromLatin1(layout));
    THotkeyEdit edit;
    for (const TLayoutKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.evdev + 8, c.keysym, 0, QString::fromUtf8(c.text));
        QCoreApplication::sendEvent(&edit, &event);
        EXPECT_EQ(edit.ShortCut(), c.stored);
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.caption));
        // A stored code shows the same, as a loaded configuration does.
        edit.SetShortCut(c.stored);
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.caption));
    }
}

TEST(HotkeyEdit, GermanKeysShowAsTheGermanLayoutNamesThem)
{
    constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
    ExpectCaptured("de", {
        {"O umlaut", Qt::Key_Odiaeresis, None, 39, 0xf6, "ö", 0xC0, "Ö"},
        {"A umlaut", Qt::Key_Adiaeresis, None, 40, 0xe4, "ä", 0xDE, "Ä"},
        {"U umlaut", Qt::Key_Udiaeresis, None, 26, 0xfc, "ü", 0xBA, "Ü"},
        {"sharp s", Qt::Key_ssharp, None, 12, 0xdf, "ß", 0xDB, "ß"},
        {"number sign", Qt::Key_NumberSign, None, 43, 0x23, "#", 0xBF, "#"},
        {"plus", Qt::Key_Plus, None, 27, 0x2b, "+", 0xBB, "+"},
        {"less", Qt::Key_Less, None, 86, 0x3c, "<", 0xE2, "<"},
        {"minus", Qt::Key_Minus, Qt::ControlModifier, 53, 0x2d, "", 0x4000 | 0xBD, "Ctrl+-"},
        {"dead circumflex", Qt::Key_Dead_Circumflex, None, 41, 0xfe52, "", 0xDC, "^"},
        {"dead acute", Qt::Key_Dead_Acute, None, 13, 0xfe51, "", 0xDD, "´"},
        {"Shift O umlaut", Qt::Key_Odiaeresis, Qt::ShiftModifier, 39, 0xd6, "Ö", 0x2000 | 0xC0, "Shift+Ö"},
        {"Shift 7", Qt::Key_Slash, Qt::ShiftModifier, 8, 0x2f, "/", 0x2000 | '7', "Shift+7"},
        {"letter Z", Qt::Key_Z, None, 21, 0x7a, "z", 'Z', "Z"},
        {"F5", Qt::Key_F5, None, 63, 0xffc2, "", 0x74, "F5"},
        {"Enter", Qt::Key_Return, None, 28, 0xff0d, "\r", 0x0D, "Enter"},
    });
}

TEST(HotkeyEdit, UsKeysShowAsTheUsLayoutNamesThem)
{
    constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
    ExpectCaptured("us", {
        {"semicolon", Qt::Key_Semicolon, None, 39, 0x3b, ";", 0xBA, ";"},
        {"apostrophe", Qt::Key_Apostrophe, None, 40, 0x27, "'", 0xDE, "'"},
        {"grave", Qt::Key_QuoteLeft, None, 41, 0x60, "`", 0xC0, "`"},
        {"bracket", Qt::Key_BracketLeft, None, 26, 0x5b, "[", 0xDB, "["},
        {"slash", Qt::Key_Slash, None, 53, 0x2f, "/", 0xBF, "/"},
        {"equal", Qt::Key_Equal, None, 13, 0x3d, "=", 0xBB, "="},
        {"backslash", Qt::Key_Backslash, None, 43, 0x5c, "\\", 0xDC, "\\"},
        {"colon", Qt::Key_Colon, Qt::ShiftModifier, 39, 0x3a, ":", 0x2000 | 0xBA, "Shift+;"},
        {"less", Qt::Key_Less, None, 86, 0x3c, "<", 0xE2, "<"},
        {"letter Y", Qt::Key_Y, None, 21, 0x79, "y", 'Y', "Y"},
        {"Shift 1", Qt::Key_Exclam, Qt::ShiftModifier, 2, 0x21, "!", 0x2000 | '1', "Shift+1"},
    });
}

TEST(HotkeyEdit, SettingTheCodeShowsItWithoutChange)
{
    THotkeyEdit edit;
    TChangeCount changed(edit);
    edit.SetShortCut(16500);
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl+F5"));
    // A stored code without a caption is kept, shown as nothing.
    edit.SetShortCut(0x4000 | 0xFF);
    EXPECT_EQ(edit.ShortCut(), 0x4000 | 0xFF);
    EXPECT_EQ(edit.text(), QString());
    edit.SetShortCut(0);
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(changed.count, 0);
}

TEST(HotkeyEdit, ModifiersAloneShowPendingUntilReleased)
{
    THotkeyEdit edit;
    edit.SetShortCut(0x74);
    TChangeCount changed(edit);

    // Whether a modifier's own press carries its flag differs by platform.
    Press(&edit, Qt::Key_Control);
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl+"));
    Press(&edit, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Shift+Ctrl+"));
    Release(&edit, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl+"));
    EXPECT_EQ(edit.ShortCut(), 0x74);
    Release(&edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("F5"));
    EXPECT_EQ(edit.ShortCut(), 0x74);
    EXPECT_EQ(changed.count, 0);

    // Completed by a key, the combination stays when the modifier goes up.
    Press(&edit, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Alt+"));
    Press(&edit, Qt::Key_A, Qt::AltModifier);
    Release(&edit, Qt::Key_A, Qt::AltModifier);
    Release(&edit, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Alt+A"));
    EXPECT_EQ(edit.ShortCut(), 0x8000 | 'A');
    EXPECT_EQ(changed.count, 1);
}

TEST(HotkeyEdit, PendingModifiersOfAnEmptyFieldClearBackToEmpty)
{
    THotkeyEdit edit;
    Press(&edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl+"));
    Release(&edit, Qt::Key_Control);
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(edit.ShortCut(), 0);
}

// A dialog as the settings window is: a default button that Enter presses
// and Esc cancelling, with the capture field and a plain field.
class HotkeyEditInDialog : public ::testing::Test {
protected:
    HotkeyEditInDialog()
    {
        auto* layout = new QVBoxLayout(&FDialog);
        FEdit = new THotkeyEdit(&FDialog);
        FOther = new QLineEdit(&FDialog);
        FSave = new QPushButton(QStringLiteral("Save"), &FDialog);
        layout->addWidget(FEdit);
        layout->addWidget(FOther);
        layout->addWidget(FSave);
        FSave->setDefault(true);
        QObject::connect(FSave, &QPushButton::clicked, &FDialog, &QDialog::accept);
        FDialog.show();
        QApplication::setActiveWindow(&FDialog);
        FEdit->setFocus();
    }

    QDialog FDialog;
    THotkeyEdit* FEdit;
    QLineEdit* FOther;
    QPushButton* FSave;
};

TEST_F(HotkeyEditInDialog, EnterIsCapturedNotTheDefaultButton)
{
    // The plain field lets Enter through to the default button.
    Press(FOther, Qt::Key_Return);
    ASSERT_FALSE(FDialog.isVisible());
    ASSERT_EQ(FDialog.result(), QDialog::Accepted);

    FDialog.setResult(QDialog::Rejected);
    FDialog.show();
    EXPECT_TRUE(Press(FEdit, Qt::Key_Return));
    EXPECT_TRUE(FDialog.isVisible());
    EXPECT_EQ(FDialog.result(), QDialog::Rejected);
    EXPECT_EQ(FEdit->ShortCut(), 0x0D);
    EXPECT_EQ(FEdit->text(), QStringLiteral("Enter"));
}

TEST_F(HotkeyEditInDialog, EscIsCapturedAndDoesNotCancel)
{
    Press(FEdit, Qt::Key_Escape);
    EXPECT_TRUE(FDialog.isVisible());
    EXPECT_EQ(FEdit->ShortCut(), 0x1B);
    EXPECT_EQ(FEdit->text(), QStringLiteral("Esc"));
}

TEST_F(HotkeyEditInDialog, ClaimsEveryKeyBeforeShortcuts)
{
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_Tab), int(Qt::Key_S)}) {
        SCOPED_TRACE(key);
        QKeyEvent overrideEvent(QEvent::ShortcutOverride, key, Qt::AltModifier);
        overrideEvent.ignore();
        QCoreApplication::sendEvent(FEdit, &overrideEvent);
        EXPECT_TRUE(overrideEvent.isAccepted());
    }
}

// Tab and Shift+Tab move the focus on, as from any other field, so that
// the field can be left from the keyboard; with Ctrl or Alt they are keys
// like any other. The keys go to the window, as the window system delivers
// them, modifier presses included.
TEST_F(HotkeyEditInDialog, PlainTabMovesTheFocusTabWithCtrlOrAltIsCaptured)
{
    FEdit->setObjectName(QStringLiteral("edit"));
    FOther->setObjectName(QStringLiteral("other"));
    FSave->setObjectName(QStringLiteral("save"));
    const struct {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* FocusAfter;
        int ShortCut;  // what the field holds afterwards
        const char* Caption;
    } cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "other", 0x74, "F5"},
        // Backwards from the first control, round to the last.
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "save", 0x74, "F5"},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, "edit", 0x4000 | 0x09, "Ctrl+Tab"},
        {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier, "edit", 0x8000 | 0x09, "Alt+Tab"},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "edit", 0x6000 | 0x09,
         "Shift+Ctrl+Tab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FEdit->setFocus(Qt::MouseFocusReason);
        FEdit->SetShortCut(0x74);
        QTest::keyClick(FDialog.windowHandle(), c.Key, c.Modifiers);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.FocusAfter));
        EXPECT_EQ(FEdit->ShortCut(), c.ShortCut);
        EXPECT_EQ(FEdit->text(), QString::fromLatin1(c.Caption));
    }
    // And back into the field with Shift+Tab, which captures nothing.
    FEdit->SetShortCut(0x74);
    FOther->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(FDialog.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), FEdit);
    EXPECT_EQ(FEdit->ShortCut(), 0x74);
}

TEST_F(HotkeyEditInDialog, AClickElsewhereLeavesIt)
{
    Press(FEdit, Qt::Key_Control, Qt::ControlModifier);
    // Through the window, as the platform delivers a click.
    const QPointF at = FOther->mapTo(&FDialog, QRectF(FOther->rect()).center());
    QMouseEvent press(QEvent::MouseButtonPress, at, FDialog.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(FDialog.windowHandle(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, FDialog.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(FDialog.windowHandle(), &release);
    EXPECT_EQ(FDialog.focusWidget(), FOther);
    // The pending modifiers go with the focus.
    EXPECT_EQ(FEdit->text(), QString());
}

}  // namespace
