/*
 * Tests TIniFile, which reads and changes INI files by the rules of the Windows private-profile
 * functions: names match without regard to case, the first duplicate wins, values are trimmed and
 * unquoted, and a rewrite ends each line in CRLF. Each test writes bytes to a file in the
 * fixture's temporary folder, works on it through TIniFile, then checks the bytes, file status and
 * folder entries left behind. Changes go to the file at once, or are held between BeginBatch and
 * CommitBatch or CancelBatch while reads already see them. Tests that change umask, the current
 * folder, file-size limits or modes set them back.
 */
#include "platform/ini/IniFile.h"

#include "platform/core/Errors.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// File contents in failure messages as text with escapes, not as a list of
// single bytes.
static void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toPercentEncoding(" !\"#$&'()*+,-./:;<=>?@[]^_`{|}~").toStdString() << '"';
}

namespace {

using TIniAction = std::function<void(TIniFile&)>;

// Uses lstat, so a symbolic link reports itself rather than its target; EXPECT instead of ASSERT
// because the function returns a value, and a failed call yields the zeroed struct.
struct stat StatOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Start of every write failure's message; where the system gives a reason it follows after ": ",
// as in the "File too large" checks.
QString UnableToWrite(const QString& fileName)
{
    return QStringLiteral("Unable to write to ") + fileName;
}

// The message of the EBrondalo the action raises, or "" when it raises none.
QString FailureOf(const std::function<void()>& action)
{
    // Only EBrondalo is caught, so any other exception still fails the test; a normal return
    // yields an empty string, which no real message equals.
    try {
        action();
    } catch (const EBrondalo& error) {
        return error.Message();
    }
    return {};
}

// One way of changing the file, named for the trace.
struct TWrite {
    const char* Name;
    TIniAction Action;
    // Removing from a file that is not there changes nothing, so it writes
    // nothing and cannot fail.
    bool Adds;
};

// Every way of changing the file, for checking that each one fails alike.
const std::vector<TWrite>& EveryWrite()
{
    // Built once; BeginBatch counts as adding because it must be able to write before any change
    // is made.
    static const std::vector<TWrite> writes = {
        {"WriteString", [](TIniFile& ini) { ini.WriteString("A", "a", "2"); }, true},
        {"WriteInteger", [](TIniFile& ini) { ini.WriteInteger("A", "a", 3); }, true},
        {"WriteSwitch", [](TIniFile& ini) { ini.WriteSwitch("A", "a", true); }, true},
        {"EraseSection", [](TIniFile& ini) { ini.EraseSection("A"); }, false},
        {"DeleteKey", [](TIniFile& ini) { ini.DeleteKey("A", "a"); }, false},
        {"BeginBatch", [](TIniFile& ini) { ini.BeginBatch(); }, true},
    };
    return writes;
}

// Each test gets its own TTempDir, so the files of one test never meet another's.
class IniFileTest : public ::testing::Test {
protected:
    QString Path() const { return FDir.File("Brondalo.ini"); }
    QByteArray Content() const { return ReadFileBytes(Path()); }
    // The folder's entries, to see that no temporary file was left behind.
    QStringList Entries() const
    {
        // Hidden and System entries are listed too, so a dot-named temporary file would show.
        return QDir(FDir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    TTempDir FDir;
};

struct TReadCase {
    const char* Name;
    QByteArray File;
    const char* Section;
    const char* Key;
    QString Expected;
};

TEST_F(IniFileTest, IniFileReadsLikePrivateProfile)
{
    const QByteArray longValue(5000, 'x');
    // The value "default" stands for not found, which is why ValueExists must be true exactly when
    // the result differs from it; no case may expect that word as a real value.
    const TReadCase cases[] = {
        {"names ignore case", "[General]\nLocale=de\n", "GENERAL", "locale", "de"},
        {"case ignored up to Z", "[Zulu]\nbuzz=1\n", "zULU", "BUZZ", "1"},
        {"case ignored up to z", "[zulu]\nBUZZ=1\n", "ZULU", "buzz", "1"},
        {"first duplicate key wins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        {"first duplicate section wins", "[A]\nx=1\n[a]\nk=2\n", "A", "k", "default"},
        {"names and value trimmed", "  [ A ]  \n \tkey \t=  some value \t\n", " A\t", " key ", "some value"},
        {"given names trimmed", "[A]\nk=1\n", " A ", "\tk", "1"},
        {"double quotes removed", "[A]\nk=\"  spaced  \"\n", "A", "k", "  spaced  "},
        {"single quotes removed", "[A]\nk='x'\n", "A", "k", "x"},
        {"mixed quotes kept", "[A]\nk='x\"\n", "A", "k", "'x\""},
        {"lone quote kept", "[A]\nk=\"\n", "A", "k", "\""},
        {"inner quotes kept", "[A]\nk=a \"b\"\n", "A", "k", "a \"b\""},
        {"comment is no key", "[A]\n;k=1\n", "A", ";k", "default"},
        {"indented comment is no key", "[A]\n  ; k=1\n", "A", "; k", "default"},
        {"CRLF and LF mixed", "[A]\r\nx=1\n[B]\r\nk=2\r\nl=3\n", "B", "k", "2"},
        {"CRLF not in value", "[A]\r\nk=2\r\n", "A", "k", "2"},
        {"last line without line end", "[A]\nk=2", "A", "k", "2"},
        {"present but empty", "[A]\nk=\n", "A", "k", ""},
        {"equals sign in value", "[A]\nk=a=b\n", "A", "k", "a=b"},
        {"value read whole", "[A]\nk=" + longValue + "\n", "A", "k", QString::fromLatin1(longValue)},
        {"keys above first section belong to none", "k=1\n[A]\n", "A", "k", "default"},
        {"missing section", "[A]\nk=1\n", "B", "k", "default"},
        {"key of next section not found", "[A]\n[B]\nk=1\n", "A", "k", "default"},
        {"line without equals sign is no key", "[A]\nk\n", "A", "k", "default"},
        {"header text after bracket ignored", "[A] ; note\nk=1\n", "A", "k", "1"},
        {"unclosed bracket is no section", "[A\nk=1\n", "A", "k", "default"},
        {"UTF-8 decoded", "[Größe]\nName=Müller\n", "Größe", "Name", "Müller"},
        {"byte order mark before first section", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "1"},
    };
    // Each case writes its own file and opens a fresh TIniFile on it, so no content is carried
    // between cases.
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(Path(), c.File);
        TIniFile ini(Path());
        // Section and key go through fromUtf8 so that names such as "Größe" match the decoded
        // file.
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.Section), QString::fromUtf8(c.Key), "default"), c.Expected);
        EXPECT_EQ(ini.ValueExists(QString::fromUtf8(c.Section), QString::fromUtf8(c.Key)), c.Expected != "default");
    }
}

