/*
 * Reads the configuration from an ini file into TConfigData and writes it back. Loading goes
 * through TConfigReader, which reads from a snapshot copy. For a count, device or list entry it
 * cannot parse, it keeps the stored text and adds the value to a problems list, so the save can
 * write that text unchanged. Saving checks the remote port first. It then writes every section
 * inside one batch, which is committed at the end or cancelled when anything throws. Most savers
 * erase their section before writing it, so keys they do not write are dropped.
 */
#include "app/ConfigFile.h"

#include "audio/AudioInterface.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/keyboard/ShortCuts.h"
#include "platform/text/TextUtils.h"

#include <algorithm>

namespace {

// Section names shared by load and save. Renaming one changes both the key that is read and the
// key that is written.
const QString General = QStringLiteral("General");
const QString ExtraPFL = QStringLiteral("ExtraPFL");
const QString Hotkeys = QStringLiteral("Hotkeys");
const QString HotDirs = QStringLiteral("HotDirs");
const QString Logging = QStringLiteral("Logging");
const QString Midi = QStringLiteral("MIDI");
const QString Database = QStringLiteral("Database");
const QString Options = QStringLiteral("Options");
const QString Cartwall = QStringLiteral("Cartwall");
const QString Joysticks = QStringLiteral("Joysticks");
const QString Remote = QStringLiteral("Remote");
const QString Browser = QStringLiteral("Browser");

// Numbered from 0 like the arrays: playlist 0 is "Playlist0", so the tenth is "Playlist9".
QString PlaylistSection(int n)
{
    return QStringLiteral("Playlist") + QString::number(n);
}

// For example, PlayerSection(2, 3) gives "Player2_3"; both indices are 0-based.
QString PlayerSection(int n, int m)
{
    return QStringLiteral("Player") + QString::number(n) + QLatin1Char('_') + QString::number(m);
}

QString JoystickSection(const QString& guidText)
{
    return QStringLiteral("Joystick ") + guidText;
}

// Numbered("Key", 5) gives "Key5". The lists start at 0, while joystick buttons pass 1-based
// numbers.
QString Numbered(const char* key, qsizetype i)
{
    return QLatin1String(key) + QString::number(i);
}

// The reads of load group C, collecting the values that fail.
class TConfigReader {
public:
    // The default device text is fetched once here, so every device key missing from the file gets
    // the same text during one load. The reader keeps references to ini and problems, and both
    // must outlive it.
    TConfigReader(const TIniFile& ini, TConfigProblems& problems)
        : FIni(ini), FProblems(problems), FDefaultDevice(DefaultAudioDevice())
    {
    }

    // These three plain reads add nothing to the problems list. Only Count, the device reads and
    // explicit Problem calls report values.
    bool Switch(const QString& section, const QString& key, bool Default) const
    {
        return FIni.ReadSwitch(section, key, Default);
    }
    std::int32_t Integer(const QString& section, const QString& key, std::int32_t Default) const
    {
        return FIni.ReadInteger(section, key, Default);
    }
    QString Text(const QString& section, const QString& key, const QString& Default) const
    {
        return FIni.ReadString(section, key, Default);
    }

    // A count brought into 1 to max. A text that is no number gives the
    // default like any integer, but it is listed and kept, since the save
    // would otherwise remove the sections it counts.
    std::int32_t Count(const QString& section, const QString& key, std::int32_t Default, std::int32_t max,
                       std::optional<TUnreadCount>& unread)
    {
        // Reads the raw text with an empty default, so a missing or blank key can be told apart
        // from a bad text. Missing or blank gives Default and no unread count.
        const QString text = Text(section, key, QString());
        std::int32_t value = Default;
        // Cleared first, so an unread count from an earlier load does not survive a key that now
        // parses.
        unread.reset();
        if (!text.isEmpty()) {
            try {
                value = StrToInt(text);
            } catch (const EBrondalo& error) {
                // For example, with text "1O", Default 1 and max 10, the count becomes 1 and
                // unread holds {"1O", 1}. Shown is clamped the same way the returned count is, so
                // KeepsUnread can compare them at the save.
                unread = TUnreadCount{text, std::clamp(Default, 1, max)};
                Problem(section, key, error.Message());
            }
        }
        // Parsed numbers are clamped without a report: "25" playlists gives 10, and "0" gives 1.
        // Such numbers are not kept as unread.
        return std::clamp(value, 1, max);
    }

    // A device text that does not parse is kept as it stands.
    void Device(const QString& section, const QString& key, const QString& Default, TConfigDevice& device)
    {
        // A missing key yields Default, which is then parsed like any stored text.
        const QString text = Text(section, key, Default);
        ParseDevice(text, device, section, key);
    }

