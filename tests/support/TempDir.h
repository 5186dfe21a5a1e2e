#pragma once

#include <QByteArray>
#include <QString>
#include <QDir>
#include <QTemporaryDir>

// A folder for one test's files, removed with everything in it afterwards.
class TTempDir {
public:
    TTempDir() : FDir(QDir::tempPath() + QStringLiteral("/brondalo-test-XXXXXX")) {}

    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
};

// The whole content of a file, or an empty array when it cannot be read.
QByteArray ReadFileBytes(const QString& path);
// Writes bytes to a file, creating or replacing it; fails the test on error.
void WriteFileBytes(const QString& path, const QByteArray& bytes);
