#pragma once

#include "audio/Dialogs.h"
#include "audio/OutputDevice.h"

#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

// Records every message box and dialog a window asks for and answers them
// from queues the test fills; an empty queue answers as Cancel would.
class TFakeDialogs : public IDialogs {
public:
    enum class TKind { Error, Message, Confirm, Font, Color, Folder, File, Device };
    struct TCall {
        TKind Kind;
        QString Text;  // the message, the folder caption or the file title
    };

    std::vector<TCall> Calls;
    std::deque<bool> ConfirmAnswers;
    std::deque<QFont> FontAnswers;
    // With no font answer queued, the font dialog returns the font it was
    // given, as the real one does on OK unchanged.
    bool FontOkUnchanged = false;
    std::deque<QColor> ColorAnswers;
    std::deque<QString> FolderAnswers;
    std::deque<QString> FileAnswers;
    std::vector<TFileChoice> FileChoices;
    // Each device chooser call takes the next answer: a device for OK, none
    // for Cancel. The text of a device call is the device's text at the call.
    std::deque<std::optional<TOutputDevice>> DeviceAnswers;

    // The texts of the calls of one kind, in order.
    QStringList Texts(TKind kind) const;
    QStringList Errors() const { return Texts(TKind::Error); }

    void ShowError(QWidget* parent, const QString& message) override;
    void ShowMessage(QWidget* parent, const QString& message) override;
    bool Confirm(QWidget* parent, const QString& message) override;
    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) override;
    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
    std::optional<QString> ChooseFolder(QWidget* parent, const QString& caption) override;
    std::optional<QString> ChooseFile(QWidget* parent, const TFileChoice& choice) override;
    bool ChooseDevice(QWidget* parent, TOutputDevice& device) override;
};
