#pragma once

#include "app/ConfigPage.h"

class QComboBox;
class QPushButton;
class QTreeWidget;
class THotkeyEdit;

// Key combinations bound to actions. The rows live in the configuration,
// kept in caption order; the list shows them.
class TPageHotkeys : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageHotkeys(TConfigForm& form);

    void LoadControls() override;

    // The action vocabulary offered for a new key.
    QComboBox& ActionBox() const { return *cbHotkeyAction; }

private:
    void btnAddHotKeyClick();
    void btnDeleteHotkeyClick();
    void ShowRows();

    QTreeWidget* lvHotkeys;
    THotkeyEdit* hkHotkey;
    QComboBox* cbHotkeyAction;
    QPushButton* btnAddHotKey;
    QPushButton* btnDeleteHotkey;
};
