// The start-up benchmark's measured program: starts like the configuration
// utility, with the same libraries linked, shows its main window on the
// configuration file named by its argument and ends.
#include "app/BrondaloIni.h"
#include "app/ConfigMain.h"
#include "app/Startup.h"
#include "audio/Dialogs.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Any message box would wait for an operator and spoil the run.
class TFailingDialogs : public IDialogs {
public:
    void ShowError(QWidget*, const QString& message) override { Fail(message); }
    void ShowMessage(QWidget*, const QString& message) override { Fail(message); }
    bool Confirm(QWidget*, const QString& message) override { Fail(message); }
    std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return std::nullopt; }
    std::optional<QColor> ChooseColor(QWidget*, const QColor&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QString> ChooseFile(QWidget*, const TFileChoice&) override { return std::nullopt; }
    bool ChooseDevice(QWidget*, TOutputDevice&) override { return false; }

private:
    [[noreturn]] static void Fail(const QString& message)
    {
        std::fprintf(stderr, "unexpected message box: %s\n", qPrintable(message));
        std::exit(1);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: config_window CONFIGURATION\n");
        return 2;
    }
    QApplication application(argc, argv);
    StartUnits({QStringLiteral("-c"), QString::fromLocal8Bit(argv[1])});
    int result = 1;
    {
        TFailingDialogs dialogs;
        TConfigForm form(*ConfigIni, dialogs);
        form.show();
        QCoreApplication::processEvents();
        result = form.isVisible() ? 0 : 1;
    }
    StopUnits();
    return result;
}
