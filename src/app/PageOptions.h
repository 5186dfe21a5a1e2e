#pragma once

#include "app/ConfigPage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TElidedLabel;
class TUpDownEdit;

// Miscellaneous settings: display, PFL, buffer and fade time, language.
// Plain fields: the load fills them and the save reads them.
class TPageOptions : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageOptions(TConfigForm& form);

    void LoadControls() override;
    void StoreControls() override;

private:
    QCheckBox* cbAutoLayout;
    QCheckBox* cbOldBrowserStyle;
    TUpDownEdit* udMonitor;
    QCheckBox* cbAutoPFLOff;
    TElidedLabel* lblExtraPFLDevice;
    QPushButton* btnExtraPFLDevice;
    TUpDownEdit* udPlaybackBuffer;
    TUpDownEdit* udFadeOutDuration;
    QLineEdit* edLocale;
};
