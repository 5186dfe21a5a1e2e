#pragma once

#include "app/ConfigPage.h"

class QListWidget;
class QPushButton;

// The folders offered when adding items. The list follows the
// configuration's folders as they change.
class TPageHotDirs : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageHotDirs(TConfigForm& form);

    void LoadControls() override;

private:
    void btnHotDirsAddClick();
    void btnHotDirsDeleteClick();
    void ShowFolders();

    QListWidget* lbHotDirs;
    QPushButton* btnHotDirsAdd;
    QPushButton* btnHotDirsDelete;
};
