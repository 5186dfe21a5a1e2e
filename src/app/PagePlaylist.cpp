/*
 * Builds the page for one playlist and binds it to the playlist under the current node of the
 * tree. ShowPage takes the playlist from the node's place under its parent and fills the controls
 * from that playlist's entries, blocking each control's signals while it is set. After that, edits
 * write straight into the same entries. The eight option check boxes come from one table of
 * captions and member pointers, so the constructor's loop, the show loop and the configuration
 * arrays line up by index. Changing the player count also rebuilds the player nodes and the action
 * list. The font goes to the font dialog as a QFont and comes back with its unknown style bits
 * kept.
 */
#include "app/PagePlaylist.h"

#include "app/ConfigData.h"
#include "app/ConfigMain.h"
#include "app/ElidedLabel.h"
#include "app/PageLayout.h"
#include "app/UpDownEdit.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <cmath>

namespace {

// Style bits as stored in TPlaylistFont::Style; bits outside KnownStyles match no QFont property
// and pass through FromQFont unchanged.
enum : std::int32_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
constexpr std::int32_t KnownStyles = fsBold | fsItalic | fsUnderline | fsStrikeOut;

// One option check box: its object name, its caption, and a member pointer to its per-playlist
// array in TConfigData.
struct TOptionBox {
    const char* Name;
    const char* Caption;
    TPerPlaylist<bool> TConfigData::*Values;
};

// In the order the page sets them.
constexpr TOptionBox OptionBoxes[] = {
    {"cbPlaylistExtended", "extended display mode", &TConfigData::FPlaylistExtended},
    {"cbPlaylistBacktiming", "backtiming display", &TConfigData::FPlaylistBacktiming},
    {"cbPlaylistProgressBar", "display progress bar", &TConfigData::FPlaylistProgressBar},
    {"cbPlaylistComments", "show playlist item comments", &TConfigData::FPlaylistComments},
    {"cbPlaylistAutoLoad", "auto load", &TConfigData::FPlaylistAutoLoad},
    {"cbPlaylistAutoUnload", "auto unload on STOP", &TConfigData::FPlaylistAutoUnload},
    {"cbPlaylistAutoUnloadEOF", "auto unload on EOF", &TConfigData::FPlaylistAutoUnloadEOF},
    {"cbPlaylistAllowAutomation", "allow automation mode", &TConfigData::FPlaylistAllowAutomation},
};

// Combo position of "bottom"; position 0 is "top".
constexpr int ToolbarBottom = 1;

} // namespace

TPagePlaylist::TPagePlaylist(TConfigForm& form) : TConfigPage(form, QStringLiteral("tsPlaylist"))
{
    lblPlaylistCaption = NewCaptionLabel(QStringLiteral("lblPlaylistCaption"), this);

    auto* rows = NewRowGrid();
    const auto addRowLabel = [this, rows](int row, const char* text, QWidget* buddy) {
        auto* label = new QLabel(QLatin1String(text), this);
        label->setBuddy(buddy);
        rows->addWidget(label, row, 0);
    };

    udPlayerCount = new TUpDownEdit(QStringLiteral("udPlayerCount"), 1, MaxPlayers, this);
    addRowLabel(0, "Player count:", udPlayerCount);
    rows->addWidget(udPlayerCount, 0, 1, Qt::AlignLeft);

    lblPlaylistFont = new TElidedLabel(QStringLiteral("lblPlaylistFont"), this);
    btnPlaylistFont = new QPushButton(QStringLiteral("Select ..."), this);
    btnPlaylistFont->setObjectName(QStringLiteral("btnPlaylistFont"));
    addRowLabel(1, "Font:", btnPlaylistFont);
    rows->addWidget(lblPlaylistFont, 1, 1);
    rows->addWidget(btnPlaylistFont, 1, 2);

    cbPlaylistToolbar = new QComboBox(this);
    cbPlaylistToolbar->setObjectName(QStringLiteral("cbPlaylistToolbar"));
    cbPlaylistToolbar->addItems({QStringLiteral("top"), QStringLiteral("bottom")});
    addRowLabel(2, "Toolbar position:", cbPlaylistToolbar);
    rows->addWidget(cbPlaylistToolbar, 2, 1, Qt::AlignLeft);
    rows->setColumnStretch(1, 1);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionsLayout = NewGroupLayout(options);
    // The loop bound is FOptionBoxes' size, 8, which must equal the length of OptionBoxes, since
    // both are indexed by i.
    for (size_t i = 0; i < FOptionBoxes.size(); ++i) {
        auto* box = new QCheckBox(QLatin1String(OptionBoxes[i].Caption), options);
        box->setObjectName(QLatin1String(OptionBoxes[i].Name));
        optionsLayout->addWidget(box);
        FOptionBoxes[i] = box;
        connect(box, &QCheckBox::toggled, this,
                [this, values = OptionBoxes[i].Values](bool checked) { (Config().*values)[FPlaylist] = checked; });
    }

    auto* layout = NewPageLayout(this);
    layout->addWidget(lblPlaylistCaption);
    layout->addLayout(rows);
    layout->addWidget(options);
    layout->addStretch();

    // A typed count counts like a step of the arrows: both are stored and
    // rebuild the tree, so the save never writes players the tree lacks.
    connect(udPlayerCount, &QSpinBox::valueChanged, this,
            [this](int count) { Handle([this, count] { udPlayerCountChange(count); }); });
    // activated fires on the operator's choice, not on setCurrentIndex.
    connect(cbPlaylistToolbar, &QComboBox::activated, this,
            [this](int index) { Handle([this, index] { cbPlaylistToolbarChange(index); }); });
    connect(btnPlaylistFont, &QPushButton::clicked, this, [this] { Handle([this] { btnPlaylistFontClick(); }); });
}

