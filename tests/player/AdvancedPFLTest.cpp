/*
 * Checks the pre-listen form opened on a fake source: its panels per playback position, its
 * buttons, seek bar and mouse wheel, and the kind of window it is. Open builds a TFakeSource that
 * writes each call it gets into log. It then builds a form on that source, the shared item, a
 * manual timer factory and fake dialogs; Add puts positions into the item before Open. Adding or
 * deleting a position updates the item at once but only queues the panel rebuild. Deliver sends
 * the posted events that run it, and until then the old panels stay, disabled.
 */
#include "player/AdvancedPFL.h"

#include "model/BrondaloTools.h"
#include "platform/i18n/Gettext.h"
#include "player/PlaybackPositionPanel.h"
#include "player/PlayerSupport.h"
#include "support/FakeDialogs.h"
#include "support/ManualTimer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Position units in one second; expected strings below hold values in these units, so 1 * Second
// appears as 10000000.
constexpr std::int64_t Second = 10000000;

struct AdvancedPFL : testing::Test {
    std::unique_ptr<TAdvancedPFLForm> Open(std::int64_t length)
    {
        // Each call replaces the source and destroys the previous one; every test here lets the
        // earlier form go out of scope before opening the next.
        source = std::make_unique<TFakeSource>(log, QStringLiteral("Pfl"), 0, length);
        auto form = std::make_unique<TAdvancedPFLForm>(nullptr, source.get(), item, timers, dialogs);
        form->show();
        return form;
    }

    TPlaybackPosition& Add(TPlaybackPositionType kind, std::int64_t value)
    {
        // Appends in call order; the form does its own sorting, as PanelsStackByKindThenValue
        // shows.
        TPlaybackPosition& position = item->GetPositions().Add();
        position.SetPositionType(kind);
        position.SetValue(value);
        return position;
    }

    static QPushButton* Button(QWidget& parent, const char* name)
    {
        return parent.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    static QPushButton* PanelButton(TPlaybackPositionPanel* panel, const char* caption)
    {
        // Panel buttons are looked up by caption, returning the first match or null.
        for (QPushButton* button : panel->findChildren<QPushButton*>())
            if (button->text() == QLatin1String(caption)) return button;
        return nullptr;
    }

    static QStringList Shown(const TAdvancedPFLForm& form)
    {
        // One "kind@value" entry per panel in the form's order, with the kind as its enum number.
        QStringList shown;
        for (TPlaybackPositionPanel* panel : form.Panels())
            shown << QStringLiteral("%1@%2").arg(panel->Position()->GetPositionType()).arg(panel->Position()->GetValue());
        return shown;
    }

    static void Wheel(QWidget* target, int delta)
    {
        // A vertical wheel turn of delta eighths of a degree at a fixed point, sent straight to
        // target: 120 is one notch, 0 a turn with no vertical part.
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
    }

    static void Deliver() { QCoreApplication::sendPostedEvents(); }

    // A double click on target as the window system delivers it, the
    // message loop running between its two clicks or not. Qt makes the
    // second press a double-click event, given to the widget under the mouse
    // by then, which may be another one.
    static void DoubleClick(QWidget* target, bool deliverBetween)
    {
        // Past every earlier click, and the two clicks close enough for a
        // double click.
        static int timestamp = 1000000;
        // The events enter through the window with a window-local point, so Qt picks the receiving
        // widget by position, as for real input.
        QWindow* window = target->window()->windowHandle();
        const QPointF local = target->mapTo(target->window(), target->rect().center());
        const QPointF global = target->mapToGlobal(target->rect().center());
        for (int click = 0; click < 2; ++click) {
            // With deliverBetween the rebuild queued by the first click runs before the second
            // press, which may then land on the panel that moved into the row.
            if (click == 1 && deliverBetween) Deliver();
            // Each press and release takes a timestamp 10 later than the last, close enough for Qt
            // to make the second press a double click.
            qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                                Qt::NoModifier, timestamp += 10);
            qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                                Qt::NoModifier, timestamp += 10);
        }
    }

    QStringList log;
    std::shared_ptr<TFilePlaylistItem> item = TFilePlaylistItem::Create();
    std::unique_ptr<TFakeSource> source;
    TManualTimerFactory timers;
    TFakeDialogs dialogs;
};