TEST_F(IniFileTest, IniFileReadsIntegersAndSwitches)
{
    // Hex is read after "$", "0x" or "0X"; any text after the digits, as in "12abc", makes the
    // whole value unreadable.
    WriteFileBytes(Path(), "[N]\n"
                           "dec=42\nneg=-17\ndollar=$1F\nlower=0x1f\nupper=0X1F\nwrap=$FFFFFFFF\n"
                           "word=abc\nempty=\ntail=12abc\n"
                           "[S]\non=on\ncaps=On\none=1\nyes=true\nempty=\noff=off\n");
    TIniFile ini(Path());
    // $FFFFFFFF is taken as 32 bits and wraps to -1; a word, an empty value and trailing text all
    // give the default 7, as a missing key does.
    const std::pair<const char*, int32_t> integers[] = {
        {"dec", 42}, {"neg", -17}, {"dollar", 31}, {"lower", 31}, {"upper", 31}, {"wrap", -1},
        {"word", 7}, {"empty", 7}, {"tail", 7}, {"missing", 7},
    };
    for (const auto& [key, expected] : integers) EXPECT_EQ(ini.ReadInteger("N", key, 7), expected) << key;

    // Only the exact lowercase "on" reads as true; any other present value, even "On", "1" or
    // "true", reads false whatever the default, which only a missing key returns.
    const std::pair<const char*, bool> switches[] = {
        {"on", true}, {"caps", false}, {"one", false}, {"yes", false}, {"empty", false}, {"off", false},
    };
    for (const auto& [key, expected] : switches) {
        EXPECT_EQ(ini.ReadSwitch("S", key, true), expected) << key;
        EXPECT_EQ(ini.ReadSwitch("S", key, false), expected) << key;
    }
    EXPECT_TRUE(ini.ReadSwitch("S", "missing", true));
    EXPECT_FALSE(ini.ReadSwitch("S", "missing", false));
}

TEST_F(IniFileTest, IniFileListsSectionsAndKeys)
{
    // k0 sits above the first section and belongs to none; [a] repeats [A], so A is listed once
    // and ReadSection("a") gives only the first [A]'s keys, without the comment and without B,
    // which repeats b.
    WriteFileBytes(Path(), "k0=0\n[A]\nb=1\n;c=2\na=3\nB=4\n\n[Empty]\n[B]\nz=1\n[a]\nq=1\n");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadSections(), QStringList({"A", "Empty", "B"}));
    EXPECT_EQ(ini.ReadSection("a"), QStringList({"b", "a"}));
    EXPECT_TRUE(ini.ReadSection("Empty").isEmpty());
    EXPECT_TRUE(ini.SectionExists("EMPTY"));
    EXPECT_FALSE(ini.SectionExists("C"));
    EXPECT_TRUE(ini.ReadSection("C").isEmpty());
}

TEST_F(IniFileTest, IniFileMissingFileReadsEmptyAndFirstWriteCreatesIt)
{
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("A", "k", "d"), "d");
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_FALSE(ini.SectionExists("A"));
    // Removing from a missing file changes nothing, so neither call may create it.
    ini.EraseSection("A");
    ini.DeleteKey("A", "k");
    EXPECT_FALSE(QFile::exists(Path())) << "a change that changes nothing creates no file";

    // Under umask 0 the mode is exactly what TIniFile asks for, so the 0600 check shows it chooses
    // that mode itself; the mask is restored right after the one write.
    const mode_t oldMask = umask(0);
    ini.WriteString("A", "k", "v");
    umask(oldMask);
    EXPECT_EQ(Content(), "[A]\r\nk=v\r\n");
    EXPECT_EQ(StatOf(Path()).st_mode & 07777, 0600u);
}

struct TWriteCase {
    const char* Name;
    QByteArray Before;
    TIniAction Action;
    QByteArray After;
};

