#include "app/Startup.h"
#include "platform/Errors.h"
#include "platform/Gettext.h"

#include <QApplication>
#include <QDialog>
#include <cstdio>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    try {
        StartUnits(arguments);
    } catch (const EBrondalo& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    int result = 0;
    {
        QApplication application(argc, argv);
        // The application name, not the display name: Qt would append a
        // display name to every window title.
        QApplication::setApplicationName(ApplicationTitle);

        QDialog mainWindow;
        mainWindow.setWindowTitle(_("Brondalo Configuration"));
        mainWindow.setFixedSize(596, 366);
        mainWindow.show();
        result = application.exec();
    }
    StopUnits();
    return result;
}
