/*
 * Builds the page for a single player and binds it to the player under the current node of the
 * form's tree. ShowPage works out the playlist and player from the node's place in the tree. It
 * then copies that player's entries of the per-playlist, per-player arrays into the controls, with
 * the signals of the name, EOF warning and advanced PFL controls blocked, so that filling them
 * stores nothing. After that, each control's change signal writes straight into the same entry at
 * FPlaylist and FPlayer, so the page has no store step. The device buttons reach their entries
 * through lambdas that read the same two indices.
 */
#include "app/PagePlayer.h"

#include "app/ColorBox.h"
#include "app/ConfigData.h"
#include "app/ConfigMain.h"
#include "app/ElidedLabel.h"
#include "app/PageLayout.h"
#include "app/UpDownEdit.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidgetItem>
#include <QValidator>

#include <algorithm>

namespace {

// Most characters a player caption keeps, counted the way FirstCharacters counts them.
constexpr int NameLength = 2;
// Upper bound of the EOF warning, in seconds.
constexpr int MaxFlashEOF = 1000;

// Refuses a third character, counting what the operator sees as one, so a
// letter with its accent or a pair of surrogates is one character.
class TCharacterLimit : public QValidator {
public:
    TCharacterLimit(int count, QObject* parent) : QValidator(parent), FCount(count) {}
    // Acceptable only when trimming to FCount characters changes nothing. With FCount 2, "AB"
    // passes and "ABC" is refused, so the edit keeps its previous text; Intermediate is never
    // returned.
    State validate(QString& input, int&) const override
    {
        return FirstCharacters(input, FCount) == input ? Acceptable : Invalid;
    }

private:
    int FCount;
};

// Position of node among its parent's children; 0 for a null node or a top-level one. The third
// child of its parent gives 2.
int ChildPosition(QTreeWidgetItem* node)
{
    const QTreeWidgetItem* parent = node ? node->parent() : nullptr;
    return parent ? parent->indexOfChild(node) : 0;
}

} // namespace

