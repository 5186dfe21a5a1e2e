#include "app/PagePlaylists.h"

#include "app/ConfigData.h"
#include "app/ConfigMain.h"
#include "app/PageLayout.h"
#include "app/UpDownEdit.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

TPagePlaylists::TPagePlaylists(TConfigForm& form) : TConfigPage(form, QStringLiteral("TabSheet2"))
{
    auto* countLabel = new QLabel(QStringLiteral("Number of playlists:"), this);
    udPlaylistCount = new TUpDownEdit(QStringLiteral("udPlaylistCount"), 1, MaxPlaylists, this);
    countLabel->setBuddy(udPlaylistCount);
    auto* hint = new QLabel(QStringLiteral("Choose a playlist from the menu tree to set it up."), this);
    hint->setWordWrap(true);

    auto* countRow = NewRow();
    countRow->addWidget(countLabel);
    countRow->addWidget(udPlaylistCount);
    countRow->addStretch();
    auto* layout = NewPageLayout(this);
    layout->addLayout(countRow);
    layout->addWidget(hint);
    layout->addStretch();

    // A typed count counts like a step of the arrows: both are stored and
    // rebuild the tree and the vocabulary, so the save never writes
    // playlists the tree lacks.
    connect(udPlaylistCount, &QSpinBox::valueChanged, this,
            [this](int value) { Handle([this, value] { udPlaylistCountChange(value); }); });
}

void TPagePlaylists::LoadControls()
{
    const QSignalBlocker blocker(udPlaylistCount);
    udPlaylistCount->setValue(Config().PlaylistCount);
    Config().PlaylistCount = udPlaylistCount->value();
}

void TPagePlaylists::udPlaylistCountChange(int count)
{
    Config().PlaylistCount = count;
    Form().UpdatePlaylistNodes();
    Form().BuildActionList();
}
