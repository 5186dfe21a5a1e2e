/*
 * Gives every page its window's configuration and dialogs and wires the device buttons. A click
 * looks the device up anew, runs the chooser on a copy of its setting, and only on OK stores the
 * choice and redraws the label, so a cancelled chooser leaves the stored device as it was.
 */
#include "app/ConfigPage.h"

#include "app/ConfigMain.h"
#include "app/ElidedLabel.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"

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
            // Fetched inside the click rather than when connecting, so the player page's button
            // acts on the player whose node is shown at that moment.
            TConfigDevice& target = device();
            TOutputDevice choice = target.Device;
            if (!Dialogs().ChooseDevice(window(), choice)) return;
            target.Choose(choice);
            ShowDevice(label, target);
        });
    });
}

void TConfigPage::ShowDevice(TElidedLabel* label, const TConfigDevice& device)
{
    label->setEnabled(!device.UnreadText);
    if (!device.UnreadText) {
        label->SetText(device.Device.DeviceName);
        return;
    }
    label->SetText(*device.UnreadText);
    // SetText has just set the tool tip to the unread text, so this explanation must come after it
    // to replace it.
    label->setToolTip(Format(_("This device text could not be read: %s\nIt is saved as it stands until you "
                               "choose a device."),
                             {*device.UnreadText}));
}
