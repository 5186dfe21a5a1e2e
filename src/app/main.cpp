#include "app/BrondaloIni.h"
#include "app/ConfigMain.h"
#include "app/Startup.h"
#include "audio/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/keyboard/OperatorKeyboard.h"

#include <QApplication>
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
        SetKeyNames(OperatorKeyNames());

        TQtDialogs dialogs;
        TConfigForm mainWindow(*ConfigIni, dialogs);
        // Closing the main window, by whatever way, ends the program.
        QObject::connect(&mainWindow, &QDialog::finished, &application, &QCoreApplication::quit);
        mainWindow.show();
        result = application.exec();
    }
    StopUnits();
    return result;
}
