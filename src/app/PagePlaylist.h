#pragma once

#include "app/ConfigPage.h"

#include <QFont>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TElidedLabel;
class TUpDownEdit;
struct TPlaylistFont;

// The settings of one playlist: the one whose node of the page tree is
// selected. Showing the page copies that playlist's values into the
// controls; every edit is stored into them at once.
class TPagePlaylist : public TConfigPage {
    Q_OBJECT
public:
    explicit TPagePlaylist(TConfigForm& form);

    void ShowPage() override;

    // The font as the font dialog takes it, and a dialog's font as stored:
    // the style bits the dialog knows nothing of are kept.
    static QFont ToQFont(const TPlaylistFont& font);
    static TPlaylistFont FromQFont(const QFont& font, const TPlaylistFont& before);
    // "Arial, 12 Pixel".
    static QString FontLabelText(const TPlaylistFont& font);

private:
    void tsPlaylistShow();
    void udPlayerCountChange(int count);
    void cbPlaylistToolbarChange(int index);
    void btnPlaylistFontClick();

    int FPlaylist = 0;  // the playlist shown

    QLabel* lblPlaylistCaption;
    TUpDownEdit* udPlayerCount;
    TElidedLabel* lblPlaylistFont;
    QPushButton* btnPlaylistFont;
    QComboBox* cbPlaylistToolbar;
    std::array<QCheckBox*, 8> FOptionBoxes{};
};
