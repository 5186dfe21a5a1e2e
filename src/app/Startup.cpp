#include "app/Startup.h"

#include "app/BrondaloIni.h"
#include "input/SdlJoystickInterface.h"

const QString ApplicationTitle = QStringLiteral("Brondalo Konfiguration");

void StartUnits(const QStringList& arguments)
{
    StartSdlJoystickInterface();
    StartBrondaloIni(arguments);
}

void StopUnits()
{
    StopBrondaloIni();
    StopSdlJoystickInterface();
}
