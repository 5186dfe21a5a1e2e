#pragma once

#include "app/ConfigPage.h"

class QGridLayout;
class QPushButton;
class TElidedLabel;

// The cartwall's settings: its output device and its PFL device.
class TPageCartwall : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageCartwall(TConfigForm& form);

    void LoadControls() override;

private:
    // Adds one row of a label, the device's name and its "Select" button.
    void AddDeviceRow(QGridLayout* rows, int row, const char* caption, TElidedLabel*& label, const char* labelName,
                      QPushButton*& button, const char* buttonName, TConfigDevice TConfigData::*device);

    TElidedLabel* lblCartwallDevice = nullptr;
    QPushButton* btnSelectCartwallDevice = nullptr;
    TElidedLabel* lblCartwallPFLDevice = nullptr;
    QPushButton* btnSelectCartWallPFLDevice = nullptr;
};
