/*
 * The remote page's settings group, which holds the port, is enabled only while the switch is
 * checked.
 */
#pragma once

#include "app/ConfigPage.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;

// The remote-control interface: its switch and HTTP port.
class TPageRemote : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageRemote(TConfigForm& form);

    void LoadControls() override;
    void UpdateEnabledStates() override;
    void StoreControls() override;

private:
    // Runs on each toggle and from UpdateEnabledStates.
    void cbRemoteEnabledClick();

    QCheckBox* cbRemoteEnabled;
    QGroupBox* gbRemoteOptions;
    QLineEdit* edRemotePort;
};
