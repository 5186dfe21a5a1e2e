/*
 * Runs external programs through QProcess. Failures become an EBrondalo naming the tool, or,
 * inside a test, a fatal test failure.
 */
#include "support/ExternalTools.h"

#include "platform/core/Errors.h"

#include <QProcess>
#include <gtest/gtest.h>

QByteArray RunToolOrRaise(const QString& program, const QStringList& arguments, TToolExit exit)
{
    QProcess process;
    process.start(program, arguments);
    // The start fails when the program cannot be found or run.
    if (!process.waitForStarted()) throw EBrondalo(program + QStringLiteral(" is missing: run scripts/setup"));
    // Closing standard input gives the tool end of file, so a tool that reads input cannot wait
    // forever.
    process.closeWriteChannel();
    // -1 waits with no time limit. A crashed tool counts as not finished.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        throw EBrondalo(program + QStringLiteral(" did not finish"));
    if (exit == TToolExit::MustSucceed && process.exitCode() != 0)
        throw EBrondalo(program + QStringLiteral(" ") + arguments.join(u' ') + QStringLiteral(": ")
                        + QString::fromLocal8Bit(process.readAllStandardError()));
    return process.readAllStandardOutput();
}

void RunTool(const QString& program, const QStringList& arguments)
{
    try {
        RunToolOrRaise(program, arguments);
    } catch (const EBrondalo& error) {
        // FAIL() returns only from this function, so the caller's test keeps running.
        FAIL() << error.what();
    }
}
