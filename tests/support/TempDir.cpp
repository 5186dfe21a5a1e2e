/*
 * Whole-file reads and writes for tests; failing writes fail the running test.
 */
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT_ returns from this function only, so the caller carries on after a failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}
