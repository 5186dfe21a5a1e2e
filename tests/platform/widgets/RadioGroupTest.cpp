/*
 * Drives a TRadioGroup of three buttons through code, clicks, keys and clearing. The fixture
 * records each index the ItemClicked signal reports in Clicks. That lets each test tell selection
 * made by code, which must stay silent, from selection made by the operator. Operator selection is
 * reported only when it moves the check to another item.
 */
#include "platform/widgets/RadioGroup.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <vector>

namespace {

class RadioGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Group.setObjectName("rgChoice");
        Group.setGeometry(0, 0, 300, 80);
        // Three items, so the valid indexes are 0 to 2; SetItemIndex(3) further down lies past the
        // end.
        for (const char* text : {"one", "two", "three"}) Group.AddItem(text);
        QObject::connect(&Group, &TRadioGroup::ItemClicked, [this](int index) { Clicks.push_back(index); });
        Group.show();
    }

    // Every button but the one at index is unchecked.
    void ExpectChecked(int index) const
    {
        EXPECT_EQ(Group.ItemIndex(), index);
        for (int i = 0; i < Group.Count(); ++i) EXPECT_EQ(Group.Button(i)->isChecked(), i == index) << i;
    }

    TRadioGroup Group;
    std::vector<int> Clicks;
};

TEST_F(RadioGroupTest, CodeSelectsSilently)
{
    ExpectChecked(-1);
    Group.SetItemIndex(2);
    ExpectChecked(2);
    Group.SetItemIndex(-1);
    ExpectChecked(-1);
    Group.SetItemIndex(1);
    // An index past the last item leaves nothing checked, not the earlier choice.
    Group.SetItemIndex(3);
    ExpectChecked(-1);
    EXPECT_TRUE(Clicks.empty());
}

TEST_F(RadioGroupTest, OnlyAnotherItemIsReported)
{
    Group.SetItemIndex(0);
    Group.Button(0)->click();
    EXPECT_TRUE(Clicks.empty());

    Group.Button(2)->click();
    // A second click on the button already checked reports nothing more.
    Group.Button(2)->click();
    EXPECT_EQ(Clicks, std::vector<int>{2});
    ExpectChecked(2);

    // The arrow keys move the check as a click does.
    QApplication::setActiveWindow(&Group);
    Group.Button(2)->setFocus();
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(Group.Button(2), &up);
    EXPECT_EQ(Clicks, std::vector<int>({2, 1}));
    ExpectChecked(1);
}

TEST_F(RadioGroupTest, ClearingLeavesNothingChecked)
{
    Group.SetItemIndex(1);
    // Clearing removes the buttons themselves, so Button(0) answers null afterwards.
    Group.Clear();
    EXPECT_EQ(Group.Count(), 0);
    EXPECT_EQ(Group.ItemIndex(), -1);
    EXPECT_EQ(Group.Button(0), nullptr);

    Group.AddItem("again");
    ExpectChecked(-1);
    Group.Button(0)->click();
    EXPECT_EQ(Clicks, std::vector<int>{0});
}

TEST_F(RadioGroupTest, ButtonGroupCarriesTheName)
{
    EXPECT_EQ(Group.Group()->objectName(), "rgChoice");
    EXPECT_EQ(Group.findChild<QButtonGroup*>("rgChoice"), Group.Group());
}

}  // namespace
