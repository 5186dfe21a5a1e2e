#include "platform/core/ExeFolder.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// What the dynamic loader maps when the program starts: with
// LD_TRACE_LOADED_OBJECTS it lists the libraries and ends before main runs.
QString LibrariesAtStart(const QString& program)
{
    QProcess loader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    loader.setProcessEnvironment(environment);
    loader.start(program, {});
    if (!loader.waitForFinished() || loader.exitStatus() != QProcess::NormalExit || loader.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(loader.readAllStandardOutput());
}

} // namespace

// The utility lists and tests devices and plays nothing: it starts without
// the decoders and the libraries they bring, which the engine loads at its
// first stream.
TEST(ConfigUtilityStart, LoadsNoDecoder)
{
    const QString program = ExeFolder() + QStringLiteral("BrondaloConfig");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "not built: " << program.toStdString();
    const QString libraries = LibrariesAtStart(program);
    // The utility's own libraries are there, so the listing is its own.
    ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Widgets"))) << libraries.toStdString();
    ASSERT_TRUE(libraries.contains(QStringLiteral("libasound"))) << libraries.toStdString();
    for (const char* decoder : {"libbrondalo_decoding", "libavformat", "libavcodec", "libavutil", "libswresample"})
        EXPECT_FALSE(libraries.contains(QLatin1String(decoder))) << decoder << " is loaded at start";
}
