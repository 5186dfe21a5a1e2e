/*
 * Builds the page listing the configured folders, with buttons to add one from a folder dialog and
 * to remove the selected ones. Both buttons edit the configuration's HotDirs list directly and
 * then rebuild the list widget from it, so the widget's rows always match the list's indices.
 */
#include "app/PageHotDirs.h"

#include "app/ConfigData.h"
#include "app/ConfigMain.h"
#include "app/PageLayout.h"
#include "platform/i18n/Gettext.h"
#include "platform/widgets/EmptyListFocus.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

TPageHotDirs::TPageHotDirs(TConfigForm& form) : TConfigPage(form, QStringLiteral("TabSheet4"))
{
    auto* hint = new QLabel(QStringLiteral("These folders appear when clicking the arrow next to \"Add\"."), this);
    hint->setWordWrap(true);
    lbHotDirs = new QListWidget(this);
    lbHotDirs->setObjectName(QStringLiteral("lbHotDirs"));
    lbHotDirs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ShowFocusWhenEmpty(*lbHotDirs);
    btnHotDirsAdd = new QPushButton(QStringLiteral("Add ..."), this);
    btnHotDirsAdd->setObjectName(QStringLiteral("btnHotDirsAdd"));
    btnHotDirsDelete = new QPushButton(QStringLiteral("Remove"), this);
    btnHotDirsDelete->setObjectName(QStringLiteral("btnHotDirsDelete"));

    auto* buttons = NewRow();
    buttons->addStretch();
    buttons->addWidget(btnHotDirsAdd);
    buttons->addWidget(btnHotDirsDelete);
    auto* layout = NewPageLayout(this);
    layout->addWidget(hint);
    layout->addWidget(lbHotDirs, 1);
    layout->addLayout(buttons);

    connect(btnHotDirsAdd, &QPushButton::clicked, this, [this] { Handle([this] { btnHotDirsAddClick(); }); });
    connect(btnHotDirsDelete, &QPushButton::clicked, this, [this] { Handle([this] { btnHotDirsDeleteClick(); }); });
}

void TPageHotDirs::LoadControls()
{
    ShowFolders();
}

void TPageHotDirs::ShowFolders()
{
    lbHotDirs->clear();
    lbHotDirs->addItems(Config().HotDirs);
}

// A folder already listed is added again: the operator may want it twice.
void TPageHotDirs::btnHotDirsAddClick()
{
    const std::optional<QString> folder = Form().Dialogs().ChooseFolder(window(), _("Add directory"));
    // A cancelled dialog leaves the list as it was.
    if (!folder) return;
    Config().HotDirs << *folder;
    ShowFolders();
}

void TPageHotDirs::btnHotDirsDeleteClick()
{
    QStringList& folders = Config().HotDirs;
    // Going from the last row down keeps the remaining indices correct while entries are removed;
    // this relies on the rows matching the HotDirs indices.
    for (int i = lbHotDirs->count() - 1; i >= 0; --i)
        if (lbHotDirs->item(i)->isSelected()) folders.removeAt(i);
    ShowFolders();
}
