/*
 * Drives a TPlaybackPositionPanel with simulated mouse input and checks what it does to the
 * TPlaybackPosition it edits and to the list that owns that position. The fixture owns the list
 * and records the change flags of every OnChange report, so each test can assert exactly which
 * changes a click caused. Helpers add a prepared position and find the panel's buttons by caption.
 * Every panel is built on a position from that list, with Max as its upper bound.
 */
#include "player/PlaybackPositionPanel.h"

#include "model/PlaybackPosition.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Upper bound handed to every panel; the plus cases show clicks clamp to it, so Max + 7 plus
// becomes Max.
constexpr std::int64_t Max = 50000000;

struct PlaybackPositionPanel : testing::Test {
    PlaybackPositionPanel()
    {
        // Keeps only the flags of each report, in order; the list and position arguments are
        // ignored.
        list.OnChange = [this](TPlaybackPositionList&, TPlaybackPosition*, std::uint8_t flags) { reports.push_back(flags); };
    }

    TPlaybackPosition& Add(TPlaybackPositionType kind, std::int64_t value)
    {
        TPlaybackPosition& position = list.Add();
        position.SetPositionType(kind);
        position.SetValue(value);
        // Drops the reports caused by adding and setting up the position, so a test sees only the
        // changes its own clicks make.
        reports.clear();
        return position;
    }

    QPushButton* Button(TPlaybackPositionPanel& panel, const char* caption)
    {
        // Matches the whole caption exactly and returns null when no child button carries it.
        for (QPushButton* button : panel.findChildren<QPushButton*>())
            if (button->text() == QLatin1String(caption)) return button;
        return nullptr;
    }

    TPlaybackPositionList list;
    std::vector<std::uint8_t> reports;
    QStringList fired;
};

TEST_F(PlaybackPositionPanel, PlusAndMinusStayWithinTheBoundsAndFire)
{
    struct TCase {
        std::int64_t Value;
        const char* Button;
        std::int64_t Expected;
    } cases[] = {{Max, "+", Max}, {Max + 7, "+", Max}, {Max - 1, "+", Max}, {1000, "+", 101000},
                 {0, "-", 0},     {99999, "-", 0},     {100000, "-", 0},     {1000000, "-", 900000}};
    // Each click moves the value by 100000 and clamps it to 0..Max: 1000 plus gives 101000, 99999
    // minus gives 0, and 1000000 minus gives 900000. A single pcValue report is expected even
    // where the value stays put, as for Max plus or 0 minus.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        TPlaybackPosition& position = Add(ptCueIn, c.Value);
        TPlaybackPositionPanel panel(nullptr, &position, Max);
        // The handlers log their marker only when the sender is this panel, so the last check also
        // proves the sender argument.
        panel.OnPlus = [&](TPlaybackPositionPanel* sender) { fired << (sender == &panel ? "plus" : "?"); };
        panel.OnMinus = [&](TPlaybackPositionPanel* sender) { fired << (sender == &panel ? "minus" : "?"); };
        fired.clear();
        QTest::mouseClick(Button(panel, c.Button), Qt::LeftButton);
        EXPECT_EQ(position.GetValue(), c.Expected);
        EXPECT_EQ(reports, std::vector<std::uint8_t>{pcValue});
        EXPECT_EQ(fired, QStringList{QLatin1String(c.Button[0] == '+' ? "plus" : "minus")});
        list.Clear();
    }
}

TEST_F(PlaybackPositionPanel, SetAndTestFireOnALeftPressOnly)
{
    TPlaybackPosition& position = Add(ptRamp, 0);
    TPlaybackPositionPanel panel(nullptr, &position, Max);
    panel.OnSet = [&](TPlaybackPositionPanel*) { fired << "set"; };
    panel.OnTest = [&](TPlaybackPositionPanel*) { fired << "test"; };
    QTest::mousePress(Button(panel, "SET"), Qt::RightButton);
    QTest::mousePress(Button(panel, "TEST"), Qt::RightButton);
    EXPECT_EQ(fired, QStringList());
    QTest::mousePress(Button(panel, "SET"), Qt::LeftButton);
    EXPECT_EQ(fired, QStringList{"set"});
    QTest::mousePress(Button(panel, "TEST"), Qt::LeftButton);
    EXPECT_EQ(fired, QStringList({"set", "test"}));
    // Space clicks a focused button: that is no press of the mouse.
    Button(panel, "SET")->click();
    EXPECT_EQ(fired.size(), 2);
}

TEST_F(PlaybackPositionPanel, TheRadioMakesThePositionTheDefaultOnce)
{
    TPlaybackPosition& first = Add(ptCueIn, 1);
    TPlaybackPosition& second = Add(ptCueIn, 2);
    // The first position added to the list becomes the default, which is why its radio starts
    // checked.
    ASSERT_TRUE(first.GetIsDefault());
    TPlaybackPositionPanel firstPanel(nullptr, &first, Max);
    TPlaybackPositionPanel secondPanel(nullptr, &second, Max);
    QRadioButton* radio = firstPanel.findChild<QRadioButton*>();
    EXPECT_EQ(radio->text(), QStringLiteral("Cue"));
    EXPECT_TRUE(radio->isChecked());
    radio->click();
    // Clicking a radio that is already checked has no change to report.
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(radio->isChecked());

    secondPanel.findChild<QRadioButton*>()->click();
    EXPECT_TRUE(second.GetIsDefault());
    EXPECT_FALSE(first.GetIsDefault());
    EXPECT_FALSE(reports.empty());
}

TEST_F(PlaybackPositionPanel, DeleteWithoutAHandlerStillDeletes)
{
    TPlaybackPosition& position = Add(ptOutro, 0);
    Add(ptOutro, 5);
    TPlaybackPositionPanel panel(nullptr, &position, Max);
    QTest::mouseClick(Button(panel, "X"), Qt::LeftButton);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0).GetValue(), 5);
}

TEST_F(PlaybackPositionPanel, ShowsTheKindAndTheValueRightAligned)
{
    const struct {
        TPlaybackPositionType Kind;
        const char* Caption;
    } kinds[] = {{ptNone, ""}, {ptCueIn, "Cue"}, {ptRamp, "Ramp"}, {ptOutro, "Outro"}, {ptFadeOut, "Fade Out"},
                 {ptCueOut, "Cue Out"}};
    for (const auto& kind : kinds) {
        // 834700000 is far above Max, yet it is shown in full as 0:01:23:47 for every kind, so the
        // label is not clamped to the bound.
        TPlaybackPosition& position = Add(kind.Kind, 834700000);
        TPlaybackPositionPanel panel(nullptr, &position, Max);
        EXPECT_EQ(panel.findChild<QRadioButton*>()->text(), QLatin1String(kind.Caption));
        const QLabel* label = panel.findChild<QLabel*>();
        EXPECT_EQ(label->text(), QStringLiteral("0:01:23:47"));
        EXPECT_EQ(label->geometry().left() + label->width(), 261);
        EXPECT_EQ(panel.size(), QSize(490, 43));
        list.Clear();
    }
}

}  // namespace
