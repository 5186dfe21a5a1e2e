/*
 * Runs LoadConfig and SaveConfig against a real file in a temporary folder. It checks the results
 * both as TConfigData fields and as the exact bytes on disk. The fixture's Load and Save each open
 * their own TIniFile on the same path and keep the load's problems in FProblems; Resave chains
 * them. Cases cover defaults, clamped and unreadable values, and the removal of sections beyond
 * lowered counts. They also cover joystick and MIDI sections, files whose encoding or line endings
 * must survive byte for byte, and saves that must throw and leave the old file untouched.
 */
#include "app/ConfigFile.h"
#include "platform/core/Errors.h"
#include "platform/ini/IniFile.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Texts are written here with "\n"; the file has CRLF lines.
QByteArray Lines(const char* text)
{
    QByteArray bytes(text);
    bytes.replace("\n", "\r\n");
    return bytes;
}

QByteArray Fixture(const char* name)
{
    // BRONDALO_SOURCE_DIR is pasted in front of the literal, so fixtures are found by absolute
    // path whatever the working directory.
    QFile file(QStringLiteral(BRONDALO_SOURCE_DIR "/tests/fixtures/config/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QByteArray bytes = file.readAll();
    // Every CRLF is first reduced to LF and then every LF is widened to CRLF. The result is CRLF
    // whether the file was checked out with LF or CRLF, and no CRLF turns into CR CR LF.
    bytes.replace("\r\n", "\n");
    bytes.replace("\n", "\r\n");
    return bytes;
}

// These three GUIDs differ only in their eighth hex digit; the joystick test adds a fourth the
// same way.
const QString GuidA = QStringLiteral("{6F1D2B60-D5A0-11CF-BFC7-444553540000}");
const QString GuidB = QStringLiteral("{6F1D2B61-D5A0-11CF-BFC7-444553540000}");
const QString GuidC = QStringLiteral("{6F1D2B62-D5A0-11CF-BFC7-444553540000}");

class ConfigFile : public ::testing::Test {
protected:
    QString Path() const { return FDir.File(QStringLiteral("Brondalo.ini")); }
    void Write(const QByteArray& bytes) const { WriteFileBytes(Path(), bytes); }
    // As text, so that a failure shows the differing lines.
    std::string Bytes() const { return ReadFileBytes(Path()).toStdString(); }

    // monitorCount is the number of monitors the load clamps the stored monitor to. Each call
    // replaces FProblems.
    TConfigData Load(int monitorCount = 1)
    {
        TIniFile ini(Path());
        TConfigData data;
        FProblems = LoadConfig(ini, monitorCount, data);
        return data;
    }
    void Save(const TConfigData& data, const TConfigSaveInputs& inputs = {})
    {
        TIniFile ini(Path());
        SaveConfig(ini, data, inputs);
    }
    // Load and save again, as opening the window and pressing "Save" does.
    void Resave(const TConfigSaveInputs& inputs = {}, int monitorCount = 1) { Save(Load(monitorCount), inputs); }

    TTempDir FDir;
    // Problems of the last Load. Save does not touch it, so checks made after a Resave still see
    // what the load reported.
    TConfigProblems FProblems;
};

TEST_F(ConfigFile, MissingFileLoadsTheDefaults)
{
    const TConfigData data = Load();
    EXPECT_TRUE(FProblems.empty());
    // The start language comes out as de, although the loaded Locale is empty.
    EXPECT_EQ(LoadStartLanguage(TIniFile(Path())), "de");
    EXPECT_EQ(data.Locale, "");
    EXPECT_EQ(data.PlaylistCount, 1);
    EXPECT_EQ(data.FPlayerCount[0], 1);
    EXPECT_EQ(data.FPlayerName[0][0], "1");
    // Defaults reach beyond the counts: playlist 3, player 9 is named 10, its number counted from
    // one.
    EXPECT_EQ(data.FPlayerName[3][9], "10");
    EXPECT_EQ(data.FPlayerColor[0][0], 255);
    EXPECT_EQ(data.FPlayerDevice[0][0].Text(), R"(BASS::"1"::"Default Device"::0::44100)");
    EXPECT_EQ(data.FPlayerDevice[0][0].Device.DeviceName, "Default Device");
    EXPECT_EQ(data.FPlayerPFLDevice[9][9].Text(), R"(BASS::"1"::"Default Device"::0::44100)");
    EXPECT_TRUE(data.Cartwall.Enabled);
    EXPECT_EQ(data.Cartwall.PlayerCountX, 3);
    EXPECT_EQ(data.Cartwall.PlayerCountY, 5);
    EXPECT_EQ(data.Remote.Port, "9300");
    EXPECT_EQ(data.Database.Protocol, "mysql-3.23");
    EXPECT_EQ(data.FPlaylistFont[0].Name, "MS Sans Serif");
    EXPECT_EQ(data.FPlaylistFont[0].Size, 16);
    EXPECT_TRUE(data.FPlaylistToolbarBottom[0]);
    EXPECT_FALSE(data.FPlaylistExtended[0]);
}

TEST_F(ConfigFile, DefaultsSaveToTheirExpectedText)
{
    // With no file present, resaving writes every default from scratch.
    Resave();
    // Compared as std::string so that a failure prints the differing text. The check below masks
    // 0x0077, the group and other bits of QFileDevice::Permissions, and all of them must be clear.
    EXPECT_EQ(Bytes(), Fixture("defaults.ini").toStdString());
    // It holds the database password.
    EXPECT_EQ(QFile(Path()).permissions() & 0x0077, QFileDevice::Permissions());
}

QByteArray Utf16LE(const QByteArray& utf8)
{
    // FF FE is the little-endian byte order mark, and each UTF-16 unit then follows low byte
    // first, so unit 0x00FC becomes FC 00. A character outside the BMP arrives as two units and is
    // written as a surrogate pair.
    QByteArray bytes = "\xFF\xFE";
    for (const QChar c : QString::fromUtf8(utf8)) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QByteArray Replaced(QByteArray bytes, const QByteArray& before, const QByteArray& after)
{
    // A replacement that finds nothing fails here, so a changed fixture cannot silently turn a
    // case into a copy of the plain form. Every occurrence is replaced.
    EXPECT_TRUE(bytes.contains(before)) << before.toStdString();
    return bytes.replace(before, after);
}

struct TWholeFileCase {
    const char* Name;
    QByteArray Before;
    QByteArray After;  // what the save writes
};

// Variants of a file in the save's own form. Its part above [General] (a
// comment, a foreign section and Logging) is not erased by the save, so
// its bytes stay even where the save writes its own sections anew.
std::vector<TWholeFileCase> WholeFileCases()
{
    const QByteArray form = Fixture("save-form.ini");
    const qsizetype general = form.indexOf("[General]");
    // Only the part before [General] keeps its doubled CR in the expected output; from [General]
    // on, the save writes plain CRLF.
    const QByteArray crcrlf = QByteArray(form.first(general)).replace("\r\n", "\r\r\n");
    // Single high bytes replace UTF-8 sequences, so the file is not valid UTF-8, and it must still
    // come back unchanged.
    const QByteArray windows1252 = Replaced(Replaced(Replaced(form, "Name=\xC3\xBC", "Name=\xFC"), "Radio Brondalo",
                                                     "Radio Br\xF8ndalo"),
                                            "Password=p=a;ss", "Password=p=\xE4;ss\x80\x81");
    // Bare CRs inside three values must neither break their lines nor be dropped.
    const QByteArray strayCR = Replaced(Replaced(Replaced(form, "Item1=/srv/jingles", "Item1=/srv/jin\rgles"),
                                                 "Archive=weekly", "Archive=week\rly"),
                                        "logo.png", "lo\rgo.png");
    // The EndFormat line is replaced by a line with no equals sign plus a blank line, so EndFormat
    // is missing when the file loads.
    const QByteArray noteThenBlank = Replaced(form, "EndFormat=%h:%m:%s%tstoppe%t%2\r\n", "note without equals sign\r\n\r\n");
    // Except for CR CR LF and the note case, the expected bytes equal the input. In the note case
    // the save writes the missing EndFormat, ending in %3 where the form had %2, directly after
    // the note and ahead of the blank line.
    return {
        {"UTF-8 without mark", form, form},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + form, "\xEF\xBB\xBF" + form},
        {"Windows-1252", windows1252, windows1252},
        {"UTF-16LE with mark", Utf16LE(form), Utf16LE(form)},
        {"CR CR LF", QByteArray(form).replace("\r\n", "\r\r\n"), crcrlf + form.sliced(general)},
        {"stray CR inside values", strayCR, strayCR},
        {"40,000-character value", Replaced(form, "/srv/images/logo.png", "/srv/" + QByteArray(40000, 'x')),
         Replaced(form, "/srv/images/logo.png", "/srv/" + QByteArray(40000, 'x'))},
        {"value in nested quotes", Replaced(form, "/srv/images/logo.png", "\"\"/srv/logo.png\"\""),
         Replaced(form, "/srv/images/logo.png", "\"\"/srv/logo.png\"\"")},
        {"MIDI message with leading zeros", Replaced(form, "Message0=00903C7F", "Message0=0000903C7F"),
         Replaced(form, "Message0=00903C7F", "Message0=0000903C7F")},
        {"line without \"=\" before a new key", noteThenBlank,
         Replaced(noteThenBlank, "note without equals sign\r\n",
                  "note without equals sign\r\nEndFormat=%h:%m:%s%tstoppe%t%3\r\n")},
    };
}

// Whole files through the real load and save, compared byte for byte:
// every byte the operator did not change stays as it was.
TEST_F(ConfigFile, WholeFilesSaveBackByteForByte)
{
    for (const TWholeFileCase& c : WholeFileCases()) {
        SCOPED_TRACE(c.Name);
        Write(c.Before);
        TConfigSaveInputs inputs;
        // Whether the save writes MIDI as on depends on this: with the input closed it would write
        // off.
        inputs.MidiInputOpen = true;
        // A, with 3 buttons, and B, with 2, are read from the very file under test, so their
        // sections are rewritten from their own contents.
        inputs.Joysticks.push_back(LoadJoystick(TIniFile(Path()), GuidA, 3));
        inputs.Joysticks.push_back(LoadJoystick(TIniFile(Path()), GuidB, 2));
        // With two monitors, a stored monitor of 2 survives the clamping on load.
        Resave(inputs, 2);
        EXPECT_TRUE(FProblems.empty());
        const QByteArray after = ReadFileBytes(Path());
        // Sizes are compared first so a length difference shows as two numbers. The full
        // comparison prints only 3000 bytes, since one case exceeds 40,000.
        EXPECT_EQ(after.size(), c.After.size());
        EXPECT_TRUE(after == c.After) << after.left(3000).toStdString();
    }
}

// A count that is no number is reported, written back as it stood, and
// costs none of the sections it counted.
TEST_F(ConfigFile, UnreadableCountsKeepTheirSections)
{
    Write(Lines("[General]\nPlaylistCount=2x\n"
                "[Playlist0]\nPlayerCount=two\nFontName=Kept0\n[Player0_0]\nName=A\n[Player0_1]\nName=B\n"
                "[Playlist1]\nFontName=Kept1\n[Player1_0]\nName=C\n"));
    TConfigData data = Load();
    // Both unreadable counts are reported, PlaylistCount first, with the failing text quoted in
    // the message.
    ASSERT_EQ(FProblems.size(), 2u);
    EXPECT_EQ(FProblems[0].Key, "PlaylistCount");
    EXPECT_EQ(FProblems[0].Message, "'2x' is not a valid integer value");
    EXPECT_EQ(FProblems[1].Section, "Playlist0");
    EXPECT_EQ(FProblems[1].Key, "PlayerCount");
    // Each unreadable count falls back to 1, yet the save below removes none of the sections
    // beyond it.
    EXPECT_EQ(data.PlaylistCount, 1);
    EXPECT_EQ(data.FPlayerCount[0], 1);

    Save(data);
    {
        const TIniFile ini(Path());
        EXPECT_EQ(ini.ReadString("General", "PlaylistCount", {}), "2x");
        EXPECT_EQ(ini.ReadString("Playlist0", "PlayerCount", {}), "two");
        EXPECT_EQ(ini.ReadString("Player0_1", "Name", {}), "B");
        EXPECT_EQ(ini.ReadString("Playlist1", "FontName", {}), "Kept1");
        EXPECT_EQ(ini.ReadString("Player1_0", "Name", {}), "C");
    }

    // A count the operator sets is a count again, with the usual removals.
    data = Load();
    // Both counts are raised so that Player0_1, Playlist1 and Player1_0 all fall inside them and
    // stay.
    data.PlaylistCount = 2;
    data.FPlayerCount[0] = 2;
    Save(data);
    {
        const TIniFile ini(Path());
        EXPECT_EQ(ini.ReadString("General", "PlaylistCount", {}), "2");
        EXPECT_EQ(ini.ReadString("Playlist0", "PlayerCount", {}), "2");
        EXPECT_EQ(ini.ReadString("Player0_1", "Name", {}), "B");
        EXPECT_EQ(ini.ReadString("Player1_0", "Name", {}), "C");
    }
    // The counts are numbers now, so this load reports no problems.
    data = Load();
    EXPECT_TRUE(FProblems.empty());
    // Lowered from a readable 2, the count now removes Playlist1 and Player1_0, which the first
    // save did not.
    data.PlaylistCount = 1;
    Save(data);
    const TIniFile ini(Path());
    EXPECT_FALSE(ini.SectionExists("Playlist1"));
    EXPECT_FALSE(ini.SectionExists("Player1_0"));
}

TEST_F(ConfigFile, OtherOrderHexAndGapsSaveToTheNormalForm)
{
    Write(Fixture("unordered.ini"));
    Resave();
    EXPECT_TRUE(FProblems.empty());
    EXPECT_EQ(Bytes(), Fixture("unordered-saved.ini").toStdString());
}

TEST_F(ConfigFile, LowerCountsRemoveTheirSections)
{
    Write(Lines("[General]\nPlaylistCount=3\n"
                "[Playlist0]\nPlayerCount=3\n[Player0_0]\n[Player0_1]\n[Player0_2]\nName=P3\n"
                "[Playlist1]\nPlayerCount=2\n[Player1_0]\n[Player1_1]\n"
                "[Playlist2]\nPlayerCount=2\nFontSize=20\n[Player2_0]\n[Player2_1]\nColor=5\n"));
    TConfigData data = Load();
    ASSERT_EQ(data.PlaylistCount, 3);
    // Playlist 2 and playlist 0's third player fall outside the new counts, while playlist 1 keeps
    // both of its players.
    data.PlaylistCount = 2;
    data.FPlayerCount[0] = 2;
    Save(data);

    const TIniFile ini(Path());
    for (const char* gone : {"Playlist2", "Player2_0", "Player2_1", "Player0_2"})
        EXPECT_FALSE(ini.SectionExists(QLatin1String(gone))) << gone;
    for (const char* kept : {"Playlist0", "Player0_0", "Player0_1", "Playlist1", "Player1_0", "Player1_1"})
        EXPECT_TRUE(ini.SectionExists(QLatin1String(kept))) << kept;

    // Raised again, the playlist and player come back with their defaults.
    data = Load();
    // Playlist2 had FontSize 20 and Player2_1 had Color 5, so reading the defaults 16 and 255
    // shows the removed sections took their values with them. Player0_2's name likewise returns
    // from P3 to 3.
    EXPECT_EQ(data.FPlaylistFont[2].Size, 16);
    EXPECT_EQ(data.FPlayerColor[2][1], 255);
    EXPECT_EQ(data.FPlayerName[0][2], "3");
}

TEST_F(ConfigFile, JoystickSectionsFollowTheAttachedJoysticks)
{
    // A: attached with assignments; B: attached without any; C: attached but
    // its object could not be created; D: not attached.
    const QString guidD = QStringLiteral("{6F1D2B63-D5A0-11CF-BFC7-444553540000}");
    Write(Lines(
        "[Joysticks]\nItem0={6F1D2B60-D5A0-11CF-BFC7-444553540000}\nItem1={6F1D2B61-D5A0-11CF-BFC7-444553540000}\n"
        "[Joystick {6F1D2B60-D5A0-11CF-BFC7-444553540000}]\nDown1=PLAYER_1_1_START\nUp2=PLAYER_1_1_STOP\nDown9=OLD\n"
        "[Joystick {6F1D2B61-D5A0-11CF-BFC7-444553540000}]\nDown1=\n"
        "[Joystick {6F1D2B62-D5A0-11CF-BFC7-444553540000}]\nDown1=KEPT_C\nForeign=1\n"
        "[Joystick {6F1D2B63-D5A0-11CF-BFC7-444553540000}]\nDown3=KEPT_D\nForeign=2\n"));
    TConfigSaveInputs inputs;
    inputs.Joysticks.push_back(TConfigJoystick{});  // C: failed, no GUID text
    // List positions matter: C is at 0, B at 1 and A at 2. LoadJoystick reads only the buttons
    // asked for, so A's Down9 is dropped.
    inputs.Joysticks.push_back(LoadJoystick(TIniFile(Path()), GuidB, 2));
    inputs.Joysticks.push_back(LoadJoystick(TIniFile(Path()), GuidA, 2));
    // Buttons count from 1 in the file and from 0 in the lists, so Down1 is Down[0] and Up2 is
    // Up[1].
    EXPECT_EQ(inputs.Joysticks[2].Down, QStringList({"PLAYER_1_1_START", ""}));
    EXPECT_EQ(inputs.Joysticks[2].Up, QStringList({"", "PLAYER_1_1_STOP"}));
    Resave(inputs);

    const TIniFile ini(Path());
    // The only list entry is Item2, numbered by A's position in the inputs. The failed joystick
    // and B, which has no assignments, get no entry.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Joysticks")), QStringList({"Item2"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Joysticks"), QStringLiteral("Item2"), {}), GuidA);
    const QString sectionA = QStringLiteral("Joystick ") + GuidA;
    // A's section is rewritten for two buttons, Down and Up alternating per button, and OLD from
    // Down9 is gone.
    EXPECT_EQ(ini.ReadSection(sectionA), QStringList({"Down1", "Up1", "Down2", "Up2"}));
    EXPECT_EQ(ini.ReadString(sectionA, QStringLiteral("Up2"), {}), "PLAYER_1_1_STOP");
    // B's section, which held only an empty Down1, is removed.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Joystick ") + GuidB));
    // C's section stays whole because the failed joystick carries no GUID, and D's stays because D
    // is not among the inputs.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Joystick ") + GuidC, QStringLiteral("Down1"), {}), "KEPT_C");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Joystick ") + GuidC, QStringLiteral("Foreign"), {}), "1");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Joystick ") + guidD, QStringLiteral("Down3"), {}), "KEPT_D");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Joystick ") + guidD, QStringLiteral("Foreign"), {}), "2");
}

TEST_F(ConfigFile, LoggingAndForeignSectionsKeepTheirPlace)
{
    Write(Lines("; written by hand\n[Foreign]\nA=1\n[Logging]\nFormat=%h%t%2\nMine=kept\nEnabled=on\n"
                "[General]\nAutoLayout=off\n[Zzz]\nB=2\n"));
    Resave();
    const TIniFile ini(Path());
    const QStringList sections = ini.ReadSections();
    ASSERT_GE(sections.size(), 4);
    // The sections above [General] keep their place, and Zzz, which followed [General], now comes
    // before it. The save therefore writes [General] after the sections it keeps.
    EXPECT_EQ(sections.mid(0, 3), QStringList({"Foreign", "Logging", "Zzz"}));
    EXPECT_EQ(sections[3], "General");
    // Logging keeps its own keys in their order with their values, and the keys it lacked are
    // appended after them.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Logging")),
              QStringList({"Format", "Mine", "Enabled", "Logfile", "EndLogging", "EndLogfile", "EndFormat"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Logging"), QStringLiteral("Mine"), {}), "kept");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Logging"), QStringLiteral("Format"), {}), "%h%t%2");
    EXPECT_TRUE(Bytes().starts_with("; written by hand\r\n[Foreign]\r\nA=1\r\n"));
}

// Values that do not parse cost nothing else: the load goes on, one message
// names them all, and the save writes them back as they stood.
TEST_F(ConfigFile, BadValuesSurviveLoadAndSaveWithOneMessage)
{
    Write(Lines("[General]\nExtraPFLDevice=BASS::broken\nAutoLayout=off\n"
                "[Hotkeys]\nKey0=116\nAction0=F5_ACTION\nKey1=F5\nAction1=BAD_KEY\nKey2=$41\nAction2=A_ACTION\n"
                "[MIDI]\nMessage0=0190zz64\nAction0=BAD_MIDI\nMessage1=01903c64\nAction1=GOOD_MIDI\n"
                "[Player0_0]\nDevice=nonsense\nFlashEOF=7\n"));
    const TConfigData data = Load();

    ASSERT_EQ(FProblems.size(), 4u);
    // Problems come in the load's reading order, not file order: the player's Device is reported
    // before [General]'s ExtraPFLDevice.
    EXPECT_EQ(FProblems[0].Section, "Player0_0");
    EXPECT_EQ(FProblems[0].Key, "Device");
    EXPECT_EQ(FProblems[0].Message, "Invalid OutputDevice Text format");
    EXPECT_EQ(FProblems[1].Key, "ExtraPFLDevice");
    EXPECT_EQ(FProblems[2].Key, "Key1");
    EXPECT_EQ(FProblems[2].Message, "'F5' is not a valid integer value");
    EXPECT_EQ(FProblems[3].Key, "Message0");
    // A MIDI message is read as hex with a $ put in front, so the message quotes $0190zz64.
    EXPECT_EQ(FProblems[3].Message, "'$0190zz64' is not a valid integer value");
    EXPECT_EQ(ConfigProblemsText(FProblems),
              "These values could not be read. They are kept as they stand and saved unchanged:\n"
              "[Player0_0] Device: Invalid OutputDevice Text format\n"
              "[General] ExtraPFLDevice: Invalid OutputDevice Text format\n"
              "[Hotkeys] Key1: 'F5' is not a valid integer value\n"
              "[MIDI] Message0: '$0190zz64' is not a valid integer value");

    // The rest was read, the lists went on past the bad entries.
    EXPECT_FALSE(data.AutoLayout);
    EXPECT_EQ(data.FPlayerFlashEOF[0][0], 7);
    ASSERT_EQ(data.Hotkeys.size(), 2u);
    // Hotkeys load sorted by caption, so $41, read as A, comes before 116, read as F5. The bad
    // Key1 is skipped.
    EXPECT_EQ(data.Hotkeys[0].Caption, "A");
    EXPECT_EQ(data.Hotkeys[1].Caption, "F5");
    ASSERT_EQ(data.MidiEvents.size(), 1u);
    // The good text 01903c64 becomes the only event, with code 0x01903C64.
    EXPECT_EQ(data.MidiEvents[0].Code, 0x01903C64u);

    Save(data);
    const TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("ExtraPFLDevice"), {}), "BASS::broken");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Player0_0"), QStringLiteral("Device"), {}), "nonsense");
    // A missing PFLDevice takes the Device value, and here that value is the kept text nonsense.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Player0_0"), QStringLiteral("PFLDevice"), {}), "nonsense");
    // The bad hotkey is written after the two good ones, so it moves from Key1 to Key2 and keeps
    // BAD_KEY as its action.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Hotkeys"), QStringLiteral("Key2"), {}), "F5");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Hotkeys"), QStringLiteral("Action2"), {}), "BAD_KEY");
    // Likewise, the bad message follows the good one, which takes Message0.
    EXPECT_EQ(ini.ReadString(QStringLiteral("MIDI"), QStringLiteral("Message1"), {}), "0190zz64");

    // Choosing a device replaces the kept text.
    TConfigData chosen = Load();
    TOutputDevice device;
    device.SetText(QStringLiteral(R"(BASS::"2"::"USB"::1::48000)"));
    // Choose replaces the kept text with the chosen device's own text.
    chosen.FExtraPFLDevice.Choose(device);
    Save(chosen);
    EXPECT_EQ(TIniFile(Path()).ReadString(QStringLiteral("General"), QStringLiteral("ExtraPFLDevice"), {}),
              R"(BASS::"2"::"USB"::1::48000)");
}