TEST_F(IniFileTest, IniFileWritesLikePrivateProfile)
{
    // Notable cases: given names are trimmed, but the value " 2" is quoted because reading would
    // trim its space; an empty section name is written as "[]"; and when nothing changes the LF
    // line ends stay, so no rewrite happened.
    const TWriteCase cases[] = {
        {"replace in place keeps spelling", "[General]\nLocale=de\nAutoLayout=on\n",
         [](TIniFile& ini) { ini.WriteString("general", "LOCALE", "en"); },
         "[General]\r\nLocale=en\r\nAutoLayout=on\r\n"},
        {"replace drops the spacing around", "[A]\n  k = 1 \n",
         [](TIniFile& ini) { ini.WriteString("A", "k", "2"); }, "[A]\r\nk=2\r\n"},
        {"replace the first duplicate", "[A]\nk=1\nk=2\n",
         [](TIniFile& ini) { ini.WriteString("A", "K", "3"); }, "[A]\r\nk=3\r\nk=2\r\n"},
        {"new key after the last non-blank line", "[A]\na=1\n; c\n\n[B]\nb=1\n",
         [](TIniFile& ini) { ini.WriteString("A", "x", "2"); },
         "[A]\r\na=1\r\n; c\r\nx=2\r\n\r\n[B]\r\nb=1\r\n"},
        {"new key after a comment and a line without equals sign", "[A]\n;1\na=1\n;2\nb\n",
         [](TIniFile& ini) { ini.WriteString("A", "x", "2"); }, "[A]\r\n;1\r\na=1\r\n;2\r\nb\r\nx=2\r\n"},
        {"new key in a section without keys", "[A]\n\n[B]\n",
         [](TIniFile& ini) { ini.WriteString("a", "x", "1"); }, "[A]\r\nx=1\r\n\r\n[B]\r\n"},
        {"new key in the first duplicate section", "[A]\n[B]\n[A]\n",
         [](TIniFile& ini) { ini.WriteString("A", "x", "1"); }, "[A]\r\nx=1\r\n[B]\r\n[A]\r\n"},
        {"new section at the end", "[A]\na=1\n\n",
         [](TIniFile& ini) { ini.WriteString(" B ", " b ", " 2"); }, "[A]\r\na=1\r\n\r\n[B]\r\nb=\" 2\"\r\n"},
        {"new section after a last line without line end", "[A]\na=1",
         [](TIniFile& ini) { ini.WriteString("B", "b", "2"); }, "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
        {"new section when only keys above the first section", "k=1\n",
         [](TIniFile& ini) { ini.WriteString("", "k", "2"); }, "k=1\r\n[]\r\nk=2\r\n"},
        {"integer and switch", "",
         [](TIniFile& ini) {
             ini.WriteInteger("N", "i", -5);
             ini.WriteSwitch("N", "on", true);
             ini.WriteSwitch("N", "off", false);
         },
         "[N]\r\ni=-5\r\non=on\r\noff=off\r\n"},
        {"empty value", "[A]\nk=1\n", [](TIniFile& ini) { ini.WriteString("A", "k", ""); }, "[A]\r\nk=\r\n"},
        {"UTF-8 written", "", [](TIniFile& ini) { ini.WriteString("Größe", "Name", "Müller"); },
         "[Größe]\r\nName=Müller\r\n"},
        {"erase section with its lines", "; top\n[A]\na=1\n;c\n\n[B]\nb=1\n",
         [](TIniFile& ini) { ini.EraseSection("a"); }, "; top\r\n[B]\r\nb=1\r\n"},
        {"erase every duplicate section", "[A]\na=1\n[B]\n[A]\na=2\n",
         [](TIniFile& ini) { ini.EraseSection("A"); }, "[B]\r\n"},
        {"erase then write puts the section at the end", "[A]\na=1\n[B]\nb=1\n",
         [](TIniFile& ini) {
             ini.EraseSection("A");
             ini.WriteString("A", "a", "2");
         },
         "[B]\r\nb=1\r\n[A]\r\na=2\r\n"},
        {"delete one key", "[A]\na=1\n;c\nb=2\n[B]\na=3\n",
         [](TIniFile& ini) { ini.DeleteKey("A", "A"); }, "[A]\r\n;c\r\nb=2\r\n[B]\r\na=3\r\n"},
        {"delete every duplicate of the key", "[A]\na=1\na=2\n",
         [](TIniFile& ini) { ini.DeleteKey("A", "a"); }, "[A]\r\n"},
        {"untouched lines kept as they are", "junk before\n;note\n[A]\n  stray text\n\n\tb = 1\n",
         [](TIniFile& ini) { ini.WriteString("A", "c", "2"); },
         "junk before\r\n;note\r\n[A]\r\n  stray text\r\n\r\n\tb = 1\r\nc=2\r\n"},
        {"non-UTF-8 bytes pass through", "\xFF\xFE\n[A]\nname=M\xFCller\na=1\n",
         [](TIniFile& ini) { ini.WriteString("A", "a", "2"); }, "\xFF\xFE\r\n[A]\r\nname=M\xFCller\r\na=2\r\n"},
        {"byte order mark kept", "\xEF\xBB\xBF[A]\na=1\n",
         [](TIniFile& ini) { ini.WriteString("A", "a", "2"); }, "\xEF\xBB\xBF[A]\r\na=2\r\n"},
        {"nothing changed: file left as it is", "[A]\na=1\n",
         [](TIniFile& ini) {
             ini.WriteString("A", "a", "1");
             ini.EraseSection("B");
             ini.DeleteKey("A", "b");
         },
         "[A]\na=1\n"},
    };
    // Fresh file and fresh TIniFile for each case.
    for (const TWriteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(Path(), c.Before);
        TIniFile ini(Path());
        c.Action(ini);
        EXPECT_EQ(Content(), c.After);
    }
}

TEST_F(IniFileTest, IniFileRefusesEntriesThatWouldNotReadBack)
{
    const QByteArray before = "[A]\nk=1\n";
    // Each entry, if written, would read back as another section, key, comment or nothing at all.
    const std::pair<const char*, TIniAction> cases[] = {
        {"LF in value", [](TIniFile& ini) { ini.WriteString("A", "k", "1\n[Database]"); }},
        {"CR in key", [](TIniFile& ini) { ini.WriteString("A", "k\rx", "1"); }},
        {"LF in key", [](TIniFile& ini) { ini.WriteString("A", "k\nx", "1"); }},
        {"CR in section", [](TIniFile& ini) { ini.WriteString("A\rB", "k", "1"); }},
        {"bracket in section", [](TIniFile& ini) { ini.WriteString("A]B", "k", "1"); }},
        {"equals sign in key", [](TIniFile& ini) { ini.WriteString("A", "k=x", "1"); }},
        {"empty key", [](TIniFile& ini) { ini.WriteString("A", " ", "1"); }},
        {"key that reads as comment", [](TIniFile& ini) { ini.WriteString("A", ";k", "1"); }},
        {"key that reads as section", [](TIniFile& ini) { ini.WriteString("A", "[k]", "1"); }},
        {"integer under a bad key", [](TIniFile& ini) { ini.WriteInteger("A", "k\n", 1); }},
        {"switch under a bad section", [](TIniFile& ini) { ini.WriteSwitch("\n", "k", true); }},
    };
    for (const auto& [name, action] : cases) {
        SCOPED_TRACE(name);
        WriteFileBytes(Path(), before);
        TIniFile ini(Path());
        // A refused call leaves the file as it was; inside a batch it must leave nothing pending
        // either, since the commit that follows writes nothing.
        EXPECT_THROW(action(ini), EBrondalo);
        EXPECT_EQ(Content(), before);
        ini.BeginBatch();
        EXPECT_THROW(action(ini), EBrondalo);
        ini.CommitBatch();
        EXPECT_EQ(Content(), before);
    }
}

TEST_F(IniFileTest, IniFileEmptyNameReadsEmptyAndFailsEveryWrite)
{
    // Working in the temporary folder makes any file created under the empty name show up in
    // Entries.
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FDir.Path()));
    TIniFile ini(QString{});
    EXPECT_EQ(ini.ReadString("A", "k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("A", "k", 3), 3);
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    for (const TWrite& write : EveryWrite()) {
        SCOPED_TRACE(write.Name);
        // With an empty name the message ends right after "to ".
        EXPECT_EQ(FailureOf([&] { write.Action(ini); }), UnableToWrite(""));
    }
    // A failed BeginBatch leaves no batch open.
    EXPECT_FALSE(ini.InBatch());
    EXPECT_TRUE(Entries().isEmpty());
    QDir::setCurrent(oldCurrent);
}

TEST_F(IniFileTest, IniFileUnwritablePlacesFailEveryWriteAndKeepTheFile)
{
    // The places are a path under a plain file, a path under a missing folder, a folder in place
    // of the file, and a file of mode 0444.
    WriteFileBytes(FDir.File("plain"), "not a folder");
    ASSERT_TRUE(QDir(FDir.Path()).mkpath("folder.ini/inside"));
    WriteFileBytes(FDir.File("readonly.ini"), "[A]\na=1\n");
    ASSERT_EQ(chmod(QFile::encodeName(FDir.File("readonly.ini")).constData(), 0444), 0);

    // The flag says whether removals must fail too; only under the missing folder do they find
    // nothing and succeed quietly.
    const std::pair<const char*, bool> places[] = {
        {"plain/Brondalo.ini", true}, {"missing/Brondalo.ini", false}, {"folder.ini", true}, {"readonly.ini", true}};
    for (const auto& [place, exists] : places) {
        const QString path = FDir.File(place);
        const QStringList entriesBefore = Entries();
        const QByteArray contentBefore = ReadFileBytes(path);
        TIniFile ini(path);
        for (const TWrite& write : EveryWrite()) {
            SCOPED_TRACE(std::string(place) + " " + write.Name);
            // The system's reason, where it gave one, follows the file name.
            const QString failure = FailureOf([&] { write.Action(ini); });
            // Adding writes fail at every place, removals only where something is there.
            if (write.Adds || exists)
                EXPECT_TRUE(failure.startsWith(UnableToWrite(path))) << failure.toStdString();
            else
                EXPECT_EQ(failure, QString());
            EXPECT_FALSE(ini.InBatch());
        }
        // A failed write leaves no temporary file and no changed bytes.
        EXPECT_EQ(Entries(), entriesBefore) << place;
        EXPECT_EQ(ReadFileBytes(path), contentBefore) << place;
    }
    // The failed writes did not change the read-only file's mode.
    EXPECT_EQ(StatOf(FDir.File("readonly.ini")).st_mode & 07777, 0444u);
}

// One sequence of calls that touches every rule of placement, for comparing
// the batch with the single calls.
const TIniAction SaveSequence = [](TIniFile& ini) {
    // General is erased and then written again, so it moves to the end of the file.
    ini.EraseSection("General");
    ini.WriteSwitch("General", "AutoLayout", true);
    ini.WriteInteger("General", "PlaylistCount", 2);
    // The lowercase "enabled" replaces "Enabled" and keeps the file's spelling.
    ini.WriteString("Logging", "enabled", "on");
    // Format goes after extra=kept and before the blank line that closes the section.
    ini.WriteString("Logging", "Format", "x");
    ini.EraseSection("ExtraPFL");
    // Hotkeys does not exist, so erasing it changes nothing and it is created new at the end.
    ini.EraseSection("Hotkeys");
    ini.WriteInteger("Hotkeys", "Key0", 8304);
    ini.WriteString("Hotkeys", "Action0", "Playlist 1: Start");
    // Key0 is written twice; the second write replaces it in place, so Key0 stays before Action0.
    ini.WriteString("Hotkeys", "Key0", "8305");
    // drop is removed; new then goes after ";end", the last non-blank line of the section.
    ini.DeleteKey("Unnamed", "drop");
    ini.WriteString("Unnamed", "new", "v");
};

// The byte \xE4 is not valid UTF-8, and the expected result shows it passes through unchanged.
const QByteArray SavedBefore = "; written by hand\n[General]\nLocale=de\n[Logging]\nEnabled=off\nextra=kept\n\n"
                               "[ExtraPFL]\nDevice=x\n[Unnamed]\nkeep=\xE4\ndrop=1\n;end\n";

TEST_F(IniFileTest, IniFileBatchGivesTheSameBytesAsSingleCalls)
{
    const QString single = FDir.File("single.ini");
    const QString batched = FDir.File("batched.ini");
    WriteFileBytes(single, SavedBefore);
    WriteFileBytes(batched, SavedBefore);

    TIniFile singleIni(single);
    SaveSequence(singleIni);

    TIniFile batchIni(batched);
    batchIni.BeginBatch();
    ASSERT_TRUE(batchIni.InBatch());
    SaveSequence(batchIni);
    // The batch holds every change; the file is untouched until the commit.
    EXPECT_EQ(ReadFileBytes(batched), SavedBefore) << "nothing is written before the commit";
    EXPECT_EQ(batchIni.ReadString("hotkeys", "key0", ""), "8305") << "reads see the batch";
    // The order reflects the held changes: General moved behind Unnamed, Hotkeys added last and
    // ExtraPFL gone.
    EXPECT_EQ(batchIni.ReadSections(), QStringList({"Logging", "Unnamed", "General", "Hotkeys"}));
    EXPECT_FALSE(batchIni.SectionExists("ExtraPFL"));
    batchIni.CommitBatch();
    EXPECT_FALSE(batchIni.InBatch());

    // Batching may not change the outcome: same bytes as the single calls.
    EXPECT_EQ(ReadFileBytes(batched), ReadFileBytes(single));
    EXPECT_EQ(ReadFileBytes(single), QByteArray("; written by hand\r\n[Logging]\r\nEnabled=on\r\nextra=kept\r\nFormat=x\r\n\r\n"
                                     "[Unnamed]\r\nkeep=\xE4\r\n;end\r\nnew=v\r\n"
                                     "[General]\r\nAutoLayout=on\r\nPlaylistCount=2\r\n"
                                     "[Hotkeys]\r\nKey0=8305\r\nAction0=Playlist 1: Start\r\n"));
}

TEST_F(IniFileTest, IniFileBatchOnMissingFileCreatesItAtCommit)
{
    TIniFile ini(Path());
    ini.BeginBatch();
    ini.WriteString("A", "k", "v");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "v");
    // The batch does not create the file before the commit.
    EXPECT_FALSE(QFile::exists(Path()));
    ini.CommitBatch();
    EXPECT_EQ(Content(), "[A]\r\nk=v\r\n");
    // A file created at commit gets mode 0600, like one created by a single write.
    EXPECT_EQ(StatOf(Path()).st_mode & 07777, 0600u);
}

