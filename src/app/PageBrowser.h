#pragma once

#include "app/ConfigPage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// The fixed elements above or below the browser: clocks and station logo.
class TPageBrowser : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageBrowser(TConfigForm& form);

    void LoadControls() override;
    void StoreControls() override;

private:
    void btnBrowserSelectLogoClick();

    QCheckBox* cbBrowserClock;
    QCheckBox* cbBrowserLEDClock;
    QCheckBox* cbBrowserLogo;
    QLineEdit* edBrowserLogoFilename;
    QPushButton* btnBrowserSelectLogo;
};