TEST_F(ConfigFile, CodesAndMessagesAreWrittenAsReadInCaptionOrder)
{
    Write(Lines("[Hotkeys]\nKey0=$41\nAction0=ONE\nKey1=16500\nAction1=TWO\nKey2=0x42\nAction2=THREE\n"
                "[MIDI]\nMessage0=01903d64\nAction0=M1\nMessage1=01903C64\nAction1=M2\nMessage2=FF000000\nAction2=M3\n"));
    TConfigData data = Load();
    ASSERT_EQ(data.Hotkeys.size(), 3u);
    // Sorted by caption, the Ctrl+F5 hotkey read from 16500 comes third, after A and B.
    EXPECT_EQ(data.Hotkeys[2].Caption, "Ctrl+F5");
    // FF000000 still reads, as 0xFF000000, with the top bit set in the unsigned code.
    EXPECT_EQ(data.MidiEvents[2].Code, 0xFF000000u);

    // Rows added out of order by the window are still saved in caption order.
    data.Hotkeys.push_back({QStringLiteral("Alt+A"), QStringLiteral("FOUR"), QStringLiteral("32833")});
    TConfigSaveInputs inputs;
    inputs.MidiInputOpen = true;
    Save(data, inputs);
    // Each code keeps the text it was read with ($41, 0x42, 16500), while the keys are renumbered
    // from 0 in caption order.
    EXPECT_EQ(ReadFileBytes(Path()).contains(Lines("[Hotkeys]\nKey0=$41\nAction0=ONE\nKey1=32833\nAction1=FOUR\n"
                                                   "Key2=0x42\nAction2=THREE\nKey3=16500\nAction3=TWO\n")),
              true);
    // Enabled=on is written first in [MIDI]. The messages follow sorted, with 01903C64 before
    // 01903d64, each keeping its text, the lower-case d included.
    EXPECT_EQ(ReadFileBytes(Path()).contains(Lines("[MIDI]\nEnabled=on\nMessage0=01903C64\nAction0=M2\n"
                                                   "Message1=01903d64\nAction1=M1\nMessage2=FF000000\nAction2=M3\n")),
              true);
}

