#pragma once

#include "app/ConfigPage.h"

#include <QColor>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TColorBox;
class TElidedLabel;
class TUpDownEdit;

// The settings of one player: the one whose node of the page tree is
// selected. Showing the page copies that player's values into the
// controls; every edit is stored into them at once.
class TPagePlayer : public TConfigPage {
    Q_OBJECT
public:
    explicit TPagePlayer(TConfigForm& form);

    void ShowPage() override;

private:
    void tsPlayerShow();
    void edPlayerNameChange(const QString& text);
    std::optional<QColor> PickCustomColor(const QColor& initial);

    // The player shown.
    int FPlaylist = 0;
    int FPlayer = 0;

    QLabel* lblPlayerCaption;
    QLineEdit* edPlayerName;
    TColorBox* cbPlayerColor;
    TElidedLabel* lblPlayerDevice;
    QPushButton* btnPlayerDevice;
    TElidedLabel* lblPlayerPFLDevice;
    QPushButton* btnPlayerPFLDevice;
    TUpDownEdit* udPlayerFlashEOF;
    QCheckBox* cbPlayerAdvancedPFL;
};
