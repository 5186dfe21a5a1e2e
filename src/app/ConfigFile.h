#pragma once

#include "app/ConfigData.h"
#include "platform/ini/IniFile.h"

#include <QString>
#include <QStringList>
#include <vector>

// Reading and writing the configuration file that the playout program
// reads. Loading never stops at a bad value: it goes on with the rest and
// reports every value it could not read; saving is all or nothing.

// A stored value that could not be read; it is kept as it stood.
struct TConfigProblem {
    QString Section;
    QString Key;
    QString Message;
};
using TConfigProblems = std::vector<TConfigProblem>;

// The language to start in: General/Locale, "de" when the file has none.
QString LoadStartLanguage(const TIniFile& ini);

// One joystick attached at start, as the joystick page holds it: its GUID
// text, or an empty text when its object could not be created, and per
// button (index 0 is button 1) the press and release actions.
struct TConfigJoystick {
    QString GUIDText;
    QStringList Down;
    QStringList Up;
};

// The assignments of a joystick with buttonCount buttons from its section.
TConfigJoystick LoadJoystick(const TIniFile& ini, const QString& guidText, int buttonCount);

// Every other value into data (all playlists and players, whatever the
// counts say), the counts brought into 1 to 10 and the monitor into 1 to
// monitorCount. The values that failed are kept as their text in data and
// listed in the result.
TConfigProblems LoadConfig(const TIniFile& ini, int monitorCount, TConfigData& data);

// The one message listing every value that failed the load.
QString ConfigProblemsText(const TConfigProblems& problems);

// What the save needs of the running program besides the values.
struct TConfigSaveInputs {
    std::vector<TConfigJoystick> Joysticks;  // the attached joysticks in tree order
    bool MidiInputOpen = false;
};

// Writes the whole file in one batch of the INI layer: on any failure the
// old file stays whole and the error is raised. A remote port that is not a
// whole number from 1 to 65535 raises before anything is written.
void SaveConfig(TIniFile& ini, const TConfigData& data, const TConfigSaveInputs& inputs);
