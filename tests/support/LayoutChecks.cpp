/*
 * Checks that a laid-out page shows its text controls whole. First the page is checked against its
 * own minimum size hint. Then each visible leaf control is checked against its hint, or, for a
 * word-wrapped label, against the height its text needs at its width. Finally each pair of
 * collected controls is tested for overlap in page coordinates. IsLeafControl decides which
 * widgets count, and Describe names them in failure messages. Hidden widgets are skipped, so only
 * what is visible when the call runs is judged.
 */
#include "support/LayoutChecks.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The controls that show text or take input; containers, and the edit
// fields inside spin and combo boxes, are left out.
bool IsLeafControl(const QWidget* widget)
{
    // A line edit counts only on its own. One whose parent is a spin box or combo box is that
    // box's editor, and the box itself is already checked.
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget)
        || (qobject_cast<const QLineEdit*>(widget) && !qobject_cast<const QAbstractSpinBox*>(widget->parentWidget())
            && !qobject_cast<const QComboBox*>(widget->parentWidget()));
}

} // namespace

std::string Describe(const QWidget* widget)
{
    // Text stays empty for widgets that are neither labels nor buttons, giving for example: name
    // "".
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    return (widget->objectName() + QStringLiteral(" \"") + text + u'"').toStdString();
}

void ExpectNothingClipped(QWidget* page)
{
    EXPECT_LE(page->minimumSizeHint().height(), page->height()) << page->objectName().toStdString();
    EXPECT_LE(page->minimumSizeHint().width(), page->width()) << page->objectName().toStdString();
    std::vector<QWidget*> controls;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !IsLeafControl(widget)) continue;
        controls.push_back(widget);
        const auto* label = qobject_cast<const QLabel*>(widget);
        // A word-wrapped label can report a small minimum hint whatever its text. So the height
        // its text needs at its actual width is compared instead: a label needing 40 pixels at its
        // width passes only if it is at least 40 high.
        if (label && label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << Describe(widget);
        } else {
            EXPECT_LE(widget->minimumSizeHint().width(), widget->width()) << Describe(widget);
            EXPECT_LE(widget->minimumSizeHint().height(), widget->height()) << Describe(widget);
        }
    }
    // Each pair is checked once, with j after i, so n controls give n(n-1)/2 checks; for example,
    // 4 controls give 6. Positions are mapped to the page so that controls in different containers
    // compare in one frame.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a(controls[i]->mapTo(page, QPoint()), controls[i]->size());
            const QRect b(controls[j]->mapTo(page, QPoint()), controls[j]->size());
            EXPECT_FALSE(a.intersects(b)) << Describe(controls[i]) << " covers " << Describe(controls[j]);
        }
}

