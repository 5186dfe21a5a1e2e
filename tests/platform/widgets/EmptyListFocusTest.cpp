#include "platform/widgets/EmptyListFocus.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

namespace {

// A field, then two lists of one kind: the first shows its focus while
// empty, the second is left as Qt makes it.
template <typename View>
struct TListsInDialog {
    TListsInDialog()
    {
        auto* layout = new QVBoxLayout(&Dialog);
        Field = new QLineEdit(&Dialog);
        Shown = new View(&Dialog);
        Plain = new View(&Dialog);
        for (QWidget* widget : std::initializer_list<QWidget*>{Field, Shown, Plain}) layout->addWidget(widget);
        // Tab leaves a table as it leaves the other views, as in the forms.
        for (View* view : {Shown, Plain}) view->setTabKeyNavigation(false);
        ShowFocusWhenEmpty(*Shown);
        Dialog.resize(300, 400);
        Dialog.show();
        QApplication::setActiveWindow(&Dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Dialog));
        Field->setFocus(Qt::MouseFocusReason);
    }

    // The viewport of view as drawn with the focus reached by Tab from the
    // field, and as drawn without the focus.
    std::pair<QImage, QImage> Drawn(View* view)
    {
        Field->setFocus(Qt::MouseFocusReason);
        const QImage unfocused = view->viewport()->grab().toImage();
        for (int press = 0; press < 3 && QApplication::focusWidget() != view; ++press)
            QTest::keyClick(Dialog.windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), view);
        return {view->viewport()->grab().toImage(), unfocused};
    }

    QDialog Dialog;
    QLineEdit* Field;
    View* Shown;
    View* Plain;
};

// The lowest line in which two images of one size differ, or -1.
int LowestDifference(const QImage& a, const QImage& b)
{
    for (int y = a.height() - 1; y >= 0; --y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return y;
    return -1;
}

template <typename View>
void ExpectFocusShownOnlyWhileEmpty(const std::function<void(View&)>& addRow)
{
    TListsInDialog<View> lists;
    const auto [focused, unfocused] = lists.Drawn(lists.Shown);
    EXPECT_NE(focused, unfocused);
    // Where the first row would stand, at the top.
    const int lowest = LowestDifference(focused, unfocused);
    EXPECT_GE(lowest, 0);
    EXPECT_LT(lowest, 2 * lists.Shown->fontMetrics().height() + 4);
    EXPECT_GT(focused.height(), 4 * (lowest + 1));
    // Qt alone shows nothing.
    const auto [plainFocused, plainUnfocused] = lists.Drawn(lists.Plain);
    EXPECT_EQ(plainFocused, plainUnfocused);

    // With a row, the list shows the focus as Qt draws it, and nothing more.
    addRow(*lists.Shown);
    addRow(*lists.Plain);
    EXPECT_EQ(lists.Drawn(lists.Shown).first, lists.Drawn(lists.Plain).first);
}

TEST(EmptyListFocus, AListShowsTheFocusWhileEmpty)
{
    ExpectFocusShownOnlyWhileEmpty<QListWidget>([](QListWidget& list) { list.addItem(QStringLiteral("row")); });
}

TEST(EmptyListFocus, AListWithColumnsShowsTheFocusWhileEmpty)
{
    ExpectFocusShownOnlyWhileEmpty<QTreeWidget>([](QTreeWidget& list) {
        list.setHeaderLabels({QStringLiteral("Key"), QStringLiteral("Action")});
        list.setRootIsDecorated(false);
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("F5"), QStringLiteral("row")}));
    });
}

TEST(EmptyListFocus, ATableShowsTheFocusWhileEmpty)
{
    ExpectFocusShownOnlyWhileEmpty<QTableWidget>([](QTableWidget& table) {
        table.setColumnCount(2);
        table.setRowCount(1);
        table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("row")));
    });
}

}  // namespace
