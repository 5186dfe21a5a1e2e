/*
 * Checks BuildActionNames, which turns a TActionListInputs into an ordered list of action names,
 * and ReplaceActionItems, which refills a QComboBox with such a list. The table cases fix the
 * total count and the names at chosen positions. Every table case also requires all names to be
 * unique and, with the cartwall off, no name to start with CARTWALL. The fixed tests pin the block
 * order: ten names per player, playlist by playlist, then two ALL PLAYERS names, six per
 * playlist's automation, 28 PFL names, seven cartwall commands and four names per cart.
 */
#include "app/ActionList.h"

#include "support/QtPrinters.h"

#include <QComboBox>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

namespace {

struct TVocabularyCase {
    const char* Name;
    TActionListInputs Inputs;
    qsizetype Count;
    // Positions from 1; 0 means the last name.
    std::vector<std::pair<qsizetype, const char*>> Names;
};

// Defaults gives 113 = 10 for its one player + 2 + 6 + 28 + 7 + 15 carts × 4, the 15 being 3 × 5.
// With the cartwall off the last two terms drop and 46 remain. For {3, 1}, playlist 1's players
// sit at 1, 11 and 21 and playlist 2's player at 31, giving 40 + 2 + 2 × 6 + 28 = 82. Numbers are
// not padded, so PLAYER 1-10 is at 91 = 9 × 10 + 1. A 0 × 500 grid still yields 100 carts.
const TVocabularyCase VocabularyCases[] = {
    {"Defaults",
     {{1}, true, 3, 5},
     113,
     {{1, "PLAYER 1-1 START"},
      {10, "PLAYER 1-1 PFL ON/OFF"},
      {11, "ALL PLAYERS START"},
      {12, "ALL PLAYERS STOP"},
      {13, "AUTOMATION 1 ON"},
      {18, "AUTOMATION 1 STOP"},
      {19, "PFL PLAY"},
      {46, "PFL CUEOUT DELETE"},
      {47, "CARTWALL NEXT SET"},
      {53, "CARTWALL STOP ALL"},
      {54, "CARTWALL 1 START"},
      {0, "CARTWALL 15 CLEAR"}}},
    {"CartwallOff", {{1}, false, 3, 5}, 46, {{19, "PFL PLAY"}, {0, "PFL CUEOUT DELETE"}}},
    {"PlayersOfEachPlaylistInTurn",
     {{3, 1}, false, 3, 5},
     82,
     {{1, "PLAYER 1-1 START"},
      {11, "PLAYER 1-2 START"},
      {21, "PLAYER 1-3 START"},
      {30, "PLAYER 1-3 PFL ON/OFF"},
      {31, "PLAYER 2-1 START"},
      {40, "PLAYER 2-1 PFL ON/OFF"},
      {41, "ALL PLAYERS START"},
      {42, "ALL PLAYERS STOP"},
      {43, "AUTOMATION 1 ON"},
      {48, "AUTOMATION 1 STOP"},
      {49, "AUTOMATION 2 ON"},
      {54, "AUTOMATION 2 STOP"},
      {55, "PFL PLAY"}}},
    {"NumbersWithoutFixedWidth",
     {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, true, 10, 10},
     1497,
     {{91, "PLAYER 1-10 START"},
      {1000, "PLAYER 10-10 PFL ON/OFF"},
      {1057, "AUTOMATION 10 ON"},
      {1098, "CARTWALL 1 START"},
      {1494, "CARTWALL 100 START"},
      {0, "CARTWALL 100 CLEAR"}}},
    {"GridCountsBeyondTheCountersRange", {{1}, true, 0, 500}, 46 + 7 + 4 * 100, {{0, "CARTWALL 100 CLEAR"}}},
};

void PrintTo(const TVocabularyCase& testCase, std::ostream* out)
{
    *out << testCase.Name;
}

class ActionListVocabulary : public ::testing::TestWithParam<TVocabularyCase> {};

TEST_P(ActionListVocabulary, NamesAndPositions)
{
    const TVocabularyCase& testCase = GetParam();
    const QStringList names = BuildActionNames(testCase.Inputs);

    // ASSERT ends the test on a wrong size, so the names.at call below never reads past the end.
    ASSERT_EQ(names.size(), testCase.Count);
    // Position 0 compares against names.last(), so the final name is checked without spelling out
    // the count.
    for (const auto& [position, name] : testCase.Names)
        EXPECT_EQ(position == 0 ? names.last() : names.at(position - 1), QLatin1String(name)) << "position " << position;
    // The QSet drops duplicates, so a smaller size means some name occurs more than once.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "a name occurs twice";
    if (!testCase.Inputs.CartwallEnabled) {
        for (const QString& name : names) {
            EXPECT_FALSE(name.startsWith(QLatin1String("CARTWALL"))) << name.toStdString();
        }
    }
}

// The empty prefix and the generator make each test's name the case's Name, which gtest accepts
// only with letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, ActionListVocabulary, ::testing::ValuesIn(VocabularyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ActionList, OperationsOfAPlayerAndThePreListeningBlock)
{
    // Two players and no cartwall give 20 player names, 2 ALL PLAYERS names, 6 automation names
    // and 28 PFL names: 56 in all.
    const QStringList names = BuildActionNames({{2}, false, 3, 5});
    const QStringList player2 = names.mid(10, 10);
    EXPECT_EQ(player2, (QStringList{"PLAYER 1-2 START", "PLAYER 1-2 PAUSE", "PLAYER 1-2 STOP", "PLAYER 1-2 START/PAUSE",
                                    "PLAYER 1-2 PAUSE/STOP", "PLAYER 1-2 START/PAUSE/STOP", "PLAYER 1-2 START/STOP",
                                    "PLAYER 1-2 PFL ON", "PLAYER 1-2 PFL OFF", "PLAYER 1-2 PFL ON/OFF"}));
    // Index 22 comes right after the 20 player names and the two ALL PLAYERS names.
    EXPECT_EQ(names.mid(22, 6), (QStringList{"AUTOMATION 1 ON", "AUTOMATION 1 OFF", "AUTOMATION 1 ON/OFF",
                                             "AUTOMATION 1 PLAY", "AUTOMATION 1 NEXT", "AUTOMATION 1 STOP"}));
    // Everything from index 28 to the end is the PFL block, because the list ends there when the
    // cartwall is off.
    EXPECT_EQ(names.mid(28),
              (QStringList{"PFL PLAY",           "PFL PAUSE",          "PFL END MON",        "PFL CUE PLUS",
                           "PFL CUE MINUS",      "PFL CUE SET",        "PFL CUE TEST",       "PFL CUE DELETE",
                           "PFL RAMP PLUS",      "PFL RAMP MINUS",     "PFL RAMP SET",       "PFL RAMP TEST",
                           "PFL RAMP DELETE",    "PFL OUTRO PLUS",     "PFL OUTRO MINUS",    "PFL OUTRO SET",
                           "PFL OUTRO TEST",     "PFL OUTRO DELETE",   "PFL FADEOUT PLUS",   "PFL FADEOUT MINUS",
                           "PFL FADEOUT SET",    "PFL FADEOUT TEST",   "PFL FADEOUT DELETE", "PFL CUEOUT PLUS",
                           "PFL CUEOUT MINUS",   "PFL CUEOUT SET",     "PFL CUEOUT TEST",    "PFL CUEOUT DELETE"}));
}

TEST(ActionList, CartCommandsAndOperations)
{
    // A 1 × 2 grid gives two carts, and the first 46 names match the CartwallOff case.
    const QStringList names = BuildActionNames({{1}, true, 1, 2});
    EXPECT_EQ(names.mid(46), (QStringList{"CARTWALL NEXT SET", "CARTWALL PREVIOUS SET", "CARTWALL CLEAR ALL",
                                          "CARTWALL SHOW", "CARTWALL HIDE", "CARTWALL SHOW/HIDE", "CARTWALL STOP ALL",
                                          "CARTWALL 1 START", "CARTWALL 1 STOP", "CARTWALL 1 START/STOP",
                                          "CARTWALL 1 CLEAR", "CARTWALL 2 START", "CARTWALL 2 STOP",
                                          "CARTWALL 2 START/STOP", "CARTWALL 2 CLEAR"}));
}

TEST(ActionList, RefillLeavesNoSelectionAndRaisesNoChange)
{
    QComboBox box;
    box.addItems({"OLD 1", "OLD 2"});
    box.setCurrentIndex(1);
    // The spy is attached only after the old selection is set, so it counts only signals raised by
    // the two refills.
    QSignalSpy changes(&box, &QComboBox::currentIndexChanged);

    // With placeholder text, the placeholder becomes item 0 ahead of A and B, which makes three
    // items.
    ReplaceActionItems(box, {"A", "B"}, QStringLiteral("(keine)"));
    EXPECT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0), "(keine)");
    EXPECT_EQ(box.itemText(2), "B");
    // No item is current, even with a placeholder present, and the earlier index 1 does not carry
    // over.
    EXPECT_EQ(box.currentIndex(), -1);

    ReplaceActionItems(box, {"C"});
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), "C");
    EXPECT_EQ(box.currentIndex(), -1);
    // Clearing a box that has a current item, and adding items to an empty one, would normally
    // emit currentIndexChanged, so zero shows both refills stay silent.
    EXPECT_EQ(changes.count(), 0);
}

} // namespace
