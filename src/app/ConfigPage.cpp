#include "app/ConfigPage.h"

#include "app/ConfigMain.h"
#include "app/ElidedLabel.h"

#include <QPushButton>

TConfigPage::TConfigPage(TConfigForm& form, const QString& objectName) : FForm(form)
{
    setObjectName(objectName);
}

TConfigData& TConfigPage::Config() const
{
    return FForm.Config();
}

IDialogs& TConfigPage::Dialogs() const
{
    return FForm.Dialogs();
}

void TConfigPage::ConnectDeviceButton(QPushButton* button, TElidedLabel* label,
                                      std::function<TConfigDevice&()> device)
{
    connect(button, &QPushButton::clicked, this, [this, label, device = std::move(device)] {
        Handle([&] {
            TConfigDevice& target = device();
            TOutputDevice choice = target.Device;
            if (!Dialogs().ChooseDevice(window(), choice)) return;
            target.Choose(choice);
            label->SetText(DeviceLabelText(target));
        });
    });
}

QString TConfigPage::DeviceLabelText(const TConfigDevice& device)
{
    return device.Device.DeviceName;
}
