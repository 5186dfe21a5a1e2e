#include "app/Startup.h"

#include "app/BrondaloIni.h"
#include "audio/BassAudio.h"
#include "input/AlsaMidiInterface.h"
#include "input/SdlJoystickInterface.h"
#include "model/BrondaloGlobals.h"

const QString ApplicationTitle = QStringLiteral("Brondalo Konfiguration");

void StartUnits(const QStringList& arguments)
{
    StartAlsaMidiInterface();
    StartSdlJoystickInterface();
    StartBrondaloIni(arguments);
    StartBrondaloGlobals();
    StartBassAudio(*SupportedFileExtensions);
}

void StopUnits()
{
    StopBrondaloGlobals();
    StopBrondaloIni();
    StopSdlJoystickInterface();
}