TEST_F(IniFileTest, IniFileCancelBatchDropsTheChanges)
{
    WriteFileBytes(Path(), SavedBefore);
    TIniFile ini(Path());
    ini.BeginBatch();
    SaveSequence(ini);
    ini.CancelBatch();
    EXPECT_FALSE(ini.InBatch());
    EXPECT_EQ(Content(), SavedBefore);
    EXPECT_EQ(ini.ReadString("General", "Locale", ""), "de");
    // The cancelled batch leaves no temporary file behind.
    EXPECT_EQ(Entries(), QStringList({"Brondalo.ini"}));
}

TEST_F(IniFileTest, IniFileBatchWithoutChangesWritesNothing)
{
    WriteFileBytes(Path(), "[A]\na=1\n");
    TIniFile ini(Path());
    ini.BeginBatch();
    ini.WriteString("A", "a", "1");
    ini.CommitBatch();
    // The LF line ends still being there shows the commit wrote nothing.
    EXPECT_EQ(Content(), "[A]\na=1\n");
}

TEST_F(IniFileTest, IniFileSnapshotReadsTheContentOfItsMoment)
{
    WriteFileBytes(Path(), "[A]\na=1\n");
    TIniFile ini(Path());
    // The snapshot holds the content of this moment; later writes through ini do not reach it.
    const std::unique_ptr<TIniFile> snapshot = ini.Snapshot();
    ini.WriteString("A", "a", "2");
    EXPECT_EQ(snapshot->ReadString("A", "a", ""), "1");
    EXPECT_EQ(snapshot->ReadInteger("A", "a", 0), 1);

    // Its writes never reach the file.
    snapshot->WriteString("A", "b", "3");
    EXPECT_EQ(snapshot->ReadSection("A"), QStringList({"a", "b"}));
    // The snapshot is tied to no file: its writes succeed and read back, but committing fails with
    // the empty-name message, and the file keeps ini's content.
    EXPECT_EQ(FailureOf([&] { snapshot->CommitBatch(); }), UnableToWrite(""));
    EXPECT_EQ(Content(), "[A]\r\na=2\r\n");

    // Within a batch it copies the batch.
    ini.BeginBatch();
    ini.WriteString("B", "c", "4");
    // Taken inside the batch, the snapshot sees the pending write that the file does not hold yet.
    EXPECT_EQ(ini.Snapshot()->ReadString("B", "c", ""), "4");
    ini.CancelBatch();

    // A file that cannot be replaced is read all the same.
    ASSERT_EQ(chmod(QFile::encodeName(Path()).constData(), 0444), 0);
    EXPECT_EQ(ini.Snapshot()->ReadString("A", "a", ""), "2");
    // A missing file gives an empty snapshot rather than a failure.
    EXPECT_TRUE(TIniFile(FDir.File("missing.ini")).Snapshot()->ReadSections().isEmpty());
}

