/*
 * Starts the program's units in a fixed order, and stops those that have a stop step in reverse
 * order. A unit that raises while starting leaves the units after it unstarted.
 */
#include "app/Startup.h"

#include "app/BrondaloIni.h"
#include "audio/BassAudio.h"
#include "input/AlsaMidiInterface.h"
#include "input/SdlJoystickInterface.h"
#include "model/BrondaloGlobals.h"
#include "model/FileItemKinds.h"

const QString ApplicationTitle = QStringLiteral("Brondalo Konfiguration");

void StartUnits(const QStringList& arguments)
{
    StartAlsaMidiInterface();
    StartSdlJoystickInterface();
    StartBrondaloIni(arguments);
    StartFileItemKinds();
    StartBrondaloGlobals();
    StartBassAudio(*SupportedFileExtensions);
}

void StopUnits()
{
    StopBrondaloGlobals();
    StopFileItemKinds();
    StopBrondaloIni();
    StopSdlJoystickInterface();
}
