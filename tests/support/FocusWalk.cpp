#include "support/FocusWalk.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

QStringList FocusWalk(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& last)
{
    // More presses than any window here has stops: a walk that never
    // reaches last ends all the same.
    constexpr int MaxPresses = 40;
    QStringList visited;
    for (int press = 0; press < MaxPresses; ++press) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        const QWidget* focused = QApplication::focusWidget();
        if (!focused) break;
        if (visited.isEmpty() || visited.last() != focused->objectName()) visited << focused->objectName();
        if (focused->objectName() == last) break;
    }
    return visited;
}