// Limits the size of files this process may write, so that writing the new
// content fails even for the superuser.
class TFileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is lowered, because by default that signal ends the
    // process when a write crosses the limit; ignored, the write fails with EFBIG, "File too
    // large". Only the soft limit is lowered, so the old one can be set back.
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, FOld.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is raised before the default handler returns, so no later write can meet the low
    // limit with that handler in place.
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    sighandler_t FOldHandler;
};

TEST_F(IniFileTest, IniFileFailedCommitLeavesTheOldFileWhole)
{
    WriteFileBytes(Path(), SavedBefore);
    TIniFile ini(Path());
    ini.BeginBatch();
    // The 4096-character value is far beyond the 1024-byte limit, which is set only around the
    // commit, so holding the change in the batch still works.
    ini.WriteString("Big", "k", QString(4096, QLatin1Char('x')));
    {
        TFileSizeLimit limit(1024);
        EXPECT_EQ(FailureOf([&] { ini.CommitBatch(); }), UnableToWrite(Path()) + ": File too large");
    }
    // The batch ends even though its commit failed.
    EXPECT_FALSE(ini.InBatch());
    EXPECT_EQ(Content(), SavedBefore);
    // The temporary file that received the new content is removed after the failure.
    EXPECT_EQ(Entries(), QStringList({"Brondalo.ini"})) << "the temporary file is removed";

    {
        TFileSizeLimit limit(1024);
        // A single call fails in the same way and also leaves the old file whole.
        EXPECT_EQ(FailureOf([&] { ini.WriteString("Big", "k", QString(4096, QLatin1Char('x'))); }),
                  UnableToWrite(Path()) + ": File too large");
    }
    EXPECT_EQ(Content(), SavedBefore);
    EXPECT_EQ(Entries(), QStringList({"Brondalo.ini"}));
}

