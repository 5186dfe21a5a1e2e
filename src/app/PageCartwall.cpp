/*
 * Builds the cartwall settings page and moves values between its controls and the configuration's
 * cartwall section. The enable switch, the two grid counts, the device choices and the favourite
 * list write to the configuration as soon as they change, and the switch and grid counts also
 * rebuild the form's action list. LoadControls fills the controls and StoreControls writes back
 * only the remaining fields: own window, EOF warning and logging. An event filter on the
 * favourites' viewport records the entry under a press and turns a drop into an exchange of two
 * entries.
 */
#include "app/PageCartwall.h"

#include "app/ConfigData.h"
#include "app/ConfigMain.h"
#include "app/ElidedLabel.h"
#include "app/PageLayout.h"
#include "app/UpDownEdit.h"
#include "platform/i18n/Gettext.h"
#include "platform/widgets/EmptyListFocus.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Upper bound of each grid count field; the lower bound is 1, so the grid has at least one player
// each way.
constexpr int MaxGridSize = 100;
// Upper bound of the EOF warning field; 0 is the lower bound.
constexpr int MaxFlashEOF = 1000;  // seconds

// Creates a check box with a Latin-1 caption and sets its object name to the given name.
QCheckBox* NewCheckBox(const char* name, const char* text, QWidget* parent)
{
    auto* box = new QCheckBox(QLatin1String(text), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Same as NewCheckBox, for a push button.
QPushButton* NewButton(const char* name, const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QLatin1String(text), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

TPageCartwall::TPageCartwall(TConfigForm& form) : TConfigPage(form, QStringLiteral("TabSheet7"))
{
    cbCartWallEnabled = NewCheckBox("cbCartWallEnabled", "enable Cartwall", this);
    gbCartwallOptions = new QGroupBox(QStringLiteral("Options"), this);
    gbCartwallOptions->setObjectName(QStringLiteral("gbCartwallOptions"));
    QGroupBox* group = gbCartwallOptions;

    cbCartWallOwnWindow = NewCheckBox("cbCartWallOwnWindow", "Display Cartwall in its own window", group);
    // A count read from the file outside 1 to MaxGridSize is limited by these fields' range when
    // loaded.
    udCartwallPlayerCountX = new TUpDownEdit(QStringLiteral("udCartwallPlayerCountX"), 1, MaxGridSize, group);
    udCartwallPlayerCountY = new TUpDownEdit(QStringLiteral("udCartwallPlayerCountY"), 1, MaxGridSize, group);
    auto* countLabel = new QLabel(QStringLiteral("Player count:"), group);
    countLabel->setBuddy(udCartwallPlayerCountX);
    auto* countRow = NewRow();
    countRow->addWidget(countLabel);
    countRow->addWidget(udCartwallPlayerCountX);
    countRow->addWidget(new QLabel(QStringLiteral("(horizontally) x"), group));
    countRow->addWidget(udCartwallPlayerCountY);
    countRow->addWidget(new QLabel(QStringLiteral("(vertically)"), group));
    countRow->addStretch();

    auto* devices = new QGridLayout;
    devices->setHorizontalSpacing(PageSpacing + RowSpacing);
    devices->setVerticalSpacing(RowSpacing);
    devices->setColumnStretch(1, 1);
    // Each device row binds its label and button to the member pointers passed by reference and to
    // one TConfigDevice field of the configuration.
    AddDeviceRow(devices, 0, "Output device:", lblCartwallDevice, "lblCartwallDevice", btnSelectCartwallDevice,
                 "btnSelectCartwallDevice", &TConfigData::FCartwallDevice);
    AddDeviceRow(devices, 1, "PFL device:", lblCartwallPFLDevice, "lblCartwallPFLDevice", btnSelectCartWallPFLDevice,
                 "btnSelectCartWallPFLDevice", &TConfigData::FCartwallPFLDevice);

    udCartwallFlashEOF = new TUpDownEdit(QStringLiteral("udCartwallFlashEOF"), 0, MaxFlashEOF, group);
    auto* flashLabel = new QLabel(QStringLiteral("EOF warning:"), group);
    flashLabel->setBuddy(udCartwallFlashEOF);
    auto* flashRow = NewRow();
    flashRow->addWidget(flashLabel);
    flashRow->addWidget(udCartwallFlashEOF);
    flashRow->addWidget(new QLabel(QStringLiteral("seconds before reaching EOF"), group));
    flashRow->addStretch();

    lbCartwallFavorites = new QListWidget(group);
    lbCartwallFavorites->setObjectName(QStringLiteral("lbCartwallFavorites"));
    // Several favourites can be selected at once so that Remove can delete them together.
    lbCartwallFavorites->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ShowFocusWhenEmpty(*lbCartwallFavorites);
    // The drop is ours: it exchanges two entries. The drag offers a copy
    // only, so that the view never removes the dragged entries itself.
    lbCartwallFavorites->setDragEnabled(true);
    lbCartwallFavorites->setDragDropMode(QAbstractItemView::DragDrop);
    lbCartwallFavorites->setDefaultDropAction(Qt::CopyAction);
    // The filter sits on the viewport, not the list, because the viewport receives the mouse and
    // drag events.
    lbCartwallFavorites->viewport()->installEventFilter(this);
    auto* favoritesLabel = new QLabel(QStringLiteral("Favorite cart sets:"), group);
    favoritesLabel->setBuddy(lbCartwallFavorites);
    btnCartwallFavoritesAdd = NewButton("btnCartwallFavoritesAdd", "Add ...", group);
    btnCartwallFavoritesDelete = NewButton("btnCartwallFavoritesDelete", "Remove", group);
    auto* favoriteButtons = new QVBoxLayout;
    favoriteButtons->setSpacing(RowSpacing);
    favoriteButtons->addWidget(btnCartwallFavoritesAdd);
    favoriteButtons->addWidget(btnCartwallFavoritesDelete);
    favoriteButtons->addStretch();
    auto* favorites = NewRow();
    favorites->addWidget(lbCartwallFavorites, 1);
    favorites->addLayout(favoriteButtons);

    cbCartWallLogging = NewCheckBox("cbCartWallLogging", "write played items into log file", group);

    auto* groupLayout = NewGroupLayout(group);
    groupLayout->addWidget(cbCartWallOwnWindow);
    groupLayout->addLayout(countRow);
    groupLayout->addLayout(devices);
    groupLayout->addLayout(flashRow);
    groupLayout->addWidget(favoritesLabel);
    groupLayout->addLayout(favorites, 1);
    groupLayout->addWidget(cbCartWallLogging);

    auto* layout = NewPageLayout(this);
    layout->addWidget(cbCartWallEnabled);
    layout->addWidget(gbCartwallOptions, 1);

    // Only the switch is connected, so the enabled flag and the action list follow each toggle;
    // the other check boxes are read in StoreControls.
    connect(cbCartWallEnabled, &QCheckBox::toggled, this, [this] { Handle([this] { cbCartWallEnabledClick(); }); });
    // A new grid size renames the carts at once, as a new count does.
    connect(udCartwallPlayerCountX, &QSpinBox::valueChanged, this,
            [this](int value) { Handle([this, value] { CartwallGridChange(&TConfigData::TCartwall::PlayerCountX, value); }); });
    connect(udCartwallPlayerCountY, &QSpinBox::valueChanged, this,
            [this](int value) { Handle([this, value] { CartwallGridChange(&TConfigData::TCartwall::PlayerCountY, value); }); });
    connect(btnCartwallFavoritesAdd, &QPushButton::clicked, this,
            [this] { Handle([this] { btnCartwallFavoritesAddClick(); }); });
    connect(btnCartwallFavoritesDelete, &QPushButton::clicked, this,
            [this] { Handle([this] { btnCartwallFavoritesDeleteClick(); }); });
}

// Both device rows share this helper: the pointer to member picks which configuration device the
// "Select" button edits, and label and button are written into the caller's member pointers.
void TPageCartwall::AddDeviceRow(QGridLayout* rows, int row, const char* caption, TElidedLabel*& label, const char* labelName,
                                 QPushButton*& button, const char* buttonName, TConfigDevice TConfigData::*device)
{
    label = new TElidedLabel(QLatin1String(labelName), this);
    button = new QPushButton(QStringLiteral("Select"), this);
    button->setObjectName(QLatin1String(buttonName));
    // The getter returns a reference into the current configuration each time it is called, rather
    // than a copy taken now.
    ConnectDeviceButton(button, label, [this, device]() -> TConfigDevice& { return Config().*device; });
    rows->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
    rows->addWidget(label, row, 1);
    rows->addWidget(button, row, 2);
}

void TPageCartwall::LoadControls()
{
    TConfigData::TCartwall& cartwall = Config().Cartwall;
    {
        // With signals blocked, loading does not run cbCartWallEnabledClick, so neither the flag
        // nor the action list is rewritten here; the group's enabled state comes from
        // UpdateEnabledStates.
        const QSignalBlocker enabledBlocker(cbCartWallEnabled);
        cbCartWallEnabled->setChecked(cartwall.Enabled);
    }
    cbCartWallOwnWindow->setChecked(cartwall.OwnWindow);
    // The fields hold the file's grid within their range, and the
    // vocabulary and the save take it from there.
    udCartwallPlayerCountX->setValue(cartwall.PlayerCountX);
    udCartwallPlayerCountY->setValue(cartwall.PlayerCountY);
    // The spin boxes clamp, and the clamped value is copied back even when no change signal fired.
    // Example: the file holds 500 while the field already shows 100, so setValue(500) stays at 100
    // without a signal, and this line still stores 100.
    cartwall.PlayerCountX = udCartwallPlayerCountX->value();
    cartwall.PlayerCountY = udCartwallPlayerCountY->value();
    ShowDevice(lblCartwallDevice, Config().FCartwallDevice);
    ShowDevice(lblCartwallPFLDevice, Config().FCartwallPFLDevice);
    udCartwallFlashEOF->setValue(cartwall.FlashEOF);
    cbCartWallLogging->setChecked(cartwall.Logging);
    // The list is rebuilt from the configuration, so its rows match the Favorites indices one to
    // one.
    ShowFavorites();
}

void TPageCartwall::UpdateEnabledStates()
{
    gbCartwallOptions->setEnabled(cbCartWallEnabled->isChecked());
}

void TPageCartwall::StoreControls()
{
    TConfigData::TCartwall& cartwall = Config().Cartwall;
    // Enabled, the grid counts, the devices and the favourites are absent here because they were
    // stored as they changed.
    cartwall.OwnWindow = cbCartWallOwnWindow->isChecked();
    cartwall.FlashEOF = udCartwallFlashEOF->value();
    cartwall.Logging = cbCartWallLogging->isChecked();
}

void TPageCartwall::cbCartWallEnabledClick()
{
    Config().Cartwall.Enabled = cbCartWallEnabled->isChecked();
    UpdateEnabledStates();
    // The action list is rebuilt because the switch decides which cartwall actions it contains.
    Form().BuildActionList();
}

void TPageCartwall::CartwallGridChange(int TConfigData::TCartwall::*count, int value)
{
    // The pointer to member lets the X and Y fields share this handler. Example: the X field
    // turning 4 sets PlayerCountX to 4 and then rebuilds the actions.
    Config().Cartwall.*count = value;
    Form().BuildActionList();
}

void TPageCartwall::ShowFavorites()
{
    // Clearing and refilling also drops the current selection.
    lbCartwallFavorites->clear();
    lbCartwallFavorites->addItems(Config().Cartwall.Favorites);
}

// A set already listed is added again: the list is the operator's.
void TPageCartwall::btnCartwallFavoritesAddClick()
{
    TFileChoice choice;
    choice.Title = _("Load cart set");
    choice.Filter = QtFileFilter(_("Brondalo cart set (*.cart)|*.cart"));
    // The dialog starts at the set chosen last; before the first choice this is an empty name.
    choice.FileName = FLastCartSet;
    const std::optional<QString> file = Form().Dialogs().ChooseFile(window(), choice);
    // Cancelling the dialog leaves the list and FLastCartSet unchanged.
    if (!file) return;
    FLastCartSet = *file;
    Config().Cartwall.Favorites << *file;
    ShowFavorites();
}

void TPageCartwall::btnCartwallFavoritesDeleteClick()
{
    QStringList& favorites = Config().Cartwall.Favorites;
    // Walking from the last row down keeps the lower indices valid while entries are removed.
    // Example: with rows 1 and 3 of five selected, index 3 is removed first and then index 1.
    for (int i = lbCartwallFavorites->count() - 1; i >= 0; --i)
        if (lbCartwallFavorites->item(i)->isSelected()) favorites.removeAt(i);
    ShowFavorites();
}

int TPageCartwall::FavoriteAt(const QPoint& position) const
{
    const QModelIndex index = lbCartwallFavorites->indexAt(position);
    // -1 marks a point below the last entry or in an empty list.
    return index.isValid() ? index.row() : -1;
}

void TPageCartwall::lbCartwallFavoritesMouseDown(const QPoint& position)
{
    // A press on empty space sets -1, so a drag started there changes nothing on drop.
    CartwallDragIndex = FavoriteAt(position);
}

bool TPageCartwall::lbCartwallFavoritesDragOver(const QObject* source) const
{
    // Only drags that start in the favourites list itself are accepted.
    return source == lbCartwallFavorites;
}

// The drop exchanges the dragged entry with the one it lands on; it does
// not move one entry in front of another.
void TPageCartwall::lbCartwallFavoritesDragDrop(const QPoint& position)
{
    const int target = FavoriteAt(position);
    // Nothing changes when the drop point or the press point is on no entry, or when both are the
    // same entry. Example: with [A, B, C], press on A and drop on C gives [C, B, A].
    if (target >= 0 && CartwallDragIndex >= 0 && target != CartwallDragIndex) {
        QStringList& favorites = Config().Cartwall.Favorites;
        favorites.swapItemsAt(CartwallDragIndex, target);
        ShowFavorites();
        // NoUpdate moves the current row to the landing entry without selecting it.
        lbCartwallFavorites->setCurrentRow(target, QItemSelectionModel::NoUpdate);
    }
    // The index now names the drop target, or -1 when the drop missed every entry.
    CartwallDragIndex = target;
}

// The favourites' press and drop run here, before the view's own handling;
// the view still starts the drag and draws the drop indicator.
bool TPageCartwall::eventFilter(QObject* watched, QEvent* event)
{
    // Events for any other object go to the base class unchanged.
    if (watched != lbCartwallFavorites->viewport()) return TConfigPage::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        lbCartwallFavoritesMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
        // After the press is recorded, the event still goes on to the view so that it can select
        // and start the drag.
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!lbCartwallFavoritesDragOver(drag->source())) {
            // A foreign drag is refused and consumed, so the view shows no drop indicator for it.
            drag->ignore();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        Handle([&] { lbCartwallFavoritesDragDrop(drop->position().toPoint()); });
        // Accepting as a copy tells the drag source not to remove the dragged entries.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The view's own drop would insert a copy; a leave ends its drag
        // state all the same.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(watched, &leave);
        // Returning true keeps the view from running its own drop.
        return true;
    }
    default:
        break;
    }
    return TConfigPage::eventFilter(watched, event);
}
