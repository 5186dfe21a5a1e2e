#include "app/Startup.h"

#include "app/BrondaloIni.h"

const QString ApplicationTitle = QStringLiteral("Brondalo Konfiguration");

void StartUnits(const QStringList& arguments)
{
    StartBrondaloIni(arguments);
}

void StopUnits()
{
    StopBrondaloIni();
}
