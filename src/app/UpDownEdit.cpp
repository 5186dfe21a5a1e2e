/*
 * Names a spin box and bounds it; nothing else differs from QSpinBox.
 */
#include "app/UpDownEdit.h"

TUpDownEdit::TUpDownEdit(const QString& objectName, int minimum, int maximum, QWidget* parent) : QSpinBox(parent)
{
    setObjectName(objectName);
    setRange(minimum, maximum);
}
