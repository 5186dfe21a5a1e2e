#include "audio/SelectDevice.h"

#include "audio/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"
#include "platform/widgets/RadioGroup.h"
#include "platform/widgets/WindowPlacement.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The size the dialog was drawn at; it grows only where its texts need more.
constexpr int DrawnWidth = 365;
constexpr int DrawnHeight = 249;
constexpr int Margin = 8;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int SampleRateWidth = 121;
// The most channel choices a device offers in practice: three rows of two.
constexpr int SpeakerRows = 3;
// A device list as wide as its longest name would stretch the window.
constexpr int DeviceNameLength = 30;

} // namespace

TSelectDeviceForm::TSelectDeviceForm(IDialogs& dialogs, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FDialogs(dialogs)
{
    // A dialog does not inherit its owner's font by itself.
    if (owner) setFont(owner->font());
    CreateControls();
    // Only the form's own texts go through the catalogue: the list items
    // come from the interfaces, which translate their own texts, and a
    // device's name must reach the device as the interface reports it.
    TranslateComponent(this);
    FillDrivers();
    FitToContents();
}

void TSelectDeviceForm::CreateControls()
{
    setModal(true);
    setWindowTitle(QStringLiteral("Select device"));

    rgDriver = new TRadioGroup(this);
    rgDriver->setObjectName(QStringLiteral("rgDriver"));
    rgDriver->setTitle(QStringLiteral("Driver"));
    connect(rgDriver, &TRadioGroup::ItemClicked, this, [this] { Guarded(&TSelectDeviceForm::rgDriverClick); });

    gbDevice = new QGroupBox(QStringLiteral("Device"), this);
    gbDevice->setObjectName(QStringLiteral("gbDevice"));

    cbDevice = new QComboBox(gbDevice);
    cbDevice->setObjectName(QStringLiteral("cbDevice"));
    cbDevice->setEditable(false);
    cbDevice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbDevice->setMinimumContentsLength(DeviceNameLength);
    auto* deviceLayout = new QVBoxLayout(gbDevice);
    deviceLayout->addWidget(cbDevice);
    // The operator's pick only; picking the device already shown keeps the
    // channel chosen for it.
    connect(cbDevice, &QComboBox::activated, this, [this](int index) {
        if (index != FShownDevice) Guarded(&TSelectDeviceForm::cbDeviceChange);
    });

    rgSpeakers = new TRadioGroup(this);
    rgSpeakers->setObjectName(QStringLiteral("rgSpeakers"));
    rgSpeakers->setTitle(QStringLiteral("Channels"));
    rgSpeakers->SetColumns(2);
    rgSpeakers->SetReservedRows(SpeakerRows);

    Label1 = new QLabel(QStringLiteral("Sample rate:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    edSampleRate = new QLineEdit(this);
    edSampleRate->setObjectName(QStringLiteral("edSampleRate"));
    edSampleRate->setFixedWidth(SampleRateWidth);
    Label1->setBuddy(edSampleRate);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setMinimumSize(ButtonWidth, ButtonHeight);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, [this] { Guarded(&TSelectDeviceForm::btnOkClick); });

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumSize(ButtonWidth, ButtonHeight);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(Label1);
    rateRow->addWidget(edSampleRate);
    rateRow->addStretch();

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(btnOk);
    buttonRow->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->addWidget(rgDriver);
    layout->addWidget(gbDevice);
    layout->addWidget(rgSpeakers);
    layout->addLayout(rateRow);
    layout->addStretch();
    layout->addLayout(buttonRow);
}

// Fixed in size like the window it was drawn as, but never smaller than its
// texts in the language and font it shows.
void TSelectDeviceForm::FitToContents()
{
    layout()->activate();
    setFixedSize(layout()->totalSizeHint().expandedTo(QSize(DrawnWidth, DrawnHeight)));
}

// Radio buttons are made as the lists fill, after the other controls, so the
// order of the focus chain is set each time.
void TSelectDeviceForm::UpdateTabOrder()
{
    QList<QWidget*> order;
    for (int i = 0; i < rgDriver->Count(); ++i) order << rgDriver->Button(i);
    order << cbDevice;
    for (int i = 0; i < rgSpeakers->Count(); ++i) order << rgSpeakers->Button(i);
    order << edSampleRate << btnOk << btnCancel;
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void TSelectDeviceForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The focus starts on the chosen driver and shows as it does after Tab.
    QWidget* first = rgDriver->Button(std::max(rgDriver->ItemIndex(), 0));
    if (!first) first = cbDevice;
    setAttribute(Qt::WA_KeyboardFocusChange);
    first->setFocus(Qt::TabFocusReason);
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
    if (FShownDevice >= 0) {
        const TAudioInterfaceClass audio = SelectedInterface();
        const int count = audio->GetChannelCount(FShownDevice);
        for (int channel = 0; channel < count; ++channel)
            rgSpeakers->AddItem(audio->GetChannelName(FShownDevice, channel));
        rgSpeakers->SetItemIndex(0);
    }
    UpdateTabOrder();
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
        FDialogs.ShowMessage(this, QStringLiteral("fatal: Device not set"));
        return;
    }
    if (cbDevice->currentIndex() < 0) {
        FDialogs.ShowMessage(this, _("Please select a device!"));
        return;
    }

    // Everything is checked before anything is written, so a refused OK
    // followed by Cancel leaves the device as it was.
    int32_t sampleRate = 0;
    try {
        sampleRate = StrToInt(edSampleRate->text());
    } catch (...) {
        edSampleRate->setFocus();
        throw;
    }
    // A negative rate would be stored in a text the program cannot read back.
    if (sampleRate < 0) {
        edSampleRate->setFocus();
        throw EBrondalo(_("The sample rate must not be negative."));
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
    RunHandler(FDialogs, this, [this, handler] { (this->*handler)(); });
}

bool TSelectDeviceForm::Execute(TOutputDevice& device, QWidget* owner, IDialogs& dialogs)
{
    TSelectDeviceForm form(dialogs, owner);
    form.SetDevice(device);
    CenterOnScreen(form, owner);
    return form.exec() == QDialog::Accepted;
}
