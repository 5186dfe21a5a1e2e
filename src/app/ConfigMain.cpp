#include "app/ConfigMain.h"

#include "app/ActionList.h"
#include "app/ConfigFile.h"
#include "app/ConfigPage.h"
#include "app/PageBrowser.h"
#include "app/PageCartwall.h"
#include "app/PageDatabase.h"
#include "app/PageHotDirs.h"
#include "app/PageHotkeys.h"
#include "app/PageJoystick.h"
#include "app/PageLogging.h"
#include "app/PageMidi.h"
#include "app/PageOptions.h"
#include "app/PagePlayer.h"
#include "app/PagePlaylist.h"
#include "app/PagePlaylists.h"
#include "app/PageRemote.h"
#include "app/PageTree.h"
#include "app/PageWelcome.h"
#include "audio/Dialogs.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextUtils.h"
#include "platform/widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

constexpr int ClientWidth = 596;
constexpr int ClientHeight = 366;
constexpr int PanelHeight = 329;
constexpr int TreeWidth = 160;
constexpr int TreeIndentation = 14;
// Close to the metrics the fixed layout was drawn for, and wide enough for
// the German texts.
constexpr int FontPixelSize = 11;

QTreeWidgetItem* SetNodeState(QTreeWidgetItem* node, int stateIndex)
{
    TPageTree::SetStateIndex(node, stateIndex);
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);  // the texts are read only
    return node;
}

QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int stateIndex)
{
    return SetNodeState(new QTreeWidgetItem(parent, QStringList{text}), stateIndex);
}

// Suspends the tree's drawing while its nodes are rebuilt; nested
// suspensions leave the drawing to the outermost.
class TSuspendedDrawing {
public:
    explicit TSuspendedDrawing(QWidget* widget) : FWidget(widget), FWasEnabled(widget->updatesEnabled())
    {
        FWidget->setUpdatesEnabled(false);
    }
    ~TSuspendedDrawing() { FWidget->setUpdatesEnabled(FWasEnabled); }
    TSuspendedDrawing(const TSuspendedDrawing&) = delete;
    TSuspendedDrawing& operator=(const TSuspendedDrawing&) = delete;

private:
    QWidget* FWidget;
    bool FWasEnabled;
};

} // namespace

TConfigForm::TConfigForm(TIniFile& ini, IDialogs& dialogs, QWidget* parent)
    : TConfigForm(ini, dialogs, JoystickInterfaceClass, MidiInterfaceClass, parent)
{
}

TConfigForm::TConfigForm(TIniFile& ini, IDialogs& dialogs, TJoystickInterfaceClass joysticks,
                         TMidiInterfaceClass midiClass, QWidget* parent)
    : QDialog(parent), FIni(ini), FLoaded(std::make_unique<TIniFile>(QString())), FDialogs(dialogs),
      FJoystickClass(joysticks), FMidiClass(midiClass),
      FErrorLog([this](const QString& message) { FDialogs.ShowError(this, message); })
{
    CreateControls();
    FormCreate();
}

TConfigForm::~TConfigForm() = default;

int TConfigForm::MonitorCount() const
{
    return std::max(1, static_cast<int>(QGuiApplication::screens().size()));
}

