#include "app/PageJoystick.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

TPageJoystick::TPageJoystick(TConfigForm& form) : TConfigPage(form, QStringLiteral("TabSheet3"))
{
    cbButtonDown = new QComboBox(this);
    cbButtonDown->setObjectName(QStringLiteral("cbButtonDown"));
    cbButtonUp = new QComboBox(this);
    cbButtonUp->setObjectName(QStringLiteral("cbButtonUp"));

    auto* layout = new QFormLayout(this);
    layout->addRow(new QLabel(QStringLiteral("Action when pressed:"), this), cbButtonDown);
    layout->addRow(new QLabel(QStringLiteral("Action when released:"), this), cbButtonUp);
}

// Lists nothing while the program has no joystick layer.
void TPageJoystick::BuildJoystickTree() {}

std::vector<TConfigJoystick> TPageJoystick::Joysticks() const
{
    return {};
}