TEST_F(ConfigFile, MidiIsEnabledOnlyWithAnInputAndAnAssignment)
{
    // A message that does not parse still counts as an assignment, while an empty section or a
    // closed input gives off.
    struct {
        bool inputOpen;
        const char* messages;
        const char* expected;
    } const cases[] = {
        {true, "Message0=00903C64\nAction0=A\n", "on"},
        {false, "Message0=00903C64\nAction0=A\n", "off"},
        {true, "", "off"},
        {true, "Message0=nothex\nAction0=A\n", "on"},
    };
    for (const auto& c : cases) {
        Write(Lines((QByteArray("[MIDI]\nEnabled=on\n") + c.messages).constData()));
        TConfigSaveInputs inputs;
        inputs.MidiInputOpen = c.inputOpen;
        Resave(inputs);
        EXPECT_EQ(TIniFile(Path()).ReadString(QStringLiteral("MIDI"), QStringLiteral("Enabled"), {}), c.expected)
            << c.messages << c.inputOpen;
    }
}

TEST_F(ConfigFile, MonitorIsClampedToTheMonitors)
{
    // A missing, unreadable or below-1 value gives 1, and a value above the monitor count gives
    // the count. $3 is read as hex 3.
    struct {
        const char* stored;
        int monitors;
        int expected;
    } const cases[] = {
        {nullptr, 2, 1}, {"0", 2, 1}, {"-3", 2, 1}, {"2", 3, 2}, {"5", 2, 2}, {"$3", 3, 3}, {"x", 3, 1},
    };
    for (const auto& c : cases) {
        // A null stored value writes an empty file, so [Options] is absent.
        Write(c.stored ? Lines((QByteArray("[Options]\nMonitor=") + c.stored + "\n").constData()) : QByteArray());
        EXPECT_EQ(Load(c.monitors).Options.Monitor, c.expected) << (c.stored ? c.stored : "none") << c.monitors;
    }
}