TPagePlayer::TPagePlayer(TConfigForm& form) : TConfigPage(form, QStringLiteral("tsPlayer"))
{
    lblPlayerCaption = NewCaptionLabel(QStringLiteral("lblPlayerCaption"), this);

    auto* rows = NewRowGrid();
    // Puts a caption in column 0 of the given row and makes buddy its buddy control.
    const auto addRowLabel = [this, rows](int row, const char* text, QWidget* buddy) {
        auto* label = new QLabel(QLatin1String(text), this);
        label->setBuddy(buddy);
        rows->addWidget(label, row, 0);
    };

    edPlayerName = new QLineEdit(this);
    edPlayerName->setObjectName(QStringLiteral("edPlayerName"));
    // The validator is parented to the edit, which owns it from then on.
    edPlayerName->setValidator(new TCharacterLimit(NameLength, edPlayerName));
    // Four W's give room for two wide characters with some spare.
    edPlayerName->setFixedWidth(edPlayerName->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")));
    addRowLabel(0, "Caption:", edPlayerName);
    rows->addWidget(edPlayerName, 0, 1, 1, 2, Qt::AlignLeft);

    cbPlayerColor = new TColorBox(QStringLiteral("cbPlayerColor"), this);
    // A custom colour is chosen through PickCustomColor, which opens the form's colour dialog
    // inside Handle.
    cbPlayerColor->SetCustomPicker([this](const QColor& initial) { return PickCustomColor(initial); });
    addRowLabel(1, "Color:", cbPlayerColor);
    rows->addWidget(cbPlayerColor, 1, 1, 1, 2, Qt::AlignLeft);

    lblPlayerDevice = new TElidedLabel(QStringLiteral("lblPlayerDevice"), this);
    btnPlayerDevice = new QPushButton(QStringLiteral("Select ..."), this);
    btnPlayerDevice->setObjectName(QStringLiteral("btnPlayerDevice"));
    addRowLabel(2, "Output device:", btnPlayerDevice);
    rows->addWidget(lblPlayerDevice, 2, 1);
    rows->addWidget(btnPlayerDevice, 2, 2);
    ConnectDeviceButton(btnPlayerDevice, lblPlayerDevice,
                        [this]() -> TConfigDevice& { return Config().FPlayerDevice[FPlaylist][FPlayer]; });

    lblPlayerPFLDevice = new TElidedLabel(QStringLiteral("lblPlayerPFLDevice"), this);
    btnPlayerPFLDevice = new QPushButton(QStringLiteral("Select ..."), this);
    btnPlayerPFLDevice->setObjectName(QStringLiteral("btnPlayerPFLDevice"));
    addRowLabel(3, "PFL device:", btnPlayerPFLDevice);
    rows->addWidget(lblPlayerPFLDevice, 3, 1);
    rows->addWidget(btnPlayerPFLDevice, 3, 2);
    ConnectDeviceButton(btnPlayerPFLDevice, lblPlayerPFLDevice,
                        [this]() -> TConfigDevice& { return Config().FPlayerPFLDevice[FPlaylist][FPlayer]; });

    udPlayerFlashEOF = new TUpDownEdit(QStringLiteral("udPlayerFlashEOF"), 0, MaxFlashEOF, this);
    addRowLabel(4, "EOF warning:", udPlayerFlashEOF);
    auto* flashRow = NewRow();
    flashRow->addWidget(udPlayerFlashEOF);
    flashRow->addWidget(new QLabel(QStringLiteral("seconds before reaching EOF"), this));
    flashRow->addStretch();
    rows->addLayout(flashRow, 4, 1, 1, 2);
    // Column 1 takes the spare width, so the device labels grow and the buttons stay at the right.
    rows->setColumnStretch(1, 1);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    cbPlayerAdvancedPFL = new QCheckBox(QStringLiteral("advanced PFL"), options);
    cbPlayerAdvancedPFL->setObjectName(QStringLiteral("cbPlayerAdvancedPFL"));
    NewGroupLayout(options)->addWidget(cbPlayerAdvancedPFL);

    auto* layout = NewPageLayout(this);
    layout->addWidget(lblPlayerCaption);
    layout->addLayout(rows);
    layout->addWidget(options);
    layout->addStretch();

    // Only the name edit goes through Handle; the colour, EOF warning and advanced PFL lambdas
    // write directly.
    connect(edPlayerName, &QLineEdit::textChanged, this,
            [this](const QString& text) { Handle([this, &text] { edPlayerNameChange(text); }); });
    connect(cbPlayerColor, &TColorBox::ColorPicked, this,
            [this](std::int32_t color) { Config().FPlayerColor[FPlaylist][FPlayer] = color; });
    // A typed number counts like a step of the arrows.
    connect(udPlayerFlashEOF, &QSpinBox::valueChanged, this,
            [this](int seconds) { Config().FPlayerFlashEOF[FPlaylist][FPlayer] = seconds; });
    connect(cbPlayerAdvancedPFL, &QCheckBox::toggled, this,
            [this](bool checked) { Config().FPlayerAdvancedPFL[FPlaylist][FPlayer] = checked; });
}

void TPagePlayer::ShowPage()
{
    tsPlayerShow();
}

void TPagePlayer::tsPlayerShow()
{
    QTreeWidgetItem* node = Form().CurrentNode();
    // The player is the node's index under its playlist node, and the playlist is that node's
    // index under its own parent, each clamped to the array bounds. The second player under the
    // third playlist gives FPlayer 1, FPlaylist 2 and the caption "Playlist 3, Player 2"; a null
    // node gives 0 and 0.
    FPlayer = std::clamp(ChildPosition(node), 0, MaxPlayers - 1);
    FPlaylist = std::clamp(ChildPosition(node ? node->parent() : nullptr), 0, MaxPlaylists - 1);

    const TConfigData& config = Config();
    {
        // Blocked so that filling the edit does not run edPlayerNameChange and write a trimmed
        // copy back.
        const QSignalBlocker blocker(edPlayerName);
        edPlayerName->setText(config.FPlayerName[FPlaylist][FPlayer]);
    }
    cbPlayerColor->SetSelected(config.FPlayerColor[FPlaylist][FPlayer]);
    ShowDevice(lblPlayerDevice, config.FPlayerDevice[FPlaylist][FPlayer]);
    ShowDevice(lblPlayerPFLDevice, config.FPlayerPFLDevice[FPlaylist][FPlayer]);
    {
        const QSignalBlocker blocker(udPlayerFlashEOF);
        udPlayerFlashEOF->setValue(config.FPlayerFlashEOF[FPlaylist][FPlayer]);
    }
    lblPlayerCaption->setText(Format(_("Playlist %d, Player %d"), {FPlaylist + 1, FPlayer + 1}));
    // This blocker lasts to the end of the method and covers only the last setChecked.
    const QSignalBlocker blocker(cbPlayerAdvancedPFL);
    cbPlayerAdvancedPFL->setChecked(config.FPlayerAdvancedPFL[FPlaylist][FPlayer]);
}

void TPagePlayer::edPlayerNameChange(const QString& text)
{
    // The validator does not check text put in with setText, so the stored copy is trimmed here to
    // NameLength characters.
    Config().FPlayerName[FPlaylist][FPlayer] = FirstCharacters(text, NameLength);
}

std::optional<QColor> TPagePlayer::PickCustomColor(const QColor& initial)
{
    // Stays empty unless the dialog call inside Handle returns and assigns a colour.
    std::optional<QColor> picked;
    Handle([&] { picked = Form().Dialogs().ChooseColor(window(), initial); });
    return picked;
}
