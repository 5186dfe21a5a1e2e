#pragma once

#include "audio/AudioInterface.h"
#include "audio/OutputDevice.h"

#include <QDialog>
#include <QString>

class IDialogs;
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
// interface registry, a device's its number, a channel's the choice. It
// takes its owner's font and grows beyond its drawn size where that font or
// the language needs more room. Messages and errors go to dialogs.
class TSelectDeviceForm : public QDialog {
    Q_OBJECT

public:
    // Fills the driver list from the registry and shows the first driver.
    explicit TSelectDeviceForm(IDialogs& dialogs, QWidget* owner = nullptr);

    // Binds the device (not owned; it must outlive the dialog) and shows its
    // values. An interface name that no driver has shows the first driver; a
    // device number that is no number or lies outside the list selects no
    // device; a channel beyond the device's choices selects the last one,
    // one below 0 selects none.
    void SetDevice(TOutputDevice& device);

    // Runs the dialog on device, centred on the screen; true when the
    // operator accepted and the device was written.
    static bool Execute(TOutputDevice& device, QWidget* owner, IDialogs& dialogs);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void FitToContents();
    void UpdateTabOrder();
    void FillDrivers();
    TAudioInterfaceClass SelectedInterface() const;

    void rgDriverClick();
    void cbDeviceChange();
    void btnOkClick();

    // Runs an operator's action; a failure is shown, never thrown into Qt.
    void Guarded(void (TSelectDeviceForm::*handler)());

    IDialogs& FDialogs;
    TOutputDevice* FDevice = nullptr;
    int FShownDevice = -1;  // the device whose channels are listed

    TRadioGroup* rgDriver = nullptr;
    QGroupBox* gbDevice = nullptr;
    QComboBox* cbDevice = nullptr;
    TRadioGroup* rgSpeakers = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edSampleRate = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