TEST_F(ConfigFile, CountsAreBroughtIntoOneToTen)
{
    // 0 and -1 give 1, 11 gives 10, $FFFFFFFF also gives 1, and 0x7 reads as 7.
    struct {
        const char* stored;
        int expected;
    } const cases[] = {{"0", 1}, {"-1", 1}, {"11", 10}, {"$FFFFFFFF", 1}, {"10", 10}, {"0x7", 7}};
    for (const auto& c : cases) {
        // Both counts get the same text, so one table checks playlist and player counts alike.
        Write(Lines((QByteArray("[General]\nPlaylistCount=") + c.stored + "\n[Playlist4]\nPlayerCount=" + c.stored
                     + "\n")
                        .constData()));
        const TConfigData data = Load();
        EXPECT_EQ(data.PlaylistCount, c.expected) << c.stored;
        EXPECT_EQ(data.FPlayerCount[4], c.expected) << c.stored;
    }
}

TEST_F(ConfigFile, ValuesAreReadByTheirForm)
{
    // Matching is case-sensitive. AutoLayout=On reads false while on reads true, and Extended
    // selects the extended view but extended does not. Toolbar=bottom turns the bottom toolbar
    // off.
    Write(Lines("[General]\nAutoLayout=On\nOldBrowserStyle=on\nLocale=\n"
                "[Playlist0]\nViewMode=extended\nBacktiming=1\nProgressBar=true\nComments=\nToolbar=bottom\n"
                "FontName=\nFontSize=$14\nFontStyle=0x103\n"
                "[Playlist1]\nViewMode=Extended\nToolbar=Top\nFontSize=abc\n"
                "[Player0_0]\nName=ABC\nColor=$FFFFFFFF\nDevice=BASS::\"3\"::\"Card\"::2\nFlashEOF=0x1f\n"
                "[Player0_1]\nName=\nPFLDevice=BASS::\"4\"::\"Other\"::0::22050\n"
                "[Player0_2]\nName=\xC3\xA4\xC3\xB6\xC3\xBC\n"
                "[Player0_3]\nName=e\xCC\x81x\n"
                "[Database]\nDriver=sqlite-3\nLoggingStatement=INSERT 1\n"
                "[HotDirs]\nItem0=/music\nItem1=/jingles\nItem3=/lost\n"
                "[Cartwall]\nFavorite0=\nFavorite1=/sets/a.cart\n"
                "[Remote]\nPort=0x2455\n"));
    const TConfigData data = Load();
    // No problems are reported, although FontSize=abc does not parse: that size silently falls
    // back to 16.
    EXPECT_TRUE(FProblems.empty());
    EXPECT_FALSE(data.AutoLayout);
    EXPECT_TRUE(data.OldBrowserStyle);
    EXPECT_EQ(data.Locale, "");
    // An empty Locale key gives an empty start language, where a missing file gave de.
    EXPECT_EQ(LoadStartLanguage(TIniFile(Path())), "");

    EXPECT_FALSE(data.FPlaylistExtended[0]);
    // 1, true and an empty value all read as false here.
    EXPECT_FALSE(data.FPlaylistBacktiming[0]);
    EXPECT_FALSE(data.FPlaylistProgressBar[0]);
    EXPECT_FALSE(data.FPlaylistComments[0]);
    // AutoLoad is absent from the file and defaults to true.
    EXPECT_TRUE(data.FPlaylistAutoLoad[0]);
    EXPECT_FALSE(data.FPlaylistToolbarBottom[0]);
    EXPECT_EQ(data.FPlaylistFont[0].Name, "");
    // $14 is hex 20, and FontStyle 0x103 (259) comes out as 3.
    EXPECT_EQ(data.FPlaylistFont[0].Size, 20);
    EXPECT_EQ(data.FPlaylistFont[0].Style, 3);
    EXPECT_TRUE(data.FPlaylistExtended[1]);
    EXPECT_FALSE(data.FPlaylistToolbarBottom[1]);
    EXPECT_EQ(data.FPlaylistFont[1].Size, 16);

    // Names keep only their first two characters, so ABC becomes AB.
    EXPECT_EQ(data.FPlayerName[0][0], "AB");
    // $FFFFFFFF reads as the signed value -1.
    EXPECT_EQ(data.FPlayerColor[0][0], -1);
    EXPECT_EQ(data.FPlayerDevice[0][0].Device.DeviceID, "3");
    // A device text without a sample rate gets 44100, and the missing PFLDevice copies that
    // completed device text.
    EXPECT_EQ(data.FPlayerDevice[0][0].Device.SampleRate, 44100);
    EXPECT_EQ(data.FPlayerPFLDevice[0][0].Text(), R"(BASS::"3"::"Card"::2::44100)");
    // 0x1f is hex 31.
    EXPECT_EQ(data.FPlayerFlashEOF[0][0], 31);
    // An empty name stays empty instead of taking the player's number, and a missing Device gives
    // ID 1.
    EXPECT_EQ(data.FPlayerName[0][1], "");
    EXPECT_EQ(data.FPlayerDevice[0][1].Device.DeviceID, "1");
    EXPECT_EQ(data.FPlayerPFLDevice[0][1].Device.SampleRate, 22050);
    EXPECT_EQ(data.FPlayerName[0][2], QString::fromUtf8("\xC3\xA4\xC3\xB6"));
    // e with a combining accent counts as one character, so all three code points are kept.
    EXPECT_EQ(data.FPlayerName[0][3], QString::fromUtf8("e\xCC\x81x"));

    // Enabled is absent, so the database is off. Driver is read into Protocol, and the presence of
    // a LoggingStatement turns Logging on.
    EXPECT_FALSE(data.Database.Enabled);
    EXPECT_EQ(data.Database.Protocol, "sqlite-3");
    EXPECT_TRUE(data.Database.Logging);
    // HotDirs stop at the first missing index, so Item3 is lost. Favorites stop at the empty
    // Favorite0, so Favorite1 is never read.
    EXPECT_EQ(data.HotDirs, QStringList({"/music", "/jingles"}));
    EXPECT_TRUE(data.Cartwall.Favorites.isEmpty());
    // 0x2455 is 9301, kept as decimal text.
    EXPECT_EQ(data.Remote.Port, "9301");
}

