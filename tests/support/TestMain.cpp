#include "app/Startup.h"
#include "support/TempDir.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // Before anything touches ALSA or SDL: every test process gets a home of
    // its own, so nothing of the developer's configuration leaks in.
    static TTempDir home;
    setenv("HOME", home.Path().toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", home.Path().toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QApplication application(argc, argv);
    StartUnits({});
    const int result = RUN_ALL_TESTS();
    StopUnits();
    return result;
}