    // The player's devices: the PFL device defaults to the output device's
    // text as read, so a bad output device text is not reported twice.
    void PlayerDevices(const QString& section, TConfigDevice& device, TConfigDevice& pflDevice)
    {
        // A missing Device key falls back to the default device. A missing PFLDevice key falls
        // back to the Device text just read, not to the default device.
        const QString deviceText = Text(section, QStringLiteral("Device"), DefaultDevice());
        ParseDevice(deviceText, device, section, QStringLiteral("Device"));
        const QString pflText = Text(section, QStringLiteral("PFLDevice"), deviceText);
        // If the output device failed and the PFL text is the same text, the PFL device is kept
        // unread without a second parse and without a second problem entry. Otherwise it is parsed
        // and any failure is reported under PFLDevice.
        if (device.UnreadText && pflText == deviceText) {
            pflDevice.Device = TOutputDevice();
            pflDevice.UnreadText = pflText;
        } else {
            ParseDevice(pflText, pflDevice, section, QStringLiteral("PFLDevice"));
        }
    }

    // The value of every device key the file lacks.
    const QString& DefaultDevice() const { return FDefaultDevice; }

    // A numbered list: it ends at the first missing or empty key.
    template <typename AddEntry>
    void List(const QString& section, const char* key, AddEntry addEntry) const
    {
        // The index starts at 0. With Key0 and Key1 present and Key2 missing, two entries are
        // added, and a Key3 after that gap is never read.
        for (qsizetype i = 0;; ++i) {
            const QString text = Text(section, Numbered(key, i), QString());
            if (text.isEmpty()) return;
            addEntry(i, text);
        }
    }

    // Problems are appended in read order, which is the order ConfigProblemsText lists them.
    void Problem(const QString& section, const QString& key, const QString& message)
    {
        FProblems.push_back({section, key, message});
    }

private:
    void ParseDevice(const QString& text, TConfigDevice& device, const QString& section, const QString& key)
    {
        // Parsing into a temporary keeps a failed SetText from leaving a half-set device. On
        // failure the device is reset and its text kept. On success, Choose clears any UnreadText
        // left from before.
        TOutputDevice parsed;
        try {
            parsed.SetText(text);
        } catch (const EBrondalo& error) {
            device.Device = TOutputDevice();
            device.UnreadText = text;
            Problem(section, key, error.Message());
            return;
        }
        device.Choose(parsed);
    }

