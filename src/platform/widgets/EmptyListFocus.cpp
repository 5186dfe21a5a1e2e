/*
 * Attaches to an item view a filter on its viewport's paint events that draws a style focus frame
 * one row high at the top while the view has the focus and no rows. The filter is a child of the
 * view, so it is destroyed with it.
 */
#include "platform/widgets/EmptyListFocus.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace {

// Paints on the view's viewport before the view does: a view without rows
// paints nothing over it.
class TEmptyListFocus : public QObject {
public:
    explicit TEmptyListFocus(QAbstractItemView& view) : QObject(&view), FView(view)
    {
        FView.viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is never consumed, so the viewport still paints as usual after the frame.
        if (event->type() == QEvent::Paint && watched == FView.viewport() && FView.hasFocus() && IsEmpty())
            PaintFocus();
        return QObject::eventFilter(watched, event);
    }

private:
    // No model counts as empty; only rows under the root index are counted.
    bool IsEmpty() const { return !FView.model() || FView.model()->rowCount(FView.rootIndex()) == 0; }

    // As high as a row of text in this view's font, or as a table's rows.
    int RowHeight() const
    {
        // A table uses its own row height, so the frame lies where its first row would.
        if (const auto* table = qobject_cast<const QTableView*>(&FView))
            return table->verticalHeader()->defaultSectionSize();
        QStyleOptionViewItem row;
        row.initFrom(&FView);
        row.features = QStyleOptionViewItem::HasDisplay;
        row.text = QStringLiteral("X");
        return FView.style()->sizeFromContents(QStyle::CT_ItemViewItem, &row, QSize(), &FView).height();
    }

    void PaintFocus()
    {
        QWidget* viewport = FView.viewport();
        QStyleOptionFocusRect frame;
        frame.initFrom(&FView);
        frame.rect = QRect(0, 0, viewport->width(), RowHeight());
        frame.backgroundColor = FView.palette().color(QPalette::Base);
        QPainter painter(viewport);
        FView.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, &FView);
    }

    QAbstractItemView& FView;
};

} // namespace

void ShowFocusWhenEmpty(QAbstractItemView& view)
{
    // The view owns the filter; a second call installs a second one.
    new TEmptyListFocus(view);
}
