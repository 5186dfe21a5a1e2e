#pragma once

#include <QSpinBox>

// An edit field with up-down arrows. Clicked is raised only when the
// operator steps the value (the arrows, the arrow keys, Page Up/Down, the
// mouse wheel), never when it is typed or set by the program: only a step
// counts as a click of the arrows.
class TUpDownEdit : public QSpinBox {
    Q_OBJECT
public:
    TUpDownEdit(const QString& objectName, int minimum, int maximum, QWidget* parent = nullptr);

    void stepBy(int steps) override;

signals:
    void Clicked();
};