TEST_F(AdvancedPFL, PanelsStackByKindThenValue)
{
    Add(ptOutro, 30 * Second);
    Add(ptCueIn, 2 * Second);
    Add(ptRamp, 12 * Second);
    Add(ptCueIn, 1 * Second);
    const auto form = Open(60 * Second);
    // Cue-ins come before the ramp and the outro, and the two cue-ins go by value: 1 s, then 2 s.
    EXPECT_EQ(Shown(*form), QStringList({"1@10000000", "1@20000000", "2@120000000", "3@300000000"}));
    // Each panel sits 43 pixels below the one before, so the third is at y = 86.
    for (size_t i = 0; i < form->Panels().size(); ++i) EXPECT_EQ(form->Panels()[i]->y(), int(i) * 43);
    // Three parents up is the sbPositions scroll area: the panels sit in its contents, inside its
    // viewport.
    EXPECT_EQ(form->Panels()[0]->parentWidget()->parentWidget()->parentWidget(),
              form->findChild<QScrollArea*>(QStringLiteral("sbPositions")));
    EXPECT_EQ(form->SelectedPanel(), nullptr);
}

TEST_F(AdvancedPFL, CueAddsAPositionInEffectOnALeftPressAndRebuildsLater)
{
    Add(ptCueIn, Second);
    const auto form = Open(60 * Second);
    source->Move(5 * Second);
    // A right press adds nothing.
    QTest::mousePress(Button(*form, "btnNewCueIn"), Qt::RightButton);
    EXPECT_EQ(item->GetPositions().Count(), 1);
    QTest::mousePress(Button(*form, "btnNewCueIn"), Qt::LeftButton);
    ASSERT_EQ(item->GetPositions().Count(), 2);
    // The new cue-in takes the source's current position, 5 s.
    EXPECT_EQ(item->GetPositions().GetPositionValue(ptCueIn), 5 * Second);
    // The item already holds two positions while the form still shows one old, disabled panel
    // until Deliver runs the rebuild.
    EXPECT_TRUE(form->RebuildPending());
    EXPECT_EQ(form->Panels().size(), 1u);
    EXPECT_FALSE(form->Panels()[0]->isEnabled());
    Deliver();
    EXPECT_FALSE(form->RebuildPending());
    EXPECT_EQ(Shown(*form), QStringList({"1@10000000", "1@50000000"}));
    // After the rebuild the new 5 s cue-in, the one in effect, is the checked panel.
    EXPECT_TRUE(form->Panels()[1]->findChild<QRadioButton*>()->isChecked());
}

TEST_F(AdvancedPFL, EndMonitorPlaysTheLastTenSeconds)
{
    // Playback starts ten seconds before the end, held at 0: a 6 s file plays from 0, a 180 s file
    // from 170 s.
    for (const auto& [length, from] : {std::pair<std::int64_t, std::int64_t>{6 * Second, 0},
                                       {180 * Second, 170 * Second}}) {
        const auto form = Open(length);
        log.clear();
        QTest::mouseClick(Button(*form, "btnEndMon"), Qt::LeftButton);
        EXPECT_EQ(log, QStringList({QStringLiteral("Pfl: position %1").arg(from), "Pfl: play"}));
    }
}

TEST_F(AdvancedPFL, TheSeekBarCountsWholeSecondsAndReportsAFailedSeek)
{
    // A length of 199.9 s gives a maximum of 199: the bar counts whole seconds and drops the
    // fraction.
    const auto form = Open(1999 * Second / 10);
    QSlider* bar = form->findChild<QSlider*>(QStringLiteral("tbPosition"));
    EXPECT_EQ(bar->maximum(), 199);
    bar->setValue(42);
    // Moving the bar seeks to its value in seconds: 42 becomes 420000000.
    EXPECT_EQ(source->GetPosition(), 420000000);

    // The display moves the bar without seeking.
    source->Move(100 * Second);
    log.clear();
    // The form's first timer drives the display; triggering it copies the position to the bar and
    // the label, and no seek appears in log.
    timers.Timers().at(0)->Trigger();
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(log, QStringList());
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblPosition"))->text(), FormatPositionShort(100 * Second));

    source->FailSeek = true;
    bar->setValue(7);
    // The error names both the bar value, 7, and the position it stands for, 70000000.
    EXPECT_EQ(dialogs.Errors(), QStringList({"Error seeking: tbPos: 7, RealPos: 70000000"}));
}