void TPagePlaylist::ShowPage()
{
    tsPlaylistShow();
}

void TPagePlaylist::tsPlaylistShow()
{
    QTreeWidgetItem* node = Form().CurrentNode();
    const QTreeWidgetItem* playlists = node ? node->parent() : nullptr;
    // The node's place under its parent, clamped to 0..MaxPlaylists-1; a node without a parent
    // gives 0.
    FPlaylist = playlists ? std::clamp(playlists->indexOfChild(node), 0, MaxPlaylists - 1) : 0;

    const TConfigData& config = Config();
    for (size_t i = 0; i < FOptionBoxes.size(); ++i) {
        const QSignalBlocker blocker(FOptionBoxes[i]);
        FOptionBoxes[i]->setChecked((config.*OptionBoxes[i].Values)[FPlaylist]);
    }
    {
        const QSignalBlocker blocker(udPlayerCount);
        udPlayerCount->setValue(config.FPlayerCount[FPlaylist]);
    }
    {
        const QSignalBlocker blocker(cbPlaylistToolbar);
        // The stored flag becomes the combo position: true gives ToolbarBottom, false gives 0.
        cbPlaylistToolbar->setCurrentIndex(config.FPlaylistToolbarBottom[FPlaylist] ? ToolbarBottom : 0);
    }
    lblPlaylistFont->SetText(FontLabelText(config.FPlaylistFont[FPlaylist]));
    lblPlaylistCaption->setText(Format(_("Playlist %d"), {FPlaylist + 1}));
}

void TPagePlaylist::udPlayerCountChange(int count)
{
    // Stored at once, with the player nodes and the action list rebuilt to match, so nothing waits
    // for a save.
    Config().FPlayerCount[FPlaylist] = count;
    Form().UpdatePlayerNodes(FPlaylist);
    Form().BuildActionList();
}

void TPagePlaylist::cbPlaylistToolbarChange(int index)
{
    Config().FPlaylistToolbarBottom[FPlaylist] = index == ToolbarBottom;
}

void TPagePlaylist::btnPlaylistFontClick()
{
    TPlaylistFont& font = Config().FPlaylistFont[FPlaylist];
    const std::optional<QFont> chosen = Form().Dialogs().ChooseFont(window(), ToQFont(font));
    // A cancelled dialog leaves both the stored font and the label unchanged.
    if (!chosen) return;
    // before supplies the old size and any style bits the dialog does not know.
    font = FromQFont(*chosen, font);
    lblPlaylistFont->SetText(FontLabelText(font));
}

QFont TPagePlaylist::ToQFont(const TPlaylistFont& font)
{
    QFont result(font.Name);
    // A size of 0 or less leaves QFont's default point size.
    if (font.Size > 0) result.setPointSize(font.Size);
    result.setBold(font.Style & fsBold);
    result.setItalic(font.Style & fsItalic);
    result.setUnderline(font.Style & fsUnderline);
    result.setStrikeOut(font.Style & fsStrikeOut);
    return result;
}

TPlaylistFont TPagePlaylist::FromQFont(const QFont& font, const TPlaylistFont& before)
{
    TPlaylistFont result;
    result.Name = font.family();
    // A font whose size is set in pixels reports pointSize -1, so the old size is kept; with
    // before.Size 12 the result stays 12.
    result.Size = font.pointSize() > 0 ? font.pointSize() : before.Size;
    // With before.Style 0x13 (bold plus the unknown 0x10) and a dialog font that is only italic,
    // the result is 0x10 | 2 = 0x12.
    result.Style = (before.Style & ~KnownStyles) | (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0)
                   | (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
    return result;
}

QString TPagePlaylist::FontLabelText(const TPlaylistFont& font)
{
    return Format(QStringLiteral("%s, %d Pixel"), {font.Name, font.Size});
}
