#pragma once

#include "audio/OutputDevice.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The whole configuration as the main window holds it between load and
// save: plain values, so that loading and saving need no widgets and the
// window only copies between this structure and its controls.

constexpr int MaxPlaylists = 10;
constexpr int MaxPlayers = 10;  // per playlist

template <typename T>
using TPerPlaylist = std::array<T, MaxPlaylists>;
template <typename T>
using TPerPlayer = std::array<std::array<T, MaxPlayers>, MaxPlaylists>;

// An output device as the file stores it. A stored text that is not a device
// text is kept in UnreadText and saved as it stood, so a typo costs the
// operator nothing; choosing a device (Choose) replaces it.
struct TConfigDevice {
    TOutputDevice Device;
    std::optional<QString> UnreadText;

    QString Text() const { return UnreadText ? *UnreadText : Device.GetText(); }
    void Choose(const TOutputDevice& device)
    {
        Device = device;
        UnreadText.reset();
    }
};

// A playlist's font as text, size and style, kept even when this machine
// lacks the face.
struct TPlaylistFont {
    QString Name = QStringLiteral("MS Sans Serif");
    std::int32_t Size = 16;   // points
    std::int32_t Style = 0;   // 1 bold, 2 italic, 4 underline, 8 strike-out
};

// One row of the hotkeys list: the shortcut's display text, the action and
// the code text exactly as stored ("$41" stays "$41").
struct THotkeyRow {
    QString Caption;
    QString Action;
    QString CodeText;
};

// One row of the MIDI list: the message text as stored (it keeps the letter
// case of its digits), the action and the event code.
struct TMidiRow {
    QString Caption;
    QString Action;
    std::uint32_t Code = 0;
};

// A list entry whose key text could not be read: it is no row of the list,
// but it is shown after the rows with its text as it stands, and written
// back as it stood, after the rows.
struct TUnreadListEntry {
    QString KeyText;
    QString Action;
};

// A playlist or player count whose text could not be read. The window
// shows Shown in its place; as long as the count is still Shown at the
// save, the text is written back as it stood and the sections of the
// playlists or players beyond it are kept, since the count may have named
// more of them than the window shows.
struct TUnreadCount {
    QString Text;
    std::int32_t Shown = 1;
};

struct TConfigData {
    TConfigData();

    // General
    bool AutoLayout = true;
    bool OldBrowserStyle = false;
    std::int32_t PlaylistCount = 1;  // 1 to MaxPlaylists
    std::optional<TUnreadCount> UnreadPlaylistCount;
    QString Locale;                   // the language box: empty when the file has none
    TConfigDevice FExtraPFLDevice;

    // Per playlist
    TPerPlaylist<bool> FPlaylistExtended{};
    TPerPlaylist<bool> FPlaylistBacktiming{};
    TPerPlaylist<bool> FPlaylistProgressBar{};
    TPerPlaylist<bool> FPlaylistComments{};
    TPerPlaylist<bool> FPlaylistAutoLoad{};
    TPerPlaylist<bool> FPlaylistAutoUnload{};
    TPerPlaylist<bool> FPlaylistAutoUnloadEOF{};
    TPerPlaylist<bool> FPlaylistAllowAutomation{};
    TPerPlaylist<std::int32_t> FPlayerCount{};  // 1 to MaxPlayers
    TPerPlaylist<std::optional<TUnreadCount>> UnreadPlayerCount;
    TPerPlaylist<TPlaylistFont> FPlaylistFont;
    TPerPlaylist<bool> FPlaylistToolbarBottom{};

    // Per player
    TPerPlayer<QString> FPlayerName;  // at most 2 characters
    TPerPlayer<std::int32_t> FPlayerColor{};
    TPerPlayer<TConfigDevice> FPlayerDevice;
    TPerPlayer<TConfigDevice> FPlayerPFLDevice;
    TPerPlayer<std::int32_t> FPlayerFlashEOF{};
    TPerPlayer<bool> FPlayerAdvancedPFL{};

    // Lists, each in the order its page keeps it
    std::vector<THotkeyRow> Hotkeys;
    std::vector<TUnreadListEntry> UnreadHotkeys;
    QStringList HotDirs;
    std::vector<TMidiRow> MidiEvents;
    std::vector<TUnreadListEntry> UnreadMidiEvents;

    struct TLogging {
        bool Enabled = false;
        QString Logfile = QStringLiteral("%Y-%M-%D.LOG");
        QString Format = QStringLiteral("%h:%m:%s%tstarte%t%3");
        bool EndLogging = false;
        QString EndLogfile = QStringLiteral("%Y-%M-%D.LOG");
        QString EndFormat = QStringLiteral("%h:%m:%s%tstoppe%t%3");
    } Logging;

    struct TDatabase {
        bool Enabled = false;
        QString Protocol = QStringLiteral("mysql-3.23");
        QString Host;
        QString User;
        QString Password;
        QString Database;
        QString BaseDir;
        bool Logging = false;  // "Log into database"
        QString LoggingStatement;
    } Database;

    struct TOptions {
        std::int32_t Monitor = 1;  // 1-based display number
        bool AutoPFLOff = false;
        std::int32_t PlaybackBuffer = 500;
        std::int32_t FadeOutDuration = 5000;
    } Options;

    struct TCartwall {
        bool Enabled = true;
        bool OwnWindow = false;
        std::int32_t PlayerCountX = 3;
        std::int32_t PlayerCountY = 5;
        bool Logging = true;
        std::int32_t FlashEOF = 0;
        QStringList Favorites;
    } Cartwall;
    TConfigDevice FCartwallDevice;
    TConfigDevice FCartwallPFLDevice;

    struct TRemote {
        bool Enabled = false;
        QString Port = QStringLiteral("9300");  // the edit box's text
    } Remote;

    struct TBrowser {
        bool Clock = false;
        bool LEDClock = false;
        bool Logo = false;
        QString LogoFilename;
    } Browser;
};

// The first count characters of text, a character being what the operator
// sees as one (a letter with its accents, a pair of surrogates).
QString FirstCharacters(const QString& text, int count);

// The order in which the hotkeys and MIDI lists keep their rows: by caption,
// without regard to letter case.
bool CaptionBefore(const QString& a, const QString& b);
