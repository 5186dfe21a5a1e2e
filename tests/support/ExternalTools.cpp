#include "support/ExternalTools.h"

#include <QProcess>
#include <gtest/gtest.h>

void RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForStarted()) << program.toStdString() << " is missing: run scripts/setup";
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(-1)) << program.toStdString();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
}
