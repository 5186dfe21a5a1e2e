#pragma once

#include "app/ConfigFile.h"
#include "app/ConfigPage.h"

#include <memory>
#include <vector>

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAbstractJoystickInterface;

// The joysticks attached at start, with a press and a release action per
// button.
class TPageJoystick : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageJoystick(TConfigForm& form);
    ~TPageJoystick() override;

    // A step of the window's creation, after the language is set and before
    // the other settings are read: lists the attached joysticks of the
    // window's joystick class, opens each one and reads its assignments. A
    // joystick that cannot be opened is reported and keeps its node without
    // buttons; the others are still listed.
    void BuildJoystickTree();
    // The attached joysticks in tree order, as the save writes them. One
    // that failed at start has an empty GUID text, so that its section
    // stays as it is.
    std::vector<TConfigJoystick> Joysticks() const;

    // The action vocabulary after "(none)", for a button's release and press.
    QComboBox& ButtonUpBox() const { return *cbButtonUp; }
    QComboBox& ButtonDownBox() const { return *cbButtonDown; }

    // A refill of the vocabulary leaves the boxes without a selection; the
    // selected button's actions are shown again.
    void ShowPage() override;

private:
    // One attached joystick; Object stays empty when it could not be opened.
    struct TJoystick {
        std::unique_ptr<TAbstractJoystickInterface> Object;
        TConfigJoystick Assignments;
    };

    void OpenJoystick(int device, QTreeWidgetItem* deviceNode);
    // The joystick and button index of a button node, or false.
    bool ButtonOf(const QTreeWidgetItem* node, int& device, int& button) const;

    void tvJoysticksChange(QTreeWidgetItem* node);
    void cbButtonDownChange();
    void cbButtonUpChange();
    void StoreAction(QComboBox& box, QStringList TConfigJoystick::*actions);

    QTreeWidget* tvJoysticks;
    QPushButton* btnJoystickProperties;
    QComboBox* cbButtonDown;
    QComboBox* cbButtonUp;

    QTreeWidgetItem* FJoystickRootNode = nullptr;
    std::vector<TJoystick> FJoysticks;  // by device number
};
