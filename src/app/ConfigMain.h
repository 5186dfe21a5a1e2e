#pragma once

#include "app/ConfigData.h"
#include "input/JoystickInterface.h"
#include "input/MidiInterface.h"
#include "platform/core/Errors.h"
#include "platform/ini/IniFile.h"

#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

class IDialogs;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidgetItem;
class TConfigPage;
class TPageHotkeys;
class TPageJoystick;
class TPageMidi;
class TPageTree;

// The pages of pcConfig by index; a node of the page tree holds the index
// of the page it selects as its state index.
enum TConfigPageIndex : int {
    piNone = -1,  // a node that selects no page and cannot be selected
    piWelcome = 0,
    piPlaylists = 1,
    piHotkeys = 2,
    piJoystick = 3,
    piMidi = 4,
    piHotDirs = 5,
    piLogging = 6,
    piDatabase = 7,
    piOptions = 8,
    piCartwall = 9,
    piRemote = 10,
    piPlaylist = 11,
    piPlayer = 12,
    piBrowser = 13,
    ConfigPageCount = 14,
};

// The configuration utility's main window: a tree of page names selecting
// one page of a page stack. The configuration is loaded once, while the
// window is created; "Save" writes it and closes the window, "Cancel", Esc
// and the close box close it without writing. Every way out runs the close
// handling (finished).
class TConfigForm : public QDialog {
    Q_OBJECT
public:
    // Loads the configuration from ini; errors go to dialogs, and the
    // window opens all the same.
    TConfigForm(TIniFile& ini, IDialogs& dialogs, QWidget* parent = nullptr);
    // The same with the joysticks and the MIDI inputs listed and opened
    // through other classes than the ones in use.
    TConfigForm(TIniFile& ini, IDialogs& dialogs, TJoystickInterfaceClass joysticks,
                TMidiInterfaceClass midiClass = MidiInterfaceClass, QWidget* parent = nullptr);
    ~TConfigForm() override;

    TConfigData& Config() { return FConfig; }
    IDialogs& Dialogs() { return FDialogs; }
    // The configuration as it was read at the start; every load reads it.
    const TIniFile& Ini() const { return *FLoaded; }
    // The class whose attached joysticks the joystick page lists.
    TJoystickInterfaceClass JoystickClass() const { return FJoystickClass; }
    // The number of displays, at least 1.
    int MonitorCount() const;

    // The action vocabulary as last built.
    const QStringList& ActionList() const { return FActionList; }
    // Rebuilds the vocabulary from the playlist and player counts and the
    // cartwall settings, and refills the action boxes of the pages.
    void BuildActionList();

    // Rebuild the "Playlist %d" nodes from the playlist count, and the
    // "Player %d" nodes of one playlist from its player count.
    void UpdatePlaylistNodes();
    void UpdatePlayerNodes(int playlistIndex);

    // Shows text in the status line at once, also while the window is busy.
    void ShowStatus(const QString& text);

    // The selected node of the page tree, or null.
    QTreeWidgetItem* CurrentNode() const;

signals:
    // A node of the page tree has shown its page and run its show handler.
    void PageShown(int pageIndex);

private:
    void CreateControls();
    void CreatePages();
    void AddPage(TConfigPage* page);
    void BuildMenuTree();

    void FormCreate();
    void ReadConfiguration();
    void LoadConfiguration();
    void ShowWelcomePage();

    void tvMenuCurrentItemChanged(QTreeWidgetItem* current);
    void tvMenuChange(QTreeWidgetItem* node);
    void btnSaveClick();
    void FormClose();

    TIniFile& FIni;
    std::unique_ptr<TIniFile> FLoaded;
    QString FLoadFailure;
    IDialogs& FDialogs;
    TJoystickInterfaceClass FJoystickClass;
    TMidiInterfaceClass FMidiClass;
    TConfigData FConfig;
    bool FConfigLoaded = false;
    // What an event handler of any unit raises while the window is open is
    // shown in its error box.
    TErrorLogScope FErrorLog;
    QStringList FActionList;

    TPageTree* tvMenu = nullptr;
    QStackedWidget* pcConfig = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QTreeWidgetItem* FPlaylistsNode = nullptr;

    std::vector<TConfigPage*> FPages;  // by page index
    TPageHotkeys* FHotkeysPage = nullptr;
    TPageJoystick* FJoystickPage = nullptr;
    TPageMidi* FMidiPage = nullptr;
};
