#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QComboBox;
class QWidget;

// The action names the operator binds to hotkeys, MIDI messages and
// joystick buttons. The playout program reads them from the configuration
// file, so they are fixed English texts and never translated.

// The grid counters' range; a count read from the file beyond it is taken
// as the counter would show it.
constexpr int MaxCartwallCount = 100;

// What the vocabulary depends on, read at the moment of each build.
struct TActionListInputs {
    std::vector<int> PlayerCounts;  // one entry per playlist in use
    bool CartwallEnabled = true;
    int CartwallCountX = 3;
    int CartwallCountY = 5;
};

QStringList BuildActionNames(const TActionListInputs& inputs);

// The most rows an open action box shows; the rest scroll.
constexpr int ActionBoxRows = 20;

// A drop-down list of actions: it opens as a list of at most ActionBoxRows
// rows with a scroll bar, wherever the current entry is, and typing jumps
// to the first action that starts with what was typed.
QComboBox* NewActionBox(const char* objectName, QWidget* parent);

// Replaces the items of an action box with the names, leaving no item
// selected; noneItem, when not empty, goes first. The box's own handlers do
// not see the refill.
void ReplaceActionItems(QComboBox& box, const QStringList& names, const QString& noneItem = {});
