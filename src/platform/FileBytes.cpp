/*
 * Opens the file read-only and maps all of it for the object's lifetime; the destructor releases
 * the map.
 */
#include "platform/FileBytes.h"

#include "platform/Errors.h"

#include <QFileInfo>

TFileBytes::TFileBytes(const QString& fileName) : FFile(fileName)
{
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile())
        throw EBrondalo(QStringLiteral("%1: not a regular file").arg(fileName));
    if (!FFile.open(QIODevice::ReadOnly))
        throw EBrondalo(QStringLiteral("%1: %2").arg(fileName, FFile.errorString()));
    FSize = FFile.size();
    // An empty file is not mapped: Data stays null and Size is 0.
    if (FSize == 0) return;
    FData = FFile.map(0, FSize);
    if (!FData) throw EBrondalo(QStringLiteral("%1: %2").arg(fileName, FFile.errorString()));
}

TFileBytes::~TFileBytes()
{
    if (FData) FFile.unmap(const_cast<unsigned char*>(FData));
}
