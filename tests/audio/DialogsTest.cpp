/*
 * Covers the conversion of pipe-separated file filters to Qt's form, the font dialog's rule of
 * taking only what the operator changed, and the translation of Qt's own buttons. Modal dialogs
 * are driven by WhenShown, which queues a zero-delay timer before the blocking call. The timer
 * runs inside the dialog's own event loop, finds the visible dialog among the top-level widgets
 * and acts on it.
 */
#include "audio/Dialogs.h"

#include "platform/i18n/Gettext.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(DialogsFileFilter, BecomesQtsForm)
{
    const struct {
        QString Filter;
        QString Qt;
    } cases[] = {
        {"Brondalo cart set (*.cart)|*.cart", "Brondalo cart set (*.cart)"},
        {"Sets|*.cart", "Sets (*.cart)"},
        {"Audio (*.mp3)|*.mp3;*.ogg|All files|*", "Audio (*.mp3 *.ogg);;All files (*)"},
        {"", ""},
    };
    // Each description|pattern pair becomes "description (patterns)", with semicolons turned into
    // spaces and pairs joined by ";;". For example "Sets|*.cart" gives "Sets (*.cart)". A
    // description that already ends in its pattern, as in the first case, gets nothing appended.
    for (const auto& c : cases) EXPECT_EQ(QtFileFilter(c.Filter), c.Qt) << c.Filter.toStdString();
}

// Runs action on the modal dialog of type T once it is shown.
template <typename T>
void WhenShown(std::function<void(T&)> action)
{
    // Must be called before the modal call, because the timer fires only once that call spins its
    // event loop. action is captured by copy since WhenShown returns before the timer runs.
    QTimer::singleShot(0, [action] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible()) {
                action(*dialog);
                return;
            }
        // Reached only when no visible dialog of type T exists when the timer fires.
        ADD_FAILURE() << "no dialog shown";
    });
}

TEST(DialogsFont, OkUnchangedKeepsAFaceThisMachineLacks)
{
    // A precondition: if the face were installed, the dialog could not swap in a substitute, and
    // the test would prove nothing.
    ASSERT_FALSE(QFontDatabase::hasFamily(QStringLiteral("No Such Face Sans")));
    QFont stored(QStringLiteral("No Such Face Sans"), 13);
    stored.setBold(true);
    stored.setUnderline(true);

    TQtDialogs dialogs;
    WhenShown<QFontDialog>([](QFontDialog& dialog) { dialog.accept(); });
    // Accepting without a change returns the stored font exactly: its missing family, size, bold
    // and underline, and not whatever face the dialog showed in its place.
    const std::optional<QFont> kept = dialogs.ChooseFont(nullptr, stored);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->family(), "No Such Face Sans");
    EXPECT_EQ(kept->pointSize(), 13);
    EXPECT_TRUE(kept->bold());
    EXPECT_TRUE(kept->underline());

    // What the operator picks is taken, and only that.
    WhenShown<QFontDialog>([](QFontDialog& dialog) {
        // The current font may show a substitute face. Only the size changes here, so the result
        // keeps the stored family and bold with size 20.
        QFont bigger = dialog.currentFont();
        bigger.setPointSize(20);
        dialog.setCurrentFont(bigger);
        dialog.accept();
    });
    const std::optional<QFont> resized = dialogs.ChooseFont(nullptr, stored);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->family(), "No Such Face Sans");
    EXPECT_EQ(resized->pointSize(), 20);
    EXPECT_TRUE(resized->bold());

    WhenShown<QFontDialog>([](QFontDialog& dialog) { dialog.reject(); });
    // Rejecting the dialog yields an empty optional.
    EXPECT_FALSE(dialogs.ChooseFont(nullptr, stored));
}

TEST(DialogsFont, TakesOnlyWhatChanged)
{
    QFont initial(QStringLiteral("Arial"), 12);
    QFont shown(QStringLiteral("Liberation Sans"), 12);
    const struct {
        const char* Name;
        std::function<void(QFont&)> Change;
        std::function<void(QFont&)> Expected;
    } cases[] = {
        {"Nothing", [](QFont&) {}, [](QFont&) {}},
        {"Face", [](QFont& f) { f.setFamily(QStringLiteral("DejaVu Serif")); },
         [](QFont& f) { f.setFamily(QStringLiteral("DejaVu Serif")); }},
        {"Size", [](QFont& f) { f.setPointSize(9); }, [](QFont& f) { f.setPointSize(9); }},
        {"Bold", [](QFont& f) { f.setBold(true); }, [](QFont& f) { f.setBold(true); }},
        {"Italic", [](QFont& f) { f.setItalic(true); }, [](QFont& f) { f.setItalic(true); }},
        {"StrikeOut", [](QFont& f) { f.setStrikeOut(true); }, [](QFont& f) { f.setStrikeOut(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFont chosen = shown;
        c.Change(chosen);
        QFont expected = initial;
        c.Expected(expected);
        // The result starts from initial and takes over only what differs between shown and
        // chosen. "Size" gives Arial 9. "Nothing" gives Arial 12 although the dialog showed
        // Liberation Sans.
        const QFont result = ChangedFont(initial, shown, chosen);
        EXPECT_EQ(result.family(), expected.family());
        EXPECT_EQ(result.pointSize(), expected.pointSize());
        EXPECT_EQ(result.bold(), expected.bold());
        EXPECT_EQ(result.italic(), expected.italic());
        EXPECT_EQ(result.strikeOut(), expected.strikeOut());
    }
}

TEST(DialogsLanguage, QtsOwnButtonsSpeakTheChosenLanguage)
{
    TQtDialogs dialogs;
    const struct {
        const char* Language;
        const char* Cancel;
    } cases[] = {{"de", "Abbrechen"}, {"C", "Cancel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        // Switches the translation before each dialog, so the button text checked is the one the
        // chosen language supplies.
        UseLanguage(c.Language);
        QString cancel;
        WhenShown<QMessageBox>([&cancel](QMessageBox& box) {
            QAbstractButton* button = box.button(QMessageBox::Cancel);
            // The & mnemonic marker is stripped so only the visible label is compared.
            cancel = button->text().remove(u'&');
            // Clicking Cancel closes the box, which makes Confirm return false.
            button->click();
        });
        EXPECT_FALSE(dialogs.Confirm(nullptr, QStringLiteral("Replace?")));
        EXPECT_EQ(cancel, c.Cancel);
    }
    // Restores the untranslated language so later tests see English texts.
    UseLanguage(QStringLiteral("C"));
}

} // namespace
