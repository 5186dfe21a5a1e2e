#include "audio/SelectDevice.h"

#include "platform/Errors.h"
#include "platform/Gettext.h"
#include "platform/RadioGroup.h"
#include "platform/TextUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>

namespace {

void ShowInMessageBox(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), message, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

TSelectDeviceForm::TSelectDeviceForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FShowMessage([this](const QString& message) { ShowInMessageBox(this, message); })
{
    CreateControls();
    // Only the form's own texts go through the catalogue: the list items
    // come from the interfaces, which translate their own texts, and a
    // device's name must reach the device as the interface reports it.
    TranslateComponent(this);
    Label1->adjustSize();
    FillDrivers();
}

void TSelectDeviceForm::CreateControls()
{
    setModal(true);
    setWindowTitle(QStringLiteral("Select device"));
    setFixedSize(365, 249);

    rgDriver = new TRadioGroup(this);
    rgDriver->setObjectName(QStringLiteral("rgDriver"));
    rgDriver->setTitle(QStringLiteral("Driver"));
    rgDriver->setGeometry(0, 0, 365, 49);
    connect(rgDriver, &TRadioGroup::ItemClicked, this, [this] { Guarded(&TSelectDeviceForm::rgDriverClick); });

    gbDevice = new QGroupBox(QStringLiteral("Device"), this);
    gbDevice->setObjectName(QStringLiteral("gbDevice"));
    gbDevice->setGeometry(0, 49, 365, 48);

    cbDevice = new QComboBox(gbDevice);
    cbDevice->setObjectName(QStringLiteral("cbDevice"));
    cbDevice->setEditable(false);
    cbDevice->setGeometry(8, 16, 345, 24);
    // The operator's pick only; picking the device already shown keeps the
    // channel chosen for it.
    connect(cbDevice, &QComboBox::activated, this, [this](int index) {
        if (index != FShownDevice) Guarded(&TSelectDeviceForm::cbDeviceChange);
    });

    rgSpeakers = new TRadioGroup(this);
    rgSpeakers->setObjectName(QStringLiteral("rgSpeakers"));
    rgSpeakers->setTitle(QStringLiteral("Channels"));
    rgSpeakers->SetColumns(2);
    rgSpeakers->setGeometry(0, 97, 365, 64);

    Label1 = new QLabel(QStringLiteral("Sample rate:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 176);

    edSampleRate = new QLineEdit(this);
    edSampleRate->setObjectName(QStringLiteral("edSampleRate"));
    edSampleRate->setGeometry(80, 172, 121, 24);
    Label1->setBuddy(edSampleRate);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(208, 216, 75, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, [this] { Guarded(&TSelectDeviceForm::btnOkClick); });

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(288, 216, 75, 25);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSelectDeviceForm::FillDrivers()
{
    rgDriver->Clear();
    const TAudioInterfaceList& registry = AudioInterfaceClasses();
    for (int i = 0; i < registry.Count(); ++i) rgDriver->AddItem(registry.Get(i)->GetDescription());
    rgDriver->SetItemIndex(0);
    rgDriverClick();
}

TAudioInterfaceClass TSelectDeviceForm::SelectedInterface() const
{
    return AudioInterfaceClasses().Get(rgDriver->ItemIndex());
}

void TSelectDeviceForm::rgDriverClick()
{
    {
        const QSignalBlocker blocker(cbDevice);
        cbDevice->clear();
    }
    if (rgDriver->ItemIndex() < 0) return;

    const TAudioInterfaceClass audio = SelectedInterface();
    {
        const QSignalBlocker blocker(cbDevice);
        const int count = audio->GetDeviceCount();
        for (int device = 0; device < count; ++device) cbDevice->addItem(audio->GetDeviceName(device));
        // Filling selects the first item; the default device may lie
        // outside the list, which leaves none selected.
        cbDevice->setCurrentIndex(-1);
        cbDevice->setCurrentIndex(audio->GetDefaultDevice());
    }
    cbDeviceChange();
}

void TSelectDeviceForm::cbDeviceChange()
{
    rgSpeakers->Clear();
    FShownDevice = cbDevice->currentIndex();
    if (FShownDevice < 0) return;

    const TAudioInterfaceClass audio = SelectedInterface();
    const int count = audio->GetChannelCount(FShownDevice);
    for (int channel = 0; channel < count; ++channel)
        rgSpeakers->AddItem(audio->GetChannelName(FShownDevice, channel));
    rgSpeakers->SetItemIndex(0);
}

void TSelectDeviceForm::SetDevice(TOutputDevice& device)
{
    FDevice = &device;

    // The last interface of that name wins, as it does everywhere the
    // registry is searched by name.
    rgDriver->SetItemIndex(0);
    const TAudioInterfaceList& registry = AudioInterfaceClasses();
    for (int i = 0; i < registry.Count(); ++i)
        if (registry.Get(i)->GetName() == device.InterfaceName) rgDriver->SetItemIndex(i);
    rgDriverClick();

    // A stored number that is no number selects no device, so the operator
    // can pick one instead of being locked out of a damaged entry.
    int32_t number = -1;
    if (!TryStrToInt(device.DeviceID, number)) number = -1;
    {
        const QSignalBlocker blocker(cbDevice);
        cbDevice->setCurrentIndex(number >= 0 && number < cbDevice->count() ? number : -1);
    }
    cbDeviceChange();

    if (device.Channel >= 0) rgSpeakers->SetItemIndex(std::min(device.Channel, rgSpeakers->Count() - 1));
    else rgSpeakers->SetItemIndex(-1);

    edSampleRate->setText(IntToStr(device.SampleRate));
}

void TSelectDeviceForm::btnOkClick()
{
    if (!FDevice) {
        FShowMessage(QStringLiteral("fatal: Device not set"));
        return;
    }
    if (cbDevice->currentIndex() < 0) {
        FShowMessage(_("Please select a device!"));
        return;
    }

    // Everything is checked before anything is written, so a refused OK
    // followed by Cancel leaves the device as it was.
    int32_t sampleRate = 0;
    try {
        sampleRate = StrToInt(edSampleRate->text());
    } catch (const EBrondalo& error) {
        edSampleRate->setFocus();
        FShowMessage(error.Message());
        return;
    }
    // A negative rate would be stored in a text the program cannot read back.
    if (sampleRate < 0) {
        edSampleRate->setFocus();
        FShowMessage(_("The sample rate must not be negative."));
        return;
    }

    FDevice->InterfaceName = SelectedInterface()->GetName();
    FDevice->DeviceID = IntToStr(cbDevice->currentIndex());
    FDevice->DeviceName = cbDevice->currentText();
    FDevice->Channel = std::max(rgSpeakers->ItemIndex(), 0);
    FDevice->SampleRate = sampleRate;
    accept();
}

void TSelectDeviceForm::Guarded(void (TSelectDeviceForm::*handler)())
{
    try {
        (this->*handler)();
    } catch (const EBrondalo& error) {
        FShowMessage(error.Message());
    }
}

bool TSelectDeviceForm::Execute(TOutputDevice& device, QWidget* owner)
{
    TSelectDeviceForm form(owner);
    form.SetDevice(device);
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = form.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form.move(frame.topLeft());
    }
    return form.exec() == QDialog::Accepted;
}
