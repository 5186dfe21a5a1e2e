#pragma once

#include "platform/ini/IniFile.h"

#include <QString>
#include <QStringList>

// Where the configuration file lies, and the INI objects over it and the
// layout file. Set once by StartBrondaloIni before any window exists.
extern QString ConfigFileName;
extern QString LayoutFileName;
extern TIniFile* ConfigIni;
extern TIniFile* LayoutIni;

struct TIniFileNames {
    QString Config;
    QString Layout;
};

// The file names for the program's arguments (without the program's own
// path): "Brondalo.ini" and "layout.ini" in exeFolder, replaced by the
// argument after each "-c" or "-l" as it stands (empty when the switch is
// last). The argument after a switch is examined as an argument of its own.
TIniFileNames ResolveIniFileNames(const QString& exeFolder, const QStringList& arguments);

void StartBrondaloIni(const QStringList& arguments);
void StopBrondaloIni();