TEST_F(AdvancedPFL, SetAndTestSelectAndTheWheelMovesTheSelectedPanel)
{
    Add(ptCueIn, 50000);
    Add(ptCueOut, 30 * Second);
    const auto form = Open(30 * Second);
    // No panel is selected yet, so the wheel changes nothing.
    Wheel(form.get(), 120);
    EXPECT_EQ(item->GetPositions().GetItem(0).GetValue(), 50000);

    TPlaybackPositionPanel* cue = form->Panels()[0];
    source->Move(Second);
    // SET takes the source's position, 1 s, and selects its panel.
    QTest::mousePress(PanelButton(cue, "SET"), Qt::LeftButton);
    EXPECT_EQ(cue->Position()->GetValue(), Second);
    EXPECT_EQ(form->SelectedPanel(), cue);
    cue->Position()->SetValue(50000);
    // Away from the operator: earlier, down to 0; a horizontal turn does nothing.
    Wheel(PanelButton(cue, "SET"), 120);
    // The turn moves the selected position earlier and stops at 0 rather than going below it.
    EXPECT_EQ(cue->Position()->GetValue(), 0);
    Wheel(form.get(), 0);
    EXPECT_EQ(cue->Position()->GetValue(), 0);

    TPlaybackPositionPanel* out = form->Panels()[1];
    log.clear();
    QTest::mousePress(PanelButton(out, "TEST"), Qt::LeftButton);
    EXPECT_EQ(log, QStringList({QStringLiteral("Pfl: position %1").arg(30 * Second), "Pfl: play"}));
    EXPECT_EQ(form->SelectedPanel(), out);
    // A turn toward later leaves the cue-out where it is, at 30 s, the end of this 30 s file.
    Wheel(form.get(), -120);
    EXPECT_EQ(out->Position()->GetValue(), 30 * Second);
}

TEST_F(AdvancedPFL, DeletingTheCueInEffectRefreshesNothingUntilTheRebuild)
{
    Add(ptCueIn, Second);
    Add(ptCueIn, 2 * Second);
    const auto form = Open(30 * Second);
    TPlaybackPositionPanel* first = form->Panels()[0];
    // Clicking "+" selects the panel, so the delete that follows has a selection to clear.
    QTest::mouseClick(PanelButton(first, "+"), Qt::LeftButton);
    EXPECT_EQ(form->SelectedPanel(), first);
    QPushButton* remove = PanelButton(first, "X");
    // The first click on X removes the 1 s cue-in, clears the selection and leaves the rebuild
    // pending.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(form->SelectedPanel(), nullptr);
    EXPECT_TRUE(form->RebuildPending());
    // A second click before the rebuild reaches a disabled panel.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(item->GetPositions().Count(), 1);
    Deliver();
    ASSERT_EQ(form->Panels().size(), 1u);
    // After the rebuild the 2 s cue-in is the only panel and the checked one, with nothing
    // selected.
    EXPECT_TRUE(form->Panels()[0]->findChild<QRadioButton*>()->isChecked());
    EXPECT_EQ(form->Panels()[0]->Position()->GetValue(), 2 * Second);
    EXPECT_EQ(form->SelectedPanel(), nullptr);
}

