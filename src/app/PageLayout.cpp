/*
 * Builds the layouts, caption label and value edit that the settings pages share, so that each
 * page takes its margins and spacings from the constants of PageLayout.h. NewPageLayout and
 * NewGroupLayout install their layout on the widget they get. NewRow and NewRowGrid return a free
 * layout that the caller must add to a parent layout.
 */
#include "app/PageLayout.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>

#include <limits>

QVBoxLayout* NewPageLayout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin);
    layout->setSpacing(PageSpacing);
    return layout;
}

QVBoxLayout* NewGroupLayout(QGroupBox* group)
{
    auto* layout = new QVBoxLayout(group);
    // The bottom margin is 8 - 2 = 6 pixels, RowSpacing less than the sides.
    layout->setContentsMargins(GroupMargin, GroupTopMargin, GroupMargin, GroupMargin - RowSpacing);
    layout->setSpacing(RowSpacing);
    return layout;
}

QHBoxLayout* NewRow()
{
    auto* row = new QHBoxLayout;
    // Items in a row stand 4 + 2 = 6 pixels apart.
    row->setSpacing(PageSpacing + RowSpacing);
    return row;
}

QLabel* NewCaptionLabel(const QString& objectName, QWidget* page)
{
    auto* label = new QLabel(page);
    label->setObjectName(objectName);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QGridLayout* NewRowGrid()
{
    auto* rows = new QGridLayout;
    // Only the left margin is set: 8 pixels, the indent the header names for rows outside groups.
    rows->setContentsMargins(GroupMargin, 0, 0, 0);
    rows->setHorizontalSpacing(PageSpacing + RowSpacing);
    rows->setVerticalSpacing(RowSpacing);
    return rows;
}

QLineEdit* NewValueEdit(const QString& objectName, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}