TEST_F(ConfigFile, JoystickButtonsCountFromOne)
{
    // Section and key names match regardless of case, GUID included. Down0 and Down4 lie outside
    // buttons 1 to 3 and are ignored.
    Write(Lines("[joystick {6f1d2b60-d5a0-11cf-bfc7-444553540000}]\nUp1=U1\ndown2=D2\nDown0=NEVER\nDown4=BEYOND\n"));
    const TConfigJoystick joystick = LoadJoystick(TIniFile(Path()), GuidA, 3);
    EXPECT_EQ(joystick.GUIDText, GuidA);
    EXPECT_EQ(joystick.Down, QStringList({"", "D2", ""}));
    EXPECT_EQ(joystick.Up, QStringList({"U1", "", ""}));
}

TEST_F(ConfigFile, DatabaseKeysFollowTheSwitches)
{
    Write(Lines("[Database]\nEnabled=on\nDriver=mysql-4.1\nHost=db\nUser=u\nPassword=secret\nDatabase=radio\n"
                "BaseDir=/music/\nLoggingStatement=INSERT INTO log VALUES (1)\n"));
    TConfigData data = Load();
    EXPECT_EQ(data.Database.Protocol, "mysql-4.1");
    Save(data);
    // The save writes Protocol in place of Driver, first in the section, followed by Enabled and
    // the other keys.
    EXPECT_TRUE(ReadFileBytes(Path()).contains(Lines("[Database]\nProtocol=mysql-4.1\nEnabled=on\nHost=db\nUser=u\nPassword=secret\n"
                                       "Database=radio\nBaseDir=/music/\nLoggingStatement=INSERT INTO log VALUES (1)\n")));

    data.Database.Logging = false;
    Save(data);
    // With Logging off the statement is removed, so the next load reads Logging as off.
    EXPECT_FALSE(TIniFile(Path()).ValueExists(QStringLiteral("Database"), QStringLiteral("LoggingStatement")));
    EXPECT_FALSE(Load().Database.Logging);

    data.Database.Enabled = false;
    Save(data);
    // With the database off only Enabled remains, and the reload returns defaults for every
    // removed key.
    EXPECT_EQ(TIniFile(Path()).ReadSection(QStringLiteral("Database")), QStringList({"Enabled"}));
    data = Load();
    EXPECT_EQ(data.Database.Protocol, "mysql-3.23");
    EXPECT_EQ(data.Database.Host, "");
    EXPECT_EQ(data.Database.Password, "");
}

