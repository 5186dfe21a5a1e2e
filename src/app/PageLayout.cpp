#include "app/PageLayout.h"

#include <QBoxLayout>
#include <QGroupBox>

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
    layout->setContentsMargins(GroupMargin, GroupTopMargin, GroupMargin, GroupMargin - RowSpacing);
    layout->setSpacing(RowSpacing);
    return layout;
}

QHBoxLayout* NewRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(PageSpacing + RowSpacing);
    return row;
}
