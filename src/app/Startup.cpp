#include "app/Startup.h"

#include "app/BrondaloIni.h"
#include "input/AlsaMidiInterface.h"

const QString ApplicationTitle = QStringLiteral("Brondalo Konfiguration");

void StartUnits(const QStringList& arguments)
{
    StartAlsaMidiInterface();
    StartBrondaloIni(arguments);
}

void StopUnits()
{
    StopBrondaloIni();
}