TEST_F(IniFileTest, IniFileReadOnlyFileRefusedAtBeginBatch)
{
    WriteFileBytes(Path(), SavedBefore);
    ASSERT_EQ(chmod(QFile::encodeName(Path()).constData(), 0444), 0);
    TIniFile ini(Path());
    // BeginBatch checks up front that the file can be written, and its message carries no system
    // reason.
    EXPECT_EQ(FailureOf([&] { ini.BeginBatch(); }), UnableToWrite(Path()));
    EXPECT_FALSE(ini.InBatch());
    EXPECT_EQ(ini.ReadString("General", "Locale", ""), "de") << "reading still works";
    EXPECT_EQ(Content(), SavedBefore);
}

TEST_F(IniFileTest, IniFileSymbolicLinkIsFollowed)
{
    ASSERT_TRUE(QDir(FDir.Path()).mkdir("real"));
    const QString target = FDir.File("real/target.ini");
    WriteFileBytes(target, "[A]\na=1\n");
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);
    // The link's target is relative and resolved against the link's folder.
    ASSERT_EQ(symlink("real/target.ini", QFile::encodeName(Path()).constData()), 0);

    TIniFile ini(Path());
    ini.WriteString("A", "a", "2");
    ini.BeginBatch();
    ini.WriteString("A", "b", "3");
    ini.CommitBatch();

    // Both the single write and the batch went through the link, which stays a link.
    EXPECT_TRUE(S_ISLNK(StatOf(Path()).st_mode));
    EXPECT_EQ(QFile::symLinkTarget(Path()), target);
    EXPECT_EQ(ReadFileBytes(target), "[A]\r\na=2\r\nb=3\r\n");
    // The target keeps its mode 0640 instead of getting the 0600 of new files.
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0640u);
    // Only target.ini remains in the target's folder, so no temporary file was left there.
    EXPECT_EQ(QDir(FDir.File("real")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"target.ini"}));
}

TEST_F(IniFileTest, IniFileDanglingLinkCreatesItsTarget)
{
    // The link points at a file that does not exist yet; writing through it creates that file with
    // mode 0600.
    ASSERT_EQ(symlink("created.ini", QFile::encodeName(Path()).constData()), 0);
    TIniFile ini(Path());
    ini.WriteString("A", "a", "1");
    EXPECT_TRUE(S_ISLNK(StatOf(Path()).st_mode));
    EXPECT_EQ(ReadFileBytes(FDir.File("created.ini")), "[A]\r\na=1\r\n");
    EXPECT_EQ(StatOf(FDir.File("created.ini")).st_mode & 07777, 0600u);
}

