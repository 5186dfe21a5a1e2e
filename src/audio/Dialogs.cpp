/*
 * Puts the dialogs interface on screen with Qt's message boxes and standard dialogs, and holds the
 * helpers for filter text and font choices. Error, message and question boxes all go through one
 * modal box titled with the application name. Each chooser returns nothing when the operator
 * cancels. The font chooser records what the dialog shows before it runs, so that ChangedFont
 * takes over only the fields the operator altered.
 */
#include "audio/Dialogs.h"

#include "audio/SelectDevice.h"
#include "platform/core/Errors.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>


namespace {

int RunMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& message,
                  QMessageBox::StandardButtons buttons)
{
    // The application name is the title the task bar shows.
    QMessageBox box(icon, QApplication::applicationName(), message, buttons, parent);
    return box.exec();
}

} // namespace

QString QtFileFilter(const QString& filter)
{
    // Qt reads the patterns from the last parentheses of a description, so
    // a description that shows its own gets them replaced by the real ones.
    static const QRegularExpression shownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Parts are read in pairs of description and patterns. A final description without patterns is
    // dropped, so "A|*.a|B" gives only "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(shownPatterns);
        // "*.wav;;*.mp3" becomes "*.wav *.mp3", because empty pieces are skipped.
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
        entries << description + QStringLiteral(" (") + patterns + u')';
    }
    // ";;" is the separator Qt's file dialog expects between entries.
    return entries.join(QStringLiteral(";;"));
}

QFont ChangedFont(const QFont& initial, const QFont& shown, const QFont& chosen)
{
    QFont result = initial;
    // The family is compared, but the whole family list is copied, so fallback faces come along
    // with the choice.
    if (chosen.family() != shown.family()) result.setFamilies(chosen.families());
    if (chosen.pointSize() != shown.pointSize()) result.setPointSize(chosen.pointSize());
    if (chosen.weight() != shown.weight()) result.setWeight(chosen.weight());
    if (chosen.style() != shown.style()) result.setStyle(chosen.style());
    if (chosen.underline() != shown.underline()) result.setUnderline(chosen.underline());
    if (chosen.strikeOut() != shown.strikeOut()) result.setStrikeOut(chosen.strikeOut());
    return result;
}

void ShowCurrentError(IDialogs& dialogs, QWidget* window)
{
    dialogs.ShowError(window, CurrentErrorMessage());
}

void TQtDialogs::ShowError(QWidget* parent, const QString& message)
{
    RunMessageBox(parent, QMessageBox::Critical, message, QMessageBox::Ok);
}

void TQtDialogs::ShowMessage(QWidget* parent, const QString& message)
{
    RunMessageBox(parent, QMessageBox::NoIcon, message, QMessageBox::Ok);
}

bool TQtDialogs::Confirm(QWidget* parent, const QString& message)
{
    return RunMessageBox(parent, QMessageBox::Question, message, QMessageBox::Ok | QMessageBox::Cancel)
        == QMessageBox::Ok;
}

std::optional<QFont> TQtDialogs::ChooseFont(QWidget* parent, const QFont& initial)
{
    QFontDialog dialog(initial, parent);
    // This is read before exec because the dialog may show a substitute for a missing face.
    // Comparing against initial would count that substitution as a change.
    const QFont shown = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ChangedFont(initial, shown, dialog.selectedFont());
}

std::optional<QColor> TQtDialogs::ChooseColor(QWidget* parent, const QColor& initial)
{
    // Qt returns an invalid colour on Cancel, which is the only way a cancel can be told apart
    // from a choice.
    const QColor color = QColorDialog::getColor(initial, parent);
    if (!color.isValid()) return std::nullopt;
    return color;
}

std::optional<QString> TQtDialogs::ChooseFolder(QWidget* parent, const QString& caption)
{
    // The dialog starts in the home folder and returns an empty path on Cancel.
    const QString folder = QFileDialog::getExistingDirectory(parent, caption, QDir::homePath());
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

std::optional<QString> TQtDialogs::ChooseFile(QWidget* parent, const TFileChoice& choice)
{
    QFileDialog dialog(parent, choice.Title, QString(), choice.Filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!choice.FileName.isEmpty()) dialog.selectFile(choice.FileName);
    // An accepted dialog is still checked for an empty selection before the first entry is read.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

bool TQtDialogs::ChooseDevice(QWidget* parent, TOutputDevice& device)
{
    // The form gets this object as its dialogs, so its messages go through the same boxes.
    return TSelectDeviceForm::Execute(device, parent, *this);
}
