#pragma once

#include "app/ConfigData.h"
#include "app/ConfigPage.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QListWidget;
class QPushButton;
class TElidedLabel;
class TUpDownEdit;

// The cartwall's settings: its switch, grid, devices, end-of-file warning,
// logging and the favourite cart sets. The switch and the grid size are
// kept in the configuration as they change, since the action vocabulary is
// built from them.
class TPageCartwall : public TConfigPage {
    Q_OBJECT
public:
    explicit TPageCartwall(TConfigForm& form);

    void LoadControls() override;
    void UpdateEnabledStates() override;
    void StoreControls() override;

    // The favourites' mouse and drag handlers, positions in the list's
    // viewport. A press remembers the entry under the mouse; a drag is
    // accepted only from the list itself; the drop exchanges the remembered
    // entry with the one under the drop point.
    void lbCartwallFavoritesMouseDown(const QPoint& position);
    bool lbCartwallFavoritesDragOver(const QObject* source) const;
    void lbCartwallFavoritesDragDrop(const QPoint& position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Adds one row of a label, the device's name and its "Select" button.
    void AddDeviceRow(QGridLayout* rows, int row, const char* caption, TElidedLabel*& label, const char* labelName,
                      QPushButton*& button, const char* buttonName, TConfigDevice TConfigData::*device);

    void cbCartWallEnabledClick();
    // One of the grid's counts changed to value.
    void CartwallGridChange(int TConfigData::TCartwall::*count, int value);
    void btnCartwallFavoritesAddClick();
    void btnCartwallFavoritesDeleteClick();
    int FavoriteAt(const QPoint& position) const;
    void ShowFavorites();

    QCheckBox* cbCartWallEnabled = nullptr;
    QGroupBox* gbCartwallOptions = nullptr;
    QCheckBox* cbCartWallOwnWindow = nullptr;
    TUpDownEdit* udCartwallPlayerCountX = nullptr;
    TUpDownEdit* udCartwallPlayerCountY = nullptr;
    TElidedLabel* lblCartwallDevice = nullptr;
    QPushButton* btnSelectCartwallDevice = nullptr;
    TElidedLabel* lblCartwallPFLDevice = nullptr;
    QPushButton* btnSelectCartWallPFLDevice = nullptr;
    TUpDownEdit* udCartwallFlashEOF = nullptr;
    QListWidget* lbCartwallFavorites = nullptr;
    QPushButton* btnCartwallFavoritesAdd = nullptr;
    QPushButton* btnCartwallFavoritesDelete = nullptr;
    QCheckBox* cbCartWallLogging = nullptr;

    // The entry under the mouse when the last press in the favourites began,
    // or -1 when the press was on no entry.
    int CartwallDragIndex = -1;
    // The cart-set dialog opens at the file chosen last.
    QString FLastCartSet;
};
