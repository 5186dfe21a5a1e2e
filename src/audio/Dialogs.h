#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class QWidget;
class TOutputDevice;

// What a file-open dialog asks for.
struct TFileChoice {
    QString Title;     // empty: the dialog's own title
    QString Filter;    // Qt form, "Brondalo cart set (*.cart)"; empty: all files
    QString FileName;  // the file chosen at start
};

// The Qt form of a filter written as description and patterns separated by
// "|" ("Cart set (*.cart)|*.cart|All files|*"): "Cart set (*.cart);;All
// files (*)". The patterns shown are the ones the filter applies; several
// patterns of one entry, separated by ";", are separated by blanks.
QString QtFileFilter(const QString& filter);

// Every message box and standard dialog of the windows goes through this
// interface, so that tests answer them without a modal loop.
class IDialogs {
public:
    virtual ~IDialogs() = default;

    // An error message with an OK button.
    virtual void ShowError(QWidget* parent, const QString& message) = 0;
    // A plain message with an OK button.
    virtual void ShowMessage(QWidget* parent, const QString& message) = 0;
    // A question with the buttons OK and Cancel: true only for OK.
    virtual bool Confirm(QWidget* parent, const QString& message) = 0;
    // The chosen value, or none when the operator cancelled.
    virtual std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) = 0;
    virtual std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) = 0;
    virtual std::optional<QString> ChooseFolder(QWidget* parent, const QString& caption) = 0;
    // The full path of an existing file.
    virtual std::optional<QString> ChooseFile(QWidget* parent, const TFileChoice& choice) = 0;
    // The device chooser on device: true when the operator pressed OK, and
    // device holds the choice; on Cancel device is unchanged.
    virtual bool ChooseDevice(QWidget* parent, TOutputDevice& device) = 0;
};

// The font an OK in the font dialog gives: initial with only what the
// operator changed against what the dialog showed at start (shown) taken
// from chosen. The dialog shows a face this machine lacks as one it has, so
// OK on it unchanged keeps initial's face, size and style.
QFont ChangedFont(const QFont& initial, const QFont& shown, const QFont& chosen);

// Shows the message of the exception being handled in the error box.
void ShowCurrentError(IDialogs& dialogs, QWidget* window);

// The dialogs on the screen.
class TQtDialogs : public IDialogs {
public:
    void ShowError(QWidget* parent, const QString& message) override;
    void ShowMessage(QWidget* parent, const QString& message) override;
    bool Confirm(QWidget* parent, const QString& message) override;
    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) override;
    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
    std::optional<QString> ChooseFolder(QWidget* parent, const QString& caption) override;
    std::optional<QString> ChooseFile(QWidget* parent, const TFileChoice& choice) override;
    bool ChooseDevice(QWidget* parent, TOutputDevice& device) override;
};

// Runs one event handler of a window: an error it raises is shown in the
// error box and goes no further (no exception may leave a Qt slot), so the
// window stays open. Returns whether the handler ran to its end.
template <typename Handler>
bool RunHandler(IDialogs& dialogs, QWidget* window, Handler&& handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        ShowCurrentError(dialogs, window);
        return false;
    }
}