    const TIniFile& FIni;
    TConfigProblems& FProblems;
    const QString FDefaultDevice;
};

// OldBrowserStyle and ExtraPFLDevice belong to General too, but LoadConfig reads them after the
// playlists.
void LoadGeneral(TConfigReader& read, const TConfigData& defaults, TConfigData& data)
{
    data.AutoLayout = read.Switch(General, QStringLiteral("AutoLayout"), defaults.AutoLayout);
    data.PlaylistCount = read.Count(General, QStringLiteral("PlaylistCount"), defaults.PlaylistCount, MaxPlaylists,
                                    data.UnreadPlaylistCount);
    data.Locale = read.Text(General, QStringLiteral("Locale"), defaults.Locale);
}

void LoadPlaylist(TConfigReader& read, const TConfigData& defaults, int n, TConfigData& data)
{
    const QString section = PlaylistSection(n);
    // Only the exact text "Extended" selects the extended view. A missing key or any other text
    // gives the simple view, whatever the defaults hold.
    data.FPlaylistExtended[n] =
        read.Text(section, QStringLiteral("ViewMode"), QStringLiteral("Simple")) == QLatin1String("Extended");
    data.FPlaylistBacktiming[n] = read.Switch(section, QStringLiteral("Backtiming"), defaults.FPlaylistBacktiming[n]);
    data.FPlaylistProgressBar[n] = read.Switch(section, QStringLiteral("ProgressBar"), defaults.FPlaylistProgressBar[n]);
    data.FPlaylistComments[n] = read.Switch(section, QStringLiteral("Comments"), defaults.FPlaylistComments[n]);
    data.FPlaylistAutoLoad[n] = read.Switch(section, QStringLiteral("AutoLoad"), defaults.FPlaylistAutoLoad[n]);
    data.FPlaylistAutoUnload[n] = read.Switch(section, QStringLiteral("AutoUnload"), defaults.FPlaylistAutoUnload[n]);
    data.FPlaylistAutoUnloadEOF[n] =
        read.Switch(section, QStringLiteral("AutoUnloadEOF"), defaults.FPlaylistAutoUnloadEOF[n]);
    data.FPlaylistAllowAutomation[n] =
        read.Switch(section, QStringLiteral("AllowAutomation"), defaults.FPlaylistAllowAutomation[n]);
    data.FPlayerCount[n] = read.Count(section, QStringLiteral("PlayerCount"), defaults.FPlayerCount[n], MaxPlayers,
                                      data.UnreadPlayerCount[n]);
    // A missing key reads as "Bottom"; any text other than exactly "Bottom" puts the toolbar at
    // the top.
    data.FPlaylistToolbarBottom[n] =
        read.Text(section, QStringLiteral("Toolbar"), QStringLiteral("Bottom")) == QLatin1String("Bottom");
    TPlaylistFont& font = data.FPlaylistFont[n];
    const TPlaylistFont& defaultFont = defaults.FPlaylistFont[n];
    font.Name = read.Text(section, QStringLiteral("FontName"), defaultFont.Name);
    font.Size = read.Integer(section, QStringLiteral("FontSize"), defaultFont.Size);
    // Only the low 8 bits of the style are kept: a stored 257 becomes 1 (bold).
    font.Style = read.Integer(section, QStringLiteral("FontStyle"), defaultFont.Style) & 0xFF;
}

void LoadPlayer(TConfigReader& read, const TConfigData& defaults, int n, int m, TConfigData& data)
{
    const QString section = PlayerSection(n, m);
    // The name is cut to its first two visible characters, so an accented letter or a surrogate
    // pair counts as one.
    data.FPlayerName[n][m] = FirstCharacters(read.Text(section, QStringLiteral("Name"), defaults.FPlayerName[n][m]), 2);
    data.FPlayerColor[n][m] = read.Integer(section, QStringLiteral("Color"), defaults.FPlayerColor[n][m]);
    // Both devices go through PlayerDevices, so the PFL default follows the output device text
    // read here.
    read.PlayerDevices(section, data.FPlayerDevice[n][m], data.FPlayerPFLDevice[n][m]);
    data.FPlayerFlashEOF[n][m] = read.Integer(section, QStringLiteral("FlashEOF"), defaults.FPlayerFlashEOF[n][m]);
    data.FPlayerAdvancedPFL[n][m] =
        read.Switch(section, QStringLiteral("AdvancedPFL"), defaults.FPlayerAdvancedPFL[n][m]);
}

void LoadLogging(TConfigReader& read, const TConfigData::TLogging& defaults, TConfigData::TLogging& logging)
{
    logging.Enabled = read.Switch(Logging, QStringLiteral("Enabled"), defaults.Enabled);
    logging.Logfile = read.Text(Logging, QStringLiteral("Logfile"), defaults.Logfile);
    logging.Format = read.Text(Logging, QStringLiteral("Format"), defaults.Format);
    logging.EndLogging = read.Switch(Logging, QStringLiteral("EndLogging"), defaults.EndLogging);
    logging.EndLogfile = read.Text(Logging, QStringLiteral("EndLogfile"), defaults.EndLogfile);
    logging.EndFormat = read.Text(Logging, QStringLiteral("EndFormat"), defaults.EndFormat);
}

void LoadLists(TConfigReader& read, TConfigData& data)
{
    // Each list is cleared before reading, so loading into the same data twice does not append.
    data.HotDirs.clear();
    read.List(HotDirs, "Item", [&](qsizetype, const QString& folder) { data.HotDirs << folder; });

    data.Hotkeys.clear();
    data.UnreadHotkeys.clear();
    read.List(Hotkeys, "Key", [&](qsizetype i, const QString& codeText) {
        // The action shares the key's index. A missing action gives an empty text, but it does not
        // end the list.
        const QString action = read.Text(Hotkeys, Numbered("Action", i), QString());
        try {
            // The code text is converted with StrToInt and turned into a display caption. The code
            // text itself is stored unchanged, so the save writes back exactly what was read.
            data.Hotkeys.push_back({ShortCutToText(StrToInt(codeText)), action, codeText});
        } catch (const EBrondalo& error) {
            // A key that does not convert is kept with its action as an unread entry. The save
            // writes it after the sorted rows.
            data.UnreadHotkeys.push_back({codeText, action});
            read.Problem(Hotkeys, Numbered("Key", i), error.Message());
        }
    });
    // A stable sort, so rows with equal captions keep their file order. SaveRows sorts the same
    // way, so a load followed by a save keeps the order.
    std::stable_sort(data.Hotkeys.begin(), data.Hotkeys.end(),
                     [](const THotkeyRow& a, const THotkeyRow& b) { return CaptionBefore(a.Caption, b.Caption); });

    data.MidiEvents.clear();
    data.UnreadMidiEvents.clear();
    read.List(Midi, "Message", [&](qsizetype i, const QString& message) {
        const QString action = read.Text(Midi, Numbered("Action", i), QString());
        try {
            // The stored message carries no '$'; one is prefixed only for the conversion. The row
            // keeps the stored text as its caption, letter case included.
            const auto code = static_cast<std::uint32_t>(StrToInt(QLatin1Char('$') + message));
            data.MidiEvents.push_back({message, action, code});
        } catch (const EBrondalo& error) {
            data.UnreadMidiEvents.push_back({message, action});
            read.Problem(Midi, Numbered("Message", i), error.Message());
        }
    });
    std::stable_sort(data.MidiEvents.begin(), data.MidiEvents.end(),
                     [](const TMidiRow& a, const TMidiRow& b) { return CaptionBefore(a.Caption, b.Caption); });
}

// The Driver key, then the default protocol, serve as the fallback for Protocol. SaveDatabase
// writes only Protocol.
void LoadDatabase(TConfigReader& read, const TConfigData::TDatabase& defaults, TConfigData::TDatabase& database)
{
    database.Enabled = read.Switch(Database, QStringLiteral("Enabled"), defaults.Enabled);
    const QString driver = read.Text(Database, QStringLiteral("Driver"), defaults.Protocol);
    database.Protocol = read.Text(Database, QStringLiteral("Protocol"), driver);
    database.Host = read.Text(Database, QStringLiteral("Host"), defaults.Host);
    database.User = read.Text(Database, QStringLiteral("User"), defaults.User);
    database.Password = read.Text(Database, QStringLiteral("Password"), defaults.Password);
    database.Database = read.Text(Database, QStringLiteral("Database"), defaults.Database);
    database.BaseDir = read.Text(Database, QStringLiteral("BaseDir"), defaults.BaseDir);
    database.LoggingStatement = read.Text(Database, QStringLiteral("LoggingStatement"), defaults.LoggingStatement);
    // No key stores the logging switch. It is on exactly when a non-empty statement is stored, and
    // SaveDatabase writes the statement only while it is on.
    database.Logging = !database.LoggingStatement.isEmpty();
}

void LoadOptions(TConfigReader& read, const TConfigData::TOptions& defaults, int monitorCount,
                 TConfigData::TOptions& options)
{
    // Clamped into 1 to monitorCount: a stored 3 with 2 monitors gives 2, and 0 gives 1. When
    // monitorCount is 0, the outer max still yields 1.
    options.Monitor = std::max(std::min(read.Integer(Options, QStringLiteral("Monitor"), defaults.Monitor), monitorCount), 1);
    options.AutoPFLOff = read.Switch(Options, QStringLiteral("AutoPFLOff"), defaults.AutoPFLOff);
    options.PlaybackBuffer = read.Integer(Options, QStringLiteral("PlaybackBuffer"), defaults.PlaybackBuffer);
    options.FadeOutDuration = read.Integer(Options, QStringLiteral("FadeOutDuration"), defaults.FadeOutDuration);
}

void LoadCartwall(TConfigReader& read, const TConfigData& defaults, TConfigData& data)
{
    TConfigData::TCartwall& cartwall = data.Cartwall;
    cartwall.Enabled = read.Switch(Cartwall, QStringLiteral("Enabled"), defaults.Cartwall.Enabled);
    cartwall.OwnWindow = read.Switch(Cartwall, QStringLiteral("OwnWindow"), defaults.Cartwall.OwnWindow);
    cartwall.PlayerCountX = read.Integer(Cartwall, QStringLiteral("PlayerCountX"), defaults.Cartwall.PlayerCountX);
    cartwall.PlayerCountY = read.Integer(Cartwall, QStringLiteral("PlayerCountY"), defaults.Cartwall.PlayerCountY);
    cartwall.Logging = read.Switch(Cartwall, QStringLiteral("Logging"), defaults.Cartwall.Logging);
    // Both cartwall devices default to the machine's default device. Failures are reported under
    // Cartwall, Device or PFLDevice.
    read.Device(Cartwall, QStringLiteral("Device"), read.DefaultDevice(), data.FCartwallDevice);
    read.Device(Cartwall, QStringLiteral("PFLDevice"), read.DefaultDevice(), data.FCartwallPFLDevice);
    cartwall.FlashEOF = read.Integer(Cartwall, QStringLiteral("FlashEOF"), defaults.Cartwall.FlashEOF);
    cartwall.Favorites.clear();
    // Favorites are cleared first. They run from Favorite0 up to the first missing or empty key.
    read.List(Cartwall, "Favorite", [&](qsizetype, const QString& file) { cartwall.Favorites << file; });
}

void LoadRemote(TConfigReader& read, const TConfigData::TRemote& defaults, TConfigData::TRemote& remote)
{
    remote.Enabled = read.Switch(Remote, QStringLiteral("Enabled"), defaults.Enabled);
    // Read as a number and stored as text for the edit box. The default text "9300" is converted
    // so that ReadInteger gets an integer default.
    remote.Port = IntToStr(read.Integer(Remote, QStringLiteral("Port"), StrToInt(defaults.Port)));
}

void LoadBrowser(TConfigReader& read, const TConfigData::TBrowser& defaults, TConfigData::TBrowser& browser)
{
    browser.Clock = read.Switch(Browser, QStringLiteral("Clock"), defaults.Clock);
    browser.LEDClock = read.Switch(Browser, QStringLiteral("LEDClock"), defaults.LEDClock);
    browser.Logo = read.Switch(Browser, QStringLiteral("Logo"), defaults.Logo);
    browser.LogoFilename = read.Text(Browser, QStringLiteral("LogoFilename"), defaults.LogoFilename);
}

// The port is checked before the first write, so a typo leaves the file as
// it was and the operator can correct it and save again.
std::int32_t RemotePortNumber(const QString& text)
{
    // For example, "70000" and "0" raise the error below, and a text that is no number already
    // throws inside StrToInt. SaveConfig calls this before the batch starts.
    const std::int32_t port = StrToInt(text);
    if (port < 1 || port > 65535)
        throw EBrondalo(Format(_("The remote port %d is not a number from 1 to 65535."), {port}));
    return port;
}

// Whether an unread count is still the one the window showed for it.
bool KeepsUnread(const std::optional<TUnreadCount>& unread, std::int32_t count)
{
    // True only while an unread text exists and the operator left the count at the value shown.
    // With Shown 1 and the count still 1 the text is kept; after a change to 3, the number 3 is
    // written instead.
    return unread && unread->Shown == count;
}

void WriteCount(TIniFile& ini, const QString& section, const QString& key, std::int32_t count,
                const std::optional<TUnreadCount>& unread)
{
    if (KeepsUnread(unread, count))
        ini.WriteString(section, key, unread->Text);
    else
        ini.WriteInteger(section, key, count);
}

void SaveGeneral(TIniFile& ini, const TConfigData& data)
{
    // Erasing first drops any General key not written below.
    ini.EraseSection(General);
    ini.WriteSwitch(General, QStringLiteral("AutoLayout"), data.AutoLayout);
    ini.WriteSwitch(General, QStringLiteral("OldBrowserStyle"), data.OldBrowserStyle);
    WriteCount(ini, General, QStringLiteral("PlaylistCount"), data.PlaylistCount, data.UnreadPlaylistCount);
    ini.WriteString(General, QStringLiteral("ExtraPFLDevice"), data.FExtraPFLDevice.Text());
    ini.WriteString(General, QStringLiteral("Locale"), data.Locale);
}

void SavePlaylist(TIniFile& ini, const TConfigData& data, int n)
{
    const QString section = PlaylistSection(n);
    // The section is erased before the count check, so a playlist beyond the count loses its
    // section. SaveSections skips this call entirely when an unread count keeps those sections.
    ini.EraseSection(section);
    if (n >= data.PlaylistCount) return;
    ini.WriteString(section, QStringLiteral("ViewMode"),
                    data.FPlaylistExtended[n] ? QStringLiteral("Extended") : QStringLiteral("Simple"));
    ini.WriteSwitch(section, QStringLiteral("Backtiming"), data.FPlaylistBacktiming[n]);
    ini.WriteSwitch(section, QStringLiteral("ProgressBar"), data.FPlaylistProgressBar[n]);
    ini.WriteSwitch(section, QStringLiteral("Comments"), data.FPlaylistComments[n]);
    ini.WriteSwitch(section, QStringLiteral("AutoLoad"), data.FPlaylistAutoLoad[n]);
    ini.WriteSwitch(section, QStringLiteral("AutoUnload"), data.FPlaylistAutoUnload[n]);
    ini.WriteSwitch(section, QStringLiteral("AutoUnloadEOF"), data.FPlaylistAutoUnloadEOF[n]);
    ini.WriteSwitch(section, QStringLiteral("AllowAutomation"), data.FPlaylistAllowAutomation[n]);
    WriteCount(ini, section, QStringLiteral("PlayerCount"), data.FPlayerCount[n], data.UnreadPlayerCount[n]);
    ini.WriteString(section, QStringLiteral("FontName"), data.FPlaylistFont[n].Name);
    ini.WriteInteger(section, QStringLiteral("FontSize"), data.FPlaylistFont[n].Size);
    ini.WriteInteger(section, QStringLiteral("FontStyle"), data.FPlaylistFont[n].Style);
    ini.WriteString(section, QStringLiteral("Toolbar"),
                    data.FPlaylistToolbarBottom[n] ? QStringLiteral("Bottom") : QStringLiteral("Top"));
}

void SavePlayer(TIniFile& ini, const TConfigData& data, int n, int m)
{
    const QString section = PlayerSection(n, m);
    // As with playlists, players beyond either count are erased and left empty.
    ini.EraseSection(section);
    if (n >= data.PlaylistCount || m >= data.FPlayerCount[n]) return;
    ini.WriteString(section, QStringLiteral("Name"), data.FPlayerName[n][m]);
    ini.WriteInteger(section, QStringLiteral("Color"), data.FPlayerColor[n][m]);
    ini.WriteString(section, QStringLiteral("Device"), data.FPlayerDevice[n][m].Text());
    ini.WriteString(section, QStringLiteral("PFLDevice"), data.FPlayerPFLDevice[n][m].Text());
    ini.WriteInteger(section, QStringLiteral("FlashEOF"), data.FPlayerFlashEOF[n][m]);
    ini.WriteSwitch(section, QStringLiteral("AdvancedPFL"), data.FPlayerAdvancedPFL[n][m]);
}

// Rows in caption order, then the entries that could not be read.
template <typename Row>
qsizetype SaveRows(TIniFile& ini, const QString& section, const char* key, std::vector<Row> rows,
                   const std::vector<TUnreadListEntry>& unread, QString Row::*keyText)
{
    // The rows come by value, so sorting here leaves data untouched. keyText picks the field
    // written as the key: CodeText for hotkeys and Caption for MIDI.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return CaptionBefore(a.Caption, b.Caption); });
    qsizetype i = 0;
    for (const Row& row : rows) {
        ini.WriteString(section, Numbered(key, i), row.*keyText);
        ini.WriteString(section, Numbered("Action", i), row.Action);
        ++i;
    }
    // Unread entries continue the numbering after the rows. For example, three rows and one unread
    // entry give Key0 to Key2 for the rows and Key3 for the unread entry.
    for (const TUnreadListEntry& entry : unread) {
        ini.WriteString(section, Numbered(key, i), entry.KeyText);
        ini.WriteString(section, Numbered("Action", i), entry.Action);
        ++i;
    }
    return i;
}

void SaveStrings(TIniFile& ini, const QString& section, const char* key, const QStringList& items)
{
    // Writes from index 0 without erasing; the callers erase the section beforehand.
    for (qsizetype i = 0; i < items.size(); ++i) ini.WriteString(section, Numbered(key, i), items[i]);
}

void SaveLogging(TIniFile& ini, const TConfigData::TLogging& logging)
{
    // Unlike most savers, this one does not erase Logging first, so other keys in that section
    // stay.
    ini.WriteSwitch(Logging, QStringLiteral("Enabled"), logging.Enabled);
    ini.WriteString(Logging, QStringLiteral("Logfile"), logging.Logfile);
    ini.WriteString(Logging, QStringLiteral("Format"), logging.Format);
    ini.WriteSwitch(Logging, QStringLiteral("EndLogging"), logging.EndLogging);
    ini.WriteString(Logging, QStringLiteral("EndLogfile"), logging.EndLogfile);
    ini.WriteString(Logging, QStringLiteral("EndFormat"), logging.EndFormat);
}

void SaveDatabase(TIniFile& ini, const TConfigData::TDatabase& database)
{
    ini.EraseSection(Database);
    // When disabled, only Enabled=false remains, and host, user, password and the other values are
    // removed from the file.
    if (!database.Enabled) {
        ini.WriteSwitch(Database, QStringLiteral("Enabled"), false);
        return;
    }
    ini.WriteString(Database, QStringLiteral("Protocol"), database.Protocol);
    ini.WriteSwitch(Database, QStringLiteral("Enabled"), true);
    ini.WriteString(Database, QStringLiteral("Host"), database.Host);
    ini.WriteString(Database, QStringLiteral("User"), database.User);
    ini.WriteString(Database, QStringLiteral("Password"), database.Password);
    ini.WriteString(Database, QStringLiteral("Database"), database.Database);
    ini.WriteString(Database, QStringLiteral("BaseDir"), database.BaseDir);
    if (database.Logging) ini.WriteString(Database, QStringLiteral("LoggingStatement"), database.LoggingStatement);
}

void SaveOptions(TIniFile& ini, const TConfigData::TOptions& options)
{
    ini.EraseSection(Options);
    ini.WriteInteger(Options, QStringLiteral("Monitor"), options.Monitor);
    ini.WriteSwitch(Options, QStringLiteral("AutoPFLOff"), options.AutoPFLOff);
    ini.WriteInteger(Options, QStringLiteral("PlaybackBuffer"), options.PlaybackBuffer);
    ini.WriteInteger(Options, QStringLiteral("FadeOutDuration"), options.FadeOutDuration);
}

void SaveMidi(TIniFile& ini, const TConfigData& data, bool midiInputOpen)
{
    ini.EraseSection(Midi);
    // The Enabled switch is written true only when MIDI input is open and at least one row or
    // unread entry exists.
    const bool assigned = !data.MidiEvents.empty() || !data.UnreadMidiEvents.empty();
    ini.WriteSwitch(Midi, QStringLiteral("Enabled"), midiInputOpen && assigned);
    SaveRows(ini, Midi, "Message", data.MidiEvents, data.UnreadMidiEvents, &TMidiRow::Caption);
}

void SaveCartwall(TIniFile& ini, const TConfigData& data)
{
    const TConfigData::TCartwall& cartwall = data.Cartwall;
    ini.EraseSection(Cartwall);
    ini.WriteSwitch(Cartwall, QStringLiteral("Enabled"), cartwall.Enabled);
    ini.WriteSwitch(Cartwall, QStringLiteral("OwnWindow"), cartwall.OwnWindow);
    ini.WriteInteger(Cartwall, QStringLiteral("PlayerCountX"), cartwall.PlayerCountX);
    ini.WriteInteger(Cartwall, QStringLiteral("PlayerCountY"), cartwall.PlayerCountY);
    ini.WriteString(Cartwall, QStringLiteral("Device"), data.FCartwallDevice.Text());
    ini.WriteString(Cartwall, QStringLiteral("PFLDevice"), data.FCartwallPFLDevice.Text());
    ini.WriteSwitch(Cartwall, QStringLiteral("Logging"), cartwall.Logging);
    ini.WriteInteger(Cartwall, QStringLiteral("FlashEOF"), cartwall.FlashEOF);
    SaveStrings(ini, Cartwall, "Favorite", cartwall.Favorites);
}

bool HasAssignment(const TConfigJoystick& joystick)
{
    // A joystick counts as assigned when any Down or Up action is non-empty.
    const auto named = [](const QString& action) { return !action.isEmpty(); };
    return std::any_of(joystick.Down.begin(), joystick.Down.end(), named)
        || std::any_of(joystick.Up.begin(), joystick.Up.end(), named);
}

// A joystick whose object could not be created has no GUID text here: its
// section is left as it stands, like that of a joystick not attached.
void SaveJoysticks(TIniFile& ini, const std::vector<TConfigJoystick>& joysticks)
{
    // The index section is rebuilt on each save. Item numbers follow the joystick's position in
    // the vector, so a skipped joystick leaves a gap: assignments at positions 0 and 2 give Item0
    // and Item2.
    ini.EraseSection(Joysticks);
    for (size_t j = 0; j < joysticks.size(); ++j) {
        const TConfigJoystick& joystick = joysticks[j];
        if (joystick.GUIDText.isEmpty()) continue;
        const QString section = JoystickSection(joystick.GUIDText);
        ini.EraseSection(section);
        if (!HasAssignment(joystick)) continue;
        ini.WriteString(Joysticks, Numbered("Item", static_cast<qsizetype>(j)), joystick.GUIDText);
        // Buttons run to the longer of the two lists. QStringList::value gives an empty text past
        // the end of the shorter one, and the 1-based numbers match LoadJoystick.
        const qsizetype buttons = std::max(joystick.Down.size(), joystick.Up.size());
        for (qsizetype b = 0; b < buttons; ++b) {
            ini.WriteString(section, Numbered("Down", b + 1), joystick.Down.value(b));
            ini.WriteString(section, Numbered("Up", b + 1), joystick.Up.value(b));
        }
    }
}

void SaveRemote(TIniFile& ini, const TConfigData::TRemote& remote, std::int32_t port)
{
    ini.EraseSection(Remote);
    ini.WriteSwitch(Remote, QStringLiteral("Enabled"), remote.Enabled);
    // The port arrives already checked by RemotePortNumber.
    ini.WriteInteger(Remote, QStringLiteral("Port"), port);
}

void SaveBrowser(TIniFile& ini, const TConfigData::TBrowser& browser)
{
    ini.EraseSection(Browser);
    ini.WriteSwitch(Browser, QStringLiteral("Clock"), browser.Clock);
    ini.WriteSwitch(Browser, QStringLiteral("LEDClock"), browser.LEDClock);
    ini.WriteSwitch(Browser, QStringLiteral("Logo"), browser.Logo);
    ini.WriteString(Browser, QStringLiteral("LogoFilename"), browser.LogoFilename);
}

void SaveSections(TIniFile& ini, const TConfigData& data, const TConfigSaveInputs& inputs, std::int32_t port)
{
    SaveGeneral(ini, data);
    // When the playlist count is still the unread one shown, sections from PlaylistCount on are
    // neither erased nor written, and their player sections stay as well.
    const bool keepPlaylists = KeepsUnread(data.UnreadPlaylistCount, data.PlaylistCount);
    for (int n = 0; n < MaxPlaylists; ++n) {
        if (n >= data.PlaylistCount && keepPlaylists) continue;
        SavePlaylist(ini, data, n);
        // Players beyond the count are kept only for a counted playlist whose unread player count
        // is unchanged. For example, a count text "x" shown as 1 and left at 1 keeps Player0_1 to
        // Player0_9.
        const bool keepPlayers = n < data.PlaylistCount && KeepsUnread(data.UnreadPlayerCount[n], data.FPlayerCount[n]);
        for (int m = 0; m < MaxPlayers; ++m)
            if (m < data.FPlayerCount[n] || !keepPlayers) SavePlayer(ini, data, n, m);
    }
    // ExtraPFL is only erased; the extra PFL device is written to General by SaveGeneral.
    ini.EraseSection(ExtraPFL);
    ini.EraseSection(Hotkeys);
    SaveRows(ini, Hotkeys, "Key", data.Hotkeys, data.UnreadHotkeys, &THotkeyRow::CodeText);
    ini.EraseSection(HotDirs);
    SaveStrings(ini, HotDirs, "Item", data.HotDirs);
    SaveLogging(ini, data.Logging);
    SaveDatabase(ini, data.Database);
    SaveOptions(ini, data.Options);
    SaveMidi(ini, data, inputs.MidiInputOpen);
    SaveCartwall(ini, data);
    SaveJoysticks(ini, inputs.Joysticks);
    SaveRemote(ini, data.Remote, port);
    SaveBrowser(ini, data.Browser);
}

}  // namespace