TEST_F(IniFileTest, IniFileReplacementKeepsModeAndOwner)
{
    WriteFileBytes(Path(), "[A]\na=1\n");
    const QByteArray path = QFile::encodeName(Path());
    // 0664 differs from the 0600 of new files, so keeping it shows the mode was copied.
    ASSERT_EQ(chmod(path.constData(), 0664), 0);
    // Only the superuser can hand the file to someone else.
    const bool root = geteuid() == 0;
    if (root) {
        // Only as superuser can the file get other ids; otherwise the test's own owner and group
        // must survive just the same.
        ASSERT_EQ(chown(path.constData(), 4242, 4343), 0);
    }
    const struct stat before = StatOf(Path());

    TIniFile ini(Path());
    const std::pair<const char*, TIniAction> writes[] = {
        {"single call", [](TIniFile& ini) { ini.WriteString("A", "a", "2"); }},
        {"batch", [](TIniFile& ini) {
             ini.BeginBatch();
             ini.WriteString("A", "a", "3");
             ini.CommitBatch();
         }},
    };
    // Each write is checked against the inode left by the step before it.
    struct stat previous = before;
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        write(ini);
        const struct stat after = StatOf(Path());
        // A new inode means the new content went to another file that then took the old one's
        // place.
        EXPECT_NE(after.st_ino, previous.st_ino) << "replaced, not overwritten";
        EXPECT_EQ(after.st_mode & 07777, 0664u);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        previous = after;
    }
    EXPECT_EQ(Content(), "[A]\r\na=3\r\n");
}

TEST_F(IniFileTest, IniFileReadOnlyFolderWritesInPlace)
{
    // The 100-byte value is deleted later, so the file shrinks and an in-place write must cut it
    // to the new size.
    WriteFileBytes(Path(), "[A]\na=1\nlong=" + QByteArray(100, 'x') + "\n");
    const QByteArray folder = QFile::encodeName(FDir.Path());
    const ino_t inode = StatOf(Path()).st_ino;
    // Mode 0555 forbids creating files in the folder, so no temporary file can be made, while the
    // existing file can still be written.
    ASSERT_EQ(chmod(folder.constData(), 0555), 0);

    TIniFile ini(Path());
    ini.DeleteKey("A", "long");
    ini.BeginBatch();
    ini.WriteString("A", "a", "2");
    ini.CommitBatch();
    // A file that does not exist cannot be created in the locked folder at all.
    const QString newFileFailure = FailureOf([this] { TIniFile(FDir.File("new.ini")).WriteString("A", "a", "1"); });
    // The folder is made writable again before the checks run.
    ASSERT_EQ(chmod(folder.constData(), 0700), 0);

    EXPECT_EQ(Content(), "[A]\r\na=2\r\n") << "cut to the new size";
    // The same inode shows the file was written in place rather than replaced.
    EXPECT_EQ(StatOf(Path()).st_ino, inode);
    EXPECT_EQ(newFileFailure, UnableToWrite(FDir.File("new.ini")));
    EXPECT_EQ(Entries(), QStringList({"Brondalo.ini"}));
}

// Whatever the operator types reads back as typed: a value that trimming
// or unquoting would change is written in quotes, so quotes do not wear
// off one level at each save.
TEST_F(IniFileTest, IniFileValuesReadBackAsWritten)
{
    // Reading removes one pair of matching outer quotes, so an already quoted value gains another
    // pair; leading or trailing blanks and a trailing CR are quoted too, while a lone or unmatched
    // quote and an inner CR stay bare.
    const std::pair<QString, QByteArray> cases[] = {
        {"plain", "k=plain"},
        {"\"quoted\"", "k=\"\"quoted\"\""},
        {"'single'", "k=\"'single'\""},
        {"\"", "k=\""},
        {" padded\t", "k=\" padded\t\""},
        {"a\rb", "k=a\rb"},
        {"ends in CR\r", "k=\"ends in CR\r\""},
        {"\"left", "k=\"left"},
    };
    for (const auto& [value, line] : cases) {
        SCOPED_TRACE(line.toStdString());
        WriteFileBytes(Path(), "");
        TIniFile ini(Path());
        ini.WriteString("A", "k", value);
        EXPECT_EQ(Content(), "[A]\r\n" + line + "\r\n");
        EXPECT_EQ(ini.ReadString("A", "k", {}), value);
        // Writing what was read changes nothing.
        ini.WriteString("A", "k", ini.ReadString("A", "k", {}));
        // Writing back the read value yields the same line, so quotes never pile up.
        EXPECT_EQ(Content(), "[A]\r\n" + line + "\r\n");
    }
}

// A line ends at LF; the CR before it goes with it, any other CR is part
// of the line and survives, and CRs around a value are skipped as the
// Windows functions skip them.
TEST_F(IniFileTest, IniFileLineEndsReadLikeWindows)
{
    // In "sw=on\r\r\n" the LF ends the line and takes the CR before it, leaving "sw=on\r", whose
    // trailing CR is trimmed from the value; in "v=a\rb" the CR is inside the value and kept.
    const QByteArray file = "[A]\r\r\nsw=on\r\r\nn=5\r\r\nv=a\rb\r\n";
    WriteFileBytes(Path(), file);
    TIniFile ini(Path());
    EXPECT_TRUE(ini.ReadSwitch("A", "sw", false));
    EXPECT_EQ(ini.ReadInteger("A", "n", 0), 5);
    EXPECT_EQ(ini.ReadString("A", "v", {}), "a\rb");
    // Both values equal what is read, so no write happens and the file stays byte for byte.
    ini.WriteString("A", "v", "a\rb");
    ini.WriteSwitch("A", "sw", true);
    EXPECT_EQ(Content(), file) << "values read back unchanged keep their lines";
    ini.WriteString("A", "new", "1");
    // After a real change the extra CRs stay as part of their lines; only the new line is added.
    EXPECT_EQ(Content(), "[A]\r\r\nsw=on\r\r\nn=5\r\r\nv=a\rb\r\nnew=1\r\n");
}

