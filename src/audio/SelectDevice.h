#pragma once

#include "audio/AudioInterface.h"
#include "audio/OutputDevice.h"

#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;

// The modal dialog in which the operator chooses an output device: the
// audio interface ("Driver"), its device, the speaker-channel choice and the
// sample rate. It edits one TOutputDevice in place, and only on OK. List
// positions are the values: a driver's position is its index in the
// interface registry, a device's its number, a channel's the choice.
class TSelectDeviceForm : public QDialog {
    Q_OBJECT

public:
    // Fills the driver list from the registry and shows the first driver.
    explicit TSelectDeviceForm(QWidget* owner = nullptr);

    // Binds the device (not owned; it must outlive the dialog) and shows its
    // values. An interface name that no driver has shows the first driver; a
    // device number that is no number or lies outside the list selects no
    // device; a channel beyond the device's choices selects the last one,
    // one below 0 selects none.
    void SetDevice(TOutputDevice& device);

    // Runs the dialog on device, centred on the screen; true when the
    // operator accepted and the device was written.
    static bool Execute(TOutputDevice& device, QWidget* owner);

    // How the dialog tells the operator why it stays open; a message box
    // unless replaced.
    using TMessageHandler = std::function<void(const QString& message)>;
    void SetMessageHandler(TMessageHandler handler) { FShowMessage = std::move(handler); }

private:
    void CreateControls();
    void FillDrivers();
    TAudioInterfaceClass SelectedInterface() const;

    void rgDriverClick();
    void cbDeviceChange();
    void btnOkClick();

    // Runs an operator's action; a failure is shown, never thrown into Qt.
    void Guarded(void (TSelectDeviceForm::*handler)());

    TOutputDevice* FDevice = nullptr;
    int FShownDevice = -1;  // the device whose channels are listed
    TMessageHandler FShowMessage;

    TRadioGroup* rgDriver = nullptr;
    QGroupBox* gbDevice = nullptr;
    QComboBox* cbDevice = nullptr;
    TRadioGroup* rgSpeakers = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edSampleRate = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
