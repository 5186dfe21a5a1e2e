#include "app/PageCartwall.h"

#include "app/ConfigData.h"
#include "app/ElidedLabel.h"
#include "app/PageLayout.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TPageCartwall::TPageCartwall(TConfigForm& form) : TConfigPage(form, QStringLiteral("TabSheet7"))
{
    auto* devices = new QGridLayout;
    devices->setContentsMargins(GroupMargin, 0, 0, 0);
    devices->setHorizontalSpacing(PageSpacing + RowSpacing);
    devices->setVerticalSpacing(RowSpacing);
    devices->setColumnStretch(1, 1);
    AddDeviceRow(devices, 0, "Output device:", lblCartwallDevice, "lblCartwallDevice", btnSelectCartwallDevice,
                 "btnSelectCartwallDevice", &TConfigData::FCartwallDevice);
    AddDeviceRow(devices, 1, "PFL device:", lblCartwallPFLDevice, "lblCartwallPFLDevice", btnSelectCartWallPFLDevice,
                 "btnSelectCartWallPFLDevice", &TConfigData::FCartwallPFLDevice);

    auto* layout = NewPageLayout(this);
    layout->addLayout(devices);
    layout->addStretch();
}

void TPageCartwall::AddDeviceRow(QGridLayout* rows, int row, const char* caption, TElidedLabel*& label, const char* labelName,
                                 QPushButton*& button, const char* buttonName, TConfigDevice TConfigData::*device)
{
    label = new TElidedLabel(QLatin1String(labelName), this);
    button = new QPushButton(QStringLiteral("Select"), this);
    button->setObjectName(QLatin1String(buttonName));
    ConnectDeviceButton(button, label, [this, device]() -> TConfigDevice& { return Config().*device; });
    rows->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
    rows->addWidget(label, row, 1);
    rows->addWidget(button, row, 2);
}

void TPageCartwall::LoadControls()
{
    lblCartwallDevice->SetText(DeviceLabelText(Config().FCartwallDevice));
    lblCartwallPFLDevice->SetText(DeviceLabelText(Config().FCartwallPFLDevice));
}
