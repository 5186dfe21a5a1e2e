#pragma once

#include <QSpinBox>

// An edit field with up-down arrows, named and bounded at creation. A value
// typed into the field counts like one set by the arrows, so pages react to
// valueChanged (under a QSignalBlocker when the program fills it).
class TUpDownEdit : public QSpinBox {
    Q_OBJECT
public:
    TUpDownEdit(const QString& objectName, int minimum, int maximum, QWidget* parent = nullptr);
};