void TConfigForm::CreateControls()
{
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(QStringLiteral("Brondalo Configuration"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ClientWidth, ClientHeight);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(FontPixelSize);
    setFont(font);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlTop"));
    panel->setGeometry(0, 0, ClientWidth, PanelHeight);

    tvMenu = new TPageTree(QStringLiteral("tvMenu"), panel);
    tvMenu->setGeometry(0, 0, TreeWidth, PanelHeight);
    tvMenu->setHeaderHidden(true);
    // Narrow enough for the deepest fixed node beside a vertical scroll bar.
    tvMenu->setIndentation(TreeIndentation);
    tvMenu->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvMenu->setSelectionMode(QAbstractItemView::SingleSelection);

    pcConfig = new QStackedWidget(panel);
    pcConfig->setObjectName(QStringLiteral("pcConfig"));
    pcConfig->setGeometry(TreeWidth, 0, ClientWidth - TreeWidth, PanelHeight);
    pcConfig->setFrameShape(QFrame::StyledPanel);
    // Made before the buttons: Qt's focus chain follows creation, and Tab
    // goes from the tree to the page shown, then to "Save" and "Cancel".
    CreatePages();

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(8, 338, 424, 21);

    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setGeometry(438, 336, 75, 25);
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(520, 336, 75, 25);

    BuildMenuTree();

    connect(tvMenu, &QTreeWidget::currentItemChanged, this, &TConfigForm::tvMenuCurrentItemChanged);
    connect(btnSave, &QPushButton::clicked, this, &TConfigForm::btnSaveClick);
    // Cancel, like Esc and the close box, closes without writing or asking.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, &TConfigForm::FormClose);

    CenterOnScreen(*this);
}

// The pages in the order of their indices. A page whose controls are not
// built yet is a bare page with its name, so that the tree and the stack
// already reach it.
void TConfigForm::CreatePages()
{
    AddPage(new TPageWelcome(*this));
    AddPage(new TPagePlaylists(*this));
    AddPage(FHotkeysPage = new TPageHotkeys(*this));
    AddPage(FJoystickPage = new TPageJoystick(*this));
    AddPage(FMidiPage = new TPageMidi(*this, FMidiClass));
    AddPage(new TPageHotDirs(*this));
    AddPage(new TPageLogging(*this));
    AddPage(new TPageDatabase(*this));
    AddPage(new TPageOptions(*this));
    AddPage(new TPageCartwall(*this));
    AddPage(new TPageRemote(*this));
    AddPage(new TPagePlaylist(*this));
    AddPage(new TPagePlayer(*this));
    AddPage(new TPageBrowser(*this));
}

void TConfigForm::AddPage(TConfigPage* page)
{
    FPages.push_back(page);
    pcConfig->addWidget(page);
}

void TConfigForm::BuildMenuTree()
{
    QTreeWidgetItem* root =
        SetNodeState(new QTreeWidgetItem(tvMenu, QStringList{QStringLiteral("Configuration")}), piWelcome);
    AddNode(root, QStringLiteral("Playlists"), piPlaylists);
    AddNode(root, QStringLiteral("Cartwall"), piCartwall);
    AddNode(root, QStringLiteral("Browser"), piBrowser);
    QTreeWidgetItem* faderstart = AddNode(root, QStringLiteral("Faderstart"), piNone);
    AddNode(faderstart, QStringLiteral("Joystick/Gameport"), piJoystick);
    AddNode(faderstart, QStringLiteral("Hotkeys"), piHotkeys);
    AddNode(faderstart, QStringLiteral("MIDI"), piMidi);
    AddNode(root, QStringLiteral("HotDirs"), piHotDirs);
    AddNode(root, QStringLiteral("Logging"), piLogging);
    AddNode(root, QStringLiteral("Database"), piDatabase);
    AddNode(root, QStringLiteral("Remote Control"), piRemote);
    AddNode(root, QStringLiteral("Miscellaneous"), piOptions);
}

// Each step runs on its own: one that fails shows its message and the later
// steps still run, so the window never holds its initial values where the
// file had others, which a save would write over the file's.
void TConfigForm::FormCreate()
{
    const auto step = [this](auto&& action) { RunHandler(FDialogs, this, action); };
    step([this] { FMidiPage->OpenMidiInputs(); });
    step([this] { ReadConfiguration(); });
    step([this] {
        UseLanguage(LoadStartLanguage(Ini()));
        TranslateComponent(this);
    });
    step([this] { FJoystickPage->BuildJoystickTree(); });
    step([this] { LoadConfiguration(); });
    for (TConfigPage* page : FPages) step([page] { page->LoadControls(); });
    for (TConfigPage* page : FPages) step([page] { page->UpdateEnabledStates(); });
    step([this] { BuildActionList(); });
    step([this] {
        // The last node with the playlists' state index; only "Playlists" has it.
        FPlaylistsNode = nullptr;
        for (QTreeWidgetItemIterator it(tvMenu); *it; ++it)
            if (TPageTree::StateIndex(*it) == piPlaylists) FPlaylistsNode = *it;
    });
    step([this] { UpdatePlaylistNodes(); });
    step([this] { ShowWelcomePage(); });
    step([this] { tvMenu->expandAll(); });
}

// Every load reads the one copy of the file taken here. A file that cannot
// be read leaves the copy empty: the window shows the initial values, and
// the save is refused with the reason.
void TConfigForm::ReadConfiguration()
{
    try {
        FLoaded = FIni.Snapshot();
    } catch (const EBrondalo& error) {
        FLoadFailure = error.Message();
        throw EBrondalo(Format(_("The configuration could not be loaded: %s\nThe window shows the initial values, "
                                 "and saving is refused, so that they do not replace the file's."),
                               {FLoadFailure}));
    }
}

void TConfigForm::LoadConfiguration()
{
    if (!FLoadFailure.isEmpty()) return;
    const TConfigProblems problems = LoadConfig(Ini(), MonitorCount(), FConfig);
    FConfigLoaded = true;
    if (!problems.empty()) FDialogs.ShowError(this, ConfigProblemsText(problems));
}

void TConfigForm::ShowWelcomePage()
{
    pcConfig->setCurrentIndex(piWelcome);
    tvMenu->setCurrentItem(tvMenu->topLevelItem(0));
}

void TConfigForm::BuildActionList()
{
    TActionListInputs inputs;
    const int playlistCount = std::clamp(FConfig.PlaylistCount, 1, MaxPlaylists);
    for (int p = 0; p < playlistCount; ++p) inputs.PlayerCounts.push_back(std::clamp(FConfig.FPlayerCount[p], 1, MaxPlayers));
    inputs.CartwallEnabled = FConfig.Cartwall.Enabled;
    inputs.CartwallCountX = FConfig.Cartwall.PlayerCountX;
    inputs.CartwallCountY = FConfig.Cartwall.PlayerCountY;
    FActionList = BuildActionNames(inputs);

    ReplaceActionItems(FHotkeysPage->ActionBox(), FActionList);
    ReplaceActionItems(FMidiPage->ActionBox(), FActionList);
    const QString none = _("(none)");
    ReplaceActionItems(FJoystickPage->ButtonUpBox(), FActionList, none);
    ReplaceActionItems(FJoystickPage->ButtonDownBox(), FActionList, none);
}

void TConfigForm::UpdatePlaylistNodes()
{
    if (!FPlaylistsNode) return;
    const TSuspendedDrawing suspended(tvMenu);
    qDeleteAll(FPlaylistsNode->takeChildren());
    const int count = std::clamp(FConfig.PlaylistCount, 1, MaxPlaylists);
    for (int i = 0; i < count; ++i) {
        AddNode(FPlaylistsNode, QStringLiteral("Playlist ") + QString::number(i + 1), piPlaylist);
        UpdatePlayerNodes(i);
    }
    tvMenu->expandAll();
}

void TConfigForm::UpdatePlayerNodes(int playlistIndex)
{
    if (!FPlaylistsNode || playlistIndex < 0 || playlistIndex >= FPlaylistsNode->childCount()) return;
    QTreeWidgetItem* playlistNode = FPlaylistsNode->child(playlistIndex);
    const TSuspendedDrawing suspended(tvMenu);
    qDeleteAll(playlistNode->takeChildren());
    const int count = std::clamp(FConfig.FPlayerCount[playlistIndex], 1, MaxPlayers);
    for (int j = 0; j < count; ++j)
        AddNode(playlistNode, QStringLiteral("Player ") + QString::number(j + 1), piPlayer);
    tvMenu->expandAll();
}

void TConfigForm::ShowStatus(const QString& text)
{
    lblStatus->setText(text);
    repaint();
}

QTreeWidgetItem* TConfigForm::CurrentNode() const
{
    return tvMenu->currentItem();
}

void TConfigForm::tvMenuCurrentItemChanged(QTreeWidgetItem* current)
{
    RunHandler(FDialogs, this, [this, current] { tvMenuChange(current); });
}

// The page's show handler runs after every selection, also when the page is
// shown already: another playlist's or player's node shows its values on the
// same page.
void TConfigForm::tvMenuChange(QTreeWidgetItem* node)
{
    if (!node) return;
    const int page = TPageTree::StateIndex(node);
    if (page < 0 || page >= ConfigPageCount) return;
    pcConfig->setCurrentIndex(page);
    FPages[static_cast<size_t>(page)]->ShowPage();
    emit PageShown(page);
}

void TConfigForm::btnSaveClick()
{
    RunHandler(FDialogs, this, [this] {
        // The window would hold its initial values where the file has others.
        if (!FConfigLoaded) {
            QString message = _("The configuration could not be loaded, so it is not saved: saving would replace "
                                "the values in the file with the initial ones.");
            if (!FLoadFailure.isEmpty()) message += QStringLiteral("\n") + FLoadFailure;
            throw EBrondalo(message);
        }
        for (TConfigPage* page : FPages) page->StoreControls();
        SaveConfig(FIni, FConfig, {FJoystickPage->Joysticks(), FMidiPage->MidiInputOpen()});
        accept();
    });
}

void TConfigForm::FormClose()
{
    RunHandler(FDialogs, this, [this] { FMidiPage->CloseMidiInputs(); });
}