QString LoadStartLanguage(const TIniFile& ini)
{
    // Read straight from the ini with "de" as its own default, apart from LoadConfig and the
    // TConfigData defaults.
    return ini.ReadString(General, QStringLiteral("Locale"), QStringLiteral("de"));
}

TConfigJoystick LoadJoystick(const TIniFile& ini, const QString& guidText, int buttonCount)
{
    // Missing keys read as empty texts, so both lists get exactly buttonCount entries. A
    // buttonCount of 0 or less gives empty lists.
    TConfigJoystick joystick{guidText, {}, {}};
    const QString section = JoystickSection(guidText);
    for (int b = 1; b <= buttonCount; ++b) {
        joystick.Up << ini.ReadString(section, Numbered("Up", b), QString());
        joystick.Down << ini.ReadString(section, Numbered("Down", b), QString());
    }
    return joystick;
}

TConfigProblems LoadConfig(const TIniFile& ini, int monitorCount, TConfigData& data)
{
    // Some thousand keys: read from one copy rather than the file each time.
    const std::unique_ptr<TIniFile> snapshot = ini.Snapshot();
    TConfigProblems problems;
    TConfigReader read(*snapshot, problems);
    // A fresh structure supplies the defaults, so a missing key takes the initial value rather
    // than whatever data held before.
    const TConfigData defaults;

    LoadGeneral(read, defaults, data);
    // Every playlist and player section up to the maxima is read, whatever the counts say, so the
    // window has values for any it is set to show.
    for (int n = 0; n < MaxPlaylists; ++n) {
        LoadPlaylist(read, defaults, n, data);
        for (int m = 0; m < MaxPlayers; ++m) LoadPlayer(read, defaults, n, m, data);
    }
    read.Device(General, QStringLiteral("ExtraPFLDevice"), read.DefaultDevice(), data.FExtraPFLDevice);
    data.OldBrowserStyle = read.Switch(General, QStringLiteral("OldBrowserStyle"), defaults.OldBrowserStyle);
    LoadLogging(read, defaults.Logging, data.Logging);
    LoadLists(read, data);
    LoadDatabase(read, defaults.Database, data.Database);
    LoadOptions(read, defaults.Options, monitorCount, data.Options);
    LoadCartwall(read, defaults, data);
    LoadRemote(read, defaults.Remote, data.Remote);
    LoadBrowser(read, defaults.Browser, data.Browser);
    return problems;
}

QString ConfigProblemsText(const TConfigProblems& problems)
{
    // A translated heading, then one line per problem, such as "[Hotkeys] Key3: " followed by the
    // message.
    QString text = _("These values could not be read. They are kept as they stand and saved unchanged:");
    for (const TConfigProblem& problem : problems)
        text += QStringLiteral("\n[") + problem.Section + QStringLiteral("] ") + problem.Key + QStringLiteral(": ")
              + problem.Message;
    return text;
}

void SaveConfig(TIniFile& ini, const TConfigData& data, const TConfigSaveInputs& inputs)
{
    // The port is checked before BeginBatch, so a bad port throws before anything is written.
    const std::int32_t port = RemotePortNumber(data.Remote.Port);
    ini.BeginBatch();
    try {
        SaveSections(ini, data, inputs, port);
        ini.CommitBatch();
    } catch (...) {
        // The InBatch check keeps CancelBatch from being called when no batch is open. The
        // exception then passes on to the caller.
        if (ini.InBatch()) ini.CancelBatch();
        throw;
    }
}
