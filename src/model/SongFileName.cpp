/*
 * Resolves a stored song name against baseDir, refusing names that are absolute, start with a
 * drive letter, or clean to a path outside it.
 */
#include "model/SongFileName.h"

#include <QDir>

std::optional<QString> SongFilePath(const QString& baseDir, const QString& storedName)
{
    if (baseDir.isEmpty())
        return storedName;
    QString name = storedName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool windowsDrive = name.size() >= 3 && name.at(0).isLetter() && name.at(1) == QLatin1Char(':')
                              && name.at(2) == QLatin1Char('/');
    if (name.isEmpty() || QDir::isAbsolutePath(name) || windowsDrive)
        return std::nullopt;
    const QString base = QDir::cleanPath(baseDir);
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + name);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // With base "/music", "../etc/x" cleans to "/etc/x" and fails the prefix; "." cleans to
    // "/music" itself and is caught by the size check.
    if (!joined.startsWith(prefix) || joined.size() == prefix.size())
        return std::nullopt;
    return joined;
}
