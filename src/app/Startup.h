#pragma once

#include <QString>
#include <QStringList>

// The title of the application as the task bar shows it.
extern const QString ApplicationTitle;

// Runs the start-up of the program's units in their order: input class
// references and joystick enumeration, configuration-file location, audio
// interface registry, item kinds and shared globals, BASS interface.
// The program's main and the tests' main both call it. Raises EBrondalo
// when a unit cannot start; no window exists yet then.
void StartUnits(const QStringList& arguments);
// The shut-down of the started units, in reverse order.
void StopUnits();
