// The start-up benchmark's baseline: a bare Qt dialog of the utility's size,
// in a program that loads Qt Widgets and nothing else, shown and ended.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Brondalo Configuration"));
    dialog.setFixedSize(596, 366);
    dialog.show();
    QCoreApplication::processEvents();
    return dialog.isVisible() ? 0 : 1;
}