// A new key follows the last non-blank line of its section, a comment or a
// line without "=" included; blank lines that close the section stay last.
TEST_F(IniFileTest, IniFileNewKeyFollowsTheLastNonBlankLine)
{
    // The " \t" line counts as blank as well; in [B] the blank line after the header stays last.
    WriteFileBytes(Path(), "[A]\r\na=1\r\n; note\r\nstray text\r\n\r\n \t\r\n[B]\r\n\r\n");
    TIniFile ini(Path());
    ini.WriteString("A", "b", "2");
    ini.WriteString("B", "c", "3");
    EXPECT_EQ(Content(), "[A]\r\na=1\r\n; note\r\nstray text\r\nb=2\r\n\r\n \t\r\n[B]\r\nc=3\r\n\r\n");
}

// An existing line that reads as the value already is left as it stands.
TEST_F(IniFileTest, IniFileSameValueKeepsItsLine)
{
    // The line reads as v once spaces are trimmed and the quotes removed.
    const QByteArray file = "[A]\nk = \"v\" \n";
    WriteFileBytes(Path(), file);
    // The inode is recorded to show afterwards that the file was never replaced.
    const ino_t inode = StatOf(Path()).st_ino;
    TIniFile ini(Path());
    // The names differ only in case and the value matches, so nothing is written.
    ini.WriteString("a", "K", "v");
    ini.BeginBatch();
    // Erasing and rewriting inside the batch, then cancelling it, must not touch the file either.
    ini.EraseSection("A");
    ini.WriteString("A", "k", "v");
    ini.CancelBatch();
    EXPECT_EQ(Content(), file);
    EXPECT_EQ(StatOf(Path()).st_ino, inode);
}

// Writes the mark FF FE, then each UTF-16 code unit low byte first: "A" becomes 41 00.
QByteArray Utf16LE(const QString& text)
{
    QByteArray bytes = "\xFF\xFE";
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A file keeps its encoding through reads and writes: the Windows program's
// code page, Notepad's UTF-16LE, UTF-8 with its mark.
TEST_F(IniFileTest, IniFileKeepsTheFileEncoding)
{
    // Each pair shows the same text in one encoding before and after a write; in the Windows-1252
    // case "ü€" is added as the bytes FC 80.
    const struct {
        const char* Name;
        QByteArray Before;
        QByteArray After;
    } cases[] = {
        {"Windows-1252", "[A]\r\nk=Caf\xE9 \x80\x81\r\n", "[A]\r\nk=Caf\xE9 \x80\x81\r\nnew=\xFC\x80\r\n"},
        {"UTF-16LE", Utf16LE(QString::fromUtf16(u"[A]\r\nk=Café €\x81\r\n")), Utf16LE(QString::fromUtf16(u"[A]\r\nk=Café €\x81\r\nnew=ü€\r\n"))},
        {"UTF-8 with mark", "\xEF\xBB\xBF[A]\r\nk=Caf\xC3\xA9 \xE2\x82\xAC\xC2\x81\r\n",
         "\xEF\xBB\xBF[A]\r\nk=Caf\xC3\xA9 \xE2\x82\xAC\xC2\x81\r\nnew=\xC3\xBC\xE2\x82\xAC\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(Path(), c.Before);
        TIniFile ini(Path());
        // All three encodings decode to the same text, \x81 included.
        EXPECT_EQ(ini.ReadString("A", "k", {}), QString::fromUtf16(u"Café €\x81"));
        EXPECT_EQ(ini.ReadSections(), QStringList{"A"});
        ini.WriteString("A", "new", QString::fromUtf16(u"ü€"));
        EXPECT_EQ(Content(), c.After);
    }
}

// What the file's encoding cannot hold is refused, naming the value, and
// the file stays as it was.
TEST_F(IniFileTest, IniFileRefusesCharactersTheEncodingCannotHold)
{
    // The byte \xE9 alone is not UTF-8, so the file is read as Windows-1252, the encoding the
    // message names.
    const QByteArray file = "[A]\r\nk=Caf\xE9\r\n";
    WriteFileBytes(Path(), file);
    TIniFile ini(Path());
    // The message names the key, the section and the encoding.
    EXPECT_EQ(FailureOf([&] { ini.WriteString("A", "Name", QString::fromUtf16(u"Жук")); }),
              "The value of Name in section [A] holds a character that the configuration file's encoding "
              "(Windows-1252) cannot store.");
    ini.BeginBatch();
    // U+0080 is refused too: in Windows-1252 the byte 0x80 stands for €, so this character has no
    // byte of its own.
    EXPECT_NE(FailureOf([&] { ini.WriteString("B", "k", QString::fromUtf16(u"\u0080")); }), QString());
    ini.CommitBatch();
    // The refused write left nothing for the commit, so the file stays as it was.
    EXPECT_EQ(Content(), file);
}

}  // namespace