TEST_F(ConfigFile, FailedSaveLeavesTheOldFileWhole)
{
    const QByteArray original = Fixture("unordered.ini");
    Write(original);
    TConfigData data = Load();
    // A hot directory holding line breaks and a section header cannot be written as one value, so
    // the save throws EBrondalo before the file changes.
    data.HotDirs << QStringLiteral("/a\n[General]\nAutoLayout=off");
    EXPECT_THROW(Save(data), EBrondalo);
    EXPECT_EQ(Bytes(), original.toStdString());

    // The same structure saves once the value is mended.
    data.HotDirs.removeLast();
    Save(data);
    // Without that entry, the data saves to the same bytes a plain resave of the fixture gives.
    EXPECT_EQ(Bytes(), Fixture("unordered-saved.ini").toStdString());
}

TEST_F(ConfigFile, ReadOnlyFileIsNotReplaced)
{
    const QByteArray original = Fixture("unordered.ini");
    Write(original);
    const TConfigData data = Load();
    // Only the owner and group read bits remain.
    ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    try {
        Save(data);
        ADD_FAILURE() << "saved over a read-only file";
    } catch (const EBrondalo& error) {
        // The message ends with the full path of the file.
        EXPECT_EQ(error.Message(), QStringLiteral("Unable to write to ") + Path());
    }
    EXPECT_EQ(Bytes(), original.toStdString());
}

