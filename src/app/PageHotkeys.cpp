#include "app/PageHotkeys.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

TPageHotkeys::TPageHotkeys(TConfigForm& form) : TConfigPage(form, QStringLiteral("tsHotkeys"))
{
    cbHotkeyAction = new QComboBox(this);
    cbHotkeyAction->setObjectName(QStringLiteral("cbHotkeyAction"));

    auto* layout = new QFormLayout(this);
    layout->addRow(new QLabel(QStringLiteral("Action:"), this), cbHotkeyAction);
}