// Both clicks of a double click on "X" land in the row it was shown in; the
// rebuild may run between them and move the next panel into that row.
TEST_F(AdvancedPFL, DoubleClickOnXDeletesTheOnePositionShown)
{
    // Row is the panel whose X gets the double click, RebuildBetween whether the rebuild runs
    // between its clicks, Left the cue-ins that must remain, in seconds.
    const struct {
        int Row;
        bool RebuildBetween;
        const char* Left;
    } cases[] = {
        {2, true, "1@1 1@2 1@4 1@5 1@6"},  {2, false, "1@1 1@2 1@4 1@5 1@6"},
        {0, true, "1@2 1@3 1@4 1@5 1@6"},  {5, true, "1@1 1@2 1@3 1@4 1@5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.Row << (c.RebuildBetween ? ", rebuilt between" : ""));
        // Every case starts from the same six cue-ins, 1 s to 6 s.
        item->GetPositions().Clear();
        for (int s = 1; s <= 6; ++s) Add(ptCueIn, s * Second);
        const auto form = Open(60 * Second);
        // For row 2 only the 3 s cue-in may go, whether or not the second click comes after the
        // rebuild.
        DoubleClick(PanelButton(form->Panels()[c.Row], "X"), c.RebuildBetween);
        Deliver();
        QStringList left;
        for (int i = 0; i < item->GetPositions().Count(); ++i)
            left << QStringLiteral("1@%1").arg(item->GetPositions().GetItem(i).GetValue() / Second);
        EXPECT_EQ(left.join(u' '), QLatin1String(c.Left));
        EXPECT_EQ(form->Panels().size(), 5u);
    }
}

// The player keeps the window open exactly while it pre-listens: the window
// system's close (a close box, Alt+F4) is refused, the program's own close
// is not.
TEST_F(AdvancedPFL, OnlyTheProgramClosesTheWindow)
{
    const auto form = Open(60 * Second);
    EXPECT_FALSE(form->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
    // What the window system delivers for its close box or Alt+F4.
    QCloseEvent windowSystemClose;
    // Marked spontaneous, the event reaches the form as one the window system sent.
    QSpontaneKeyEvent::setSpontaneous(&windowSystemClose);
    QCoreApplication::sendEvent(form->windowHandle(), &windowSystemClose);
    // The form ignores the event, which refuses the close and keeps it shown.
    EXPECT_FALSE(windowSystemClose.isAccepted());
    EXPECT_TRUE(form->isVisible());
    // close() from code is not spontaneous and is accepted.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
}

// A tool window without border icons, always on top, of the fixed size its
// panels were laid out for, in the middle of the screen.
TEST_F(AdvancedPFL, AFixedToolWindowInTheMiddleOfTheScreen)
{
    for (const char* language : {"C", "de"}) {
        SCOPED_TRACE(language);
        // The same fixed size and flags must hold whatever language the captions are in.
        UseLanguage(QString::fromLatin1(language));
        const auto form = Open(60 * Second);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_EQ(form->windowType(), Qt::Tool);
        EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(form->windowFlags() & Qt::CustomizeWindowHint);
        EXPECT_FALSE(form->windowFlags() & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));
        // Current, minimum and maximum size are all 513 × 407, so the window cannot be resized.
        EXPECT_EQ(form->size(), QSize(513, 407));
        EXPECT_EQ(form->minimumSize(), QSize(513, 407));
        EXPECT_EQ(form->maximumSize(), QSize(513, 407));
        const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
        const QPoint centre = form->frameGeometry().center();
        // The frame the window system adds may shift it by its own width.
        EXPECT_LE((centre - middle).manhattanLength(), 2 * 8) << centre.x() << "," << centre.y();
    }
    UseLanguage(QStringLiteral("C"));
}

// What a window manager offers anyway, its keys or its menu, is undone once
// the window system has made the change: the window stays in view, at its
// size and place, while pre-listening runs.
TEST_F(AdvancedPFL, TheWindowSystemsMinimiseAndMaximiseAreUndone)
{
    const auto form = Open(60 * Second);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect placed = form->geometry();
    for (const Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized, Qt::WindowFullScreen}) {
        SCOPED_TRACE(state);
        // Through the window, as the window system reports a change.
        form->windowHandle()->setWindowStates(state);
        // Run events, deliver posted ones, then run again, so the reported change and any reply
        // the form queues are both handled before the checks.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->windowState(), Qt::WindowNoState);
        EXPECT_EQ(form->windowHandle()->windowStates(), Qt::WindowNoState);
        EXPECT_TRUE(form->isVisible());
        // The form is back at the geometry it had when first exposed.
        EXPECT_EQ(form->geometry(), placed);
    }
}

TEST_F(AdvancedPFL, LeavesTheItemsClientsWhenFreed)
{
    {
        const auto form = Open(Second);
        // While it lives, the form is registered as the item's first client.
        EXPECT_EQ(item->GetClients().IndexOf(form.get()), 0);
    }
    EXPECT_EQ(item->GetClients().Count(), 0);
}

}  // namespace

namespace {

TEST_F(AdvancedPFL, NoCaptionIsClippedInEnglishOrGerman)
{
    for (const char* language : {"C", "de"}) {
        SCOPED_TRACE(language);
        UseLanguage(QString::fromLatin1(language));
        const auto form = Open(3600 * Second);
        EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("btnEndMon"))->text(),
                  QString::fromLatin1(language[0] == 'C' ? "END MON" : "ENDE"));
        for (QLabel* label : form->findChildren<QLabel*>()) {
            // Only labels placed directly on pnlTop are checked; each must be at least as wide as
            // its text asks for.
            if (label->parentWidget()->objectName() != QStringLiteral("pnlTop")) continue;
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->objectName().toStdString();
        }
        for (QPushButton* button : form->findChildren<QPushButton*>()) {
            // Unnamed buttons are skipped; each named one needs room for its caption plus 6
            // pixels.
            if (button->objectName().isEmpty()) continue;
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 6)
                << button->objectName().toStdString();
        }
    }
    UseLanguage(QStringLiteral("C"));
}

}  // namespace
