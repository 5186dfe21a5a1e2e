#pragma once

#include "app/ConfigFile.h"
#include "app/ConfigPage.h"

#include <vector>

class QComboBox;

// The joysticks attached at start, with a press and a release action per
// button.
class TPageJoystick : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageJoystick(TConfigForm& form);

    // A step of the window's creation, after the language is set and before
    // the other settings are read: lists the attached joysticks and reads
    // their assignments.
    void BuildJoystickTree();
    // The attached joysticks in tree order, as the save writes them.
    std::vector<TConfigJoystick> Joysticks() const;

    // The action vocabulary after "(none)", for a button's release and press.
    QComboBox& ButtonUpBox() const { return *cbButtonUp; }
    QComboBox& ButtonDownBox() const { return *cbButtonDown; }

private:
    QComboBox* cbButtonDown;
    QComboBox* cbButtonUp;
};
