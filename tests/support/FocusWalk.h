#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

// Presses key (Tab, or Backtab with Shift) on the focused control until the
// focus reaches the control named last, and gives the names of the controls
// the focus went to, in order. A control that keeps the focus for several
// presses (a time edit steps through its sections) is one stop.
QStringList FocusWalk(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& last);
