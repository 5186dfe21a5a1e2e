/*
 * Builds the remote-control page: an enable box above a settings group that holds the port field.
 * LoadControls fills both from the configuration with the box's signals blocked, so the group's
 * enabled state is set by UpdateEnabledStates and by the operator's toggles, not by the load.
 * StoreControls writes both back, keeping the port as the typed text.
 */
#include "app/PageRemote.h"

#include "app/ConfigData.h"
#include "app/PageLayout.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

constexpr int PortFieldWidth = 60;

} // namespace

TPageRemote::TPageRemote(TConfigForm& form) : TConfigPage(form, QStringLiteral("tsRemote"))
{
    cbRemoteEnabled = new QCheckBox(QStringLiteral("Enable SOAP/RemObjects interface"), this);
    cbRemoteEnabled->setObjectName(QStringLiteral("cbRemoteEnabled"));
    gbRemoteOptions = new QGroupBox(QStringLiteral("Settings"), this);
    gbRemoteOptions->setObjectName(QStringLiteral("gbRemoteOptions"));
    edRemotePort = new QLineEdit(gbRemoteOptions);
    edRemotePort->setObjectName(QStringLiteral("edRemotePort"));
    edRemotePort->setFixedWidth(PortFieldWidth);
    auto* portLabel = new QLabel(QStringLiteral("HTTP port:"), gbRemoteOptions);
    portLabel->setBuddy(edRemotePort);

    auto* portRow = NewRow();
    portRow->addWidget(portLabel);
    portRow->addWidget(edRemotePort);
    portRow->addStretch();
    NewGroupLayout(gbRemoteOptions)->addLayout(portRow);
    auto* layout = NewPageLayout(this);
    layout->addWidget(cbRemoteEnabled);
    layout->addWidget(gbRemoteOptions);
    layout->addStretch();

    connect(cbRemoteEnabled, &QCheckBox::toggled, this, [this] { Handle([this] { cbRemoteEnabledClick(); }); });
}

void TPageRemote::LoadControls()
{
    // Blocked so that loading does not reach cbRemoteEnabledClick; the group follows when
    // UpdateEnabledStates runs.
    const QSignalBlocker blocker(cbRemoteEnabled);
    cbRemoteEnabled->setChecked(Config().Remote.Enabled);
    edRemotePort->setText(Config().Remote.Port);
}

void TPageRemote::UpdateEnabledStates()
{
    cbRemoteEnabledClick();
}

void TPageRemote::StoreControls()
{
    Config().Remote.Enabled = cbRemoteEnabled->isChecked();
    Config().Remote.Port = edRemotePort->text();
}

void TPageRemote::cbRemoteEnabledClick()
{
    // Disabling the group also disables the port field and its label inside it.
    gbRemoteOptions->setEnabled(cbRemoteEnabled->isChecked());
}