TEST_F(ConfigFile, BadRemotePortIsRefusedBeforeAnyWrite)
{
    // The port text is parsed as an integer first, so abc and an empty port get the integer
    // message. Numbers outside 1 to 65535 get the range message.
    struct {
        const char* port;
        const char* message;
    } const cases[] = {
        {"abc", "'abc' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"0", "The remote port 0 is not a number from 1 to 65535."},
        {"65536", "The remote port 65536 is not a number from 1 to 65535."},
        {"-80", "The remote port -80 is not a number from 1 to 65535."},
    };
    const QByteArray original = Fixture("unordered.ini");
    for (const auto& c : cases) {
        Write(original);
        TConfigData data = Load();
        data.Remote.Port = QLatin1String(c.port);
        try {
            Save(data);
            ADD_FAILURE() << "saved with port " << c.port;
        } catch (const EBrondalo& error) {
            EXPECT_EQ(error.Message(), c.message);
        }
        // Each refused save leaves the fixture's bytes as they were.
        EXPECT_EQ(Bytes(), original.toStdString()) << c.port;
    }

    TConfigData data = Load();
    data.Remote.Port = QStringLiteral("65535");
    Save(data);
    // 65535, the top of the range, is saved and reads back as a number.
    EXPECT_EQ(TIniFile(Path()).ReadInteger(QStringLiteral("Remote"), QStringLiteral("Port"), 0), 65535);
}

TEST(ConfigData, FirstCharactersCountsWhatTheOperatorSees)
{
    // Characters are counted as displayed, not as UTF-16 units. Two notes outside the BMP (four
    // units) both fit in 2, and a with its combining diaeresis counts as one, so b still fits.
    struct {
        const char* text;
        const char* expected;
    } const cases[] = {
        {"", ""}, {"1", "1"}, {"10", "10"}, {"ABC", "AB"},
        {"\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB6x", "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB6"},  // two notes outside the BMP
        {"a\xCC\x88" "bc", "a\xCC\x88" "b"},                                      // a with a combining diaeresis
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstCharacters(QString::fromUtf8(c.text), 2), QString::fromUtf8(c.expected)) << c.text;
}

}  // namespace
