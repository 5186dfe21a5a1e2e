/*
 * Resolves the /proc/self/exe link to the executable's path and returns its folder with a trailing
 * slash.
 */
#include "platform/core/ExeFolder.h"

#include <QFileInfo>

QString ExeFolder()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString folder = QFileInfo(exe).absolutePath();
    // Only the root folder already ends in a slash.
    return folder.endsWith(u'/') ? folder : folder + u'/';
}
