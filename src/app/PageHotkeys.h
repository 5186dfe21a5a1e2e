#pragma once

#include "app/ConfigPage.h"

class QComboBox;

// Key combinations bound to actions.
class TPageHotkeys : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageHotkeys(TConfigForm& form);

    // The action vocabulary offered for a new key.
    QComboBox& ActionBox() const { return *cbHotkeyAction; }

private:
    QComboBox* cbHotkeyAction;
};
