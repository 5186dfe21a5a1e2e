/*
 * Keeps the two INI file names and their TIniFile objects as globals. StartBrondaloIni resolves
 * the names from the arguments and creates both objects; StopBrondaloIni deletes them and clears
 * the names.
 */
#include "app/BrondaloIni.h"

#include "platform/core/ExeFolder.h"

#include <QDir>

QString ConfigFileName;
QString LayoutFileName;
TIniFile* ConfigIni = nullptr;
TIniFile* LayoutIni = nullptr;

namespace {

// A relative name resolves against the current directory of the start, so
// that a later change of directory cannot move the file.
QString AsGiven(const QString& name)
{
    // An empty name stays empty rather than becoming the current directory.
    return name.isEmpty() ? name : QDir::current().absoluteFilePath(name);
}

}  // namespace

TIniFileNames ResolveIniFileNames(const QString& exeFolder, const QStringList& arguments)
{
    TIniFileNames names{exeFolder + QStringLiteral("Brondalo.ini"), exeFolder + QStringLiteral("layout.ini")};
    // A later switch overrides an earlier one, so "-c a.ini -c b.ini" gives b.ini.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString next = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (arguments[i] == QLatin1String("-c"))
            names.Config = AsGiven(next);
        else if (arguments[i] == QLatin1String("-l"))
            names.Layout = AsGiven(next);
    }
    return names;
}

void StartBrondaloIni(const QStringList& arguments)
{
    const TIniFileNames names = ResolveIniFileNames(ExeFolder(), arguments);
    ConfigFileName = names.Config;
    LayoutFileName = names.Layout;
    ConfigIni = new TIniFile(ConfigFileName);
    LayoutIni = new TIniFile(LayoutFileName);
}

void StopBrondaloIni()
{
    // The globals are nulled before the deletes, so nothing that reads them during destruction
    // reaches a deleted object.
    TIniFile* config = ConfigIni;
    TIniFile* layout = LayoutIni;
    ConfigIni = nullptr;
    LayoutIni = nullptr;
    delete config;
    delete layout;
    ConfigFileName.clear();
    LayoutFileName.clear();
}
