/*
 * Checks how command-line arguments choose the configuration and layout file names. Also checks
 * how start-up and shut-down set and clear the globals that hold those names and their TIniFile
 * objects. A table drives ResolveIniFileNames with a fixed executable folder. A fixture stops the
 * globals before each test and afterwards starts them again with no arguments.
 */
#include "app/BrondaloIni.h"
#include "platform/core/Errors.h"
#include "platform/core/ExeFolder.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

struct ArgumentCase {
    const char* name;
    QStringList arguments;
    QString config;  // relative names resolve against the current directory
    QString layout;
};

void PrintTo(const ArgumentCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrondaloIniArguments : public ::testing::TestWithParam<ArgumentCase> {};

// This folder ends with a slash, so each default is this text followed directly by the file name.
const QString exe = QStringLiteral("/opt/brondalo/");

// This runs when the case table is built, so the expectation holds only if the current directory
// is the same when the test runs.
QString Cwd(const QString& name)
{
    return QDir::current().absoluteFilePath(name);
}

TEST_P(BrondaloIniArguments, ResolvesTheFileNames)
{
    const ArgumentCase& c = GetParam();
    const TIniFileNames names = ResolveIniFileNames(exe, c.arguments);
    EXPECT_EQ(names.Config, c.config);
    EXPECT_EQ(names.Layout, c.layout);
}

// Only the exact switches -c and -l count, and each takes the next argument whatever it looks
// like. A later switch overrides an earlier one, and a -c with nothing after it gives an empty
// name. In SwitchAsName the -l is both the name taken by -c and a layout switch of its own, so
// arguments are not consumed in pairs.
INSTANTIATE_TEST_SUITE_P(
    Table, BrondaloIniArguments,
    ::testing::Values(
        ArgumentCase{"NoArguments", {}, "/opt/brondalo/Brondalo.ini", "/opt/brondalo/layout.ini"},
        ArgumentCase{"AbsoluteConfig", {"-c", "/etc/b.ini"}, "/etc/b.ini", "/opt/brondalo/layout.ini"},
        ArgumentCase{"SecondSwitchWins", {"-c", "/a.ini", "-c", "/b.ini"}, "/b.ini", "/opt/brondalo/layout.ini"},
        ArgumentCase{"CapitalSwitchIgnored", {"-C", "/a.ini"}, "/opt/brondalo/Brondalo.ini", "/opt/brondalo/layout.ini"},
        ArgumentCase{"LongerSwitchIgnored", {"-cc", "/a.ini", "--c", "/b.ini", "/c"}, "/opt/brondalo/Brondalo.ini",
                     "/opt/brondalo/layout.ini"},
        ArgumentCase{"SwitchAsName", {"-c", "-l", "/lay.ini"}, Cwd("-l"), "/lay.ini"},
        ArgumentCase{"SwitchLast", {"-c"}, "", "/opt/brondalo/layout.ini"},
        ArgumentCase{"LayoutOnly", {"-l", "/lay.ini"}, "/opt/brondalo/Brondalo.ini", "/lay.ini"},
        ArgumentCase{"RelativeName", {"-c", "sub/my.ini"}, Cwd("sub/my.ini"), "/opt/brondalo/layout.ini"},
        ArgumentCase{"UnknownArgumentsIgnored", {"-x", "foo", "-c", "/a.ini"}, "/a.ini", "/opt/brondalo/layout.ini"}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// Start-up and shut-down with given arguments, restoring the process's own
// start-up state afterwards.
class BrondaloIniStart : public ::testing::Test {
protected:
    void SetUp() override { StopBrondaloIni(); }
    void TearDown() override
    {
        StopBrondaloIni();
        StartBrondaloIni({});
    }
};

TEST_F(BrondaloIniStart, DefaultFileLiesBesideTheExecutableWhateverTheCurrentDirectory)
{
    TTempDir elsewhere;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.Path()));
    StartBrondaloIni({});
    // The directory is restored before the ASSERT below, so a failure cannot leave the process
    // inside a folder owned by TTempDir.
    QDir::setCurrent(before);

    EXPECT_EQ(ConfigFileName, ExeFolder() + "Brondalo.ini");
    EXPECT_EQ(LayoutFileName, ExeFolder() + "layout.ini");
    // Confirms that ExeFolder is the folder of the running test binary.
    EXPECT_TRUE(QFileInfo(ExeFolder() + "brondalo_tests").exists());
    ASSERT_NE(ConfigIni, nullptr);
    EXPECT_EQ(ConfigIni->FileName(), ConfigFileName);
    EXPECT_EQ(LayoutIni->FileName(), LayoutFileName);
}

TEST_F(BrondaloIniStart, EmptyNameFailsTheFirstWriteAndCreatesNothing)
{
    TTempDir cwd;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.Path()));
    StartBrondaloIni({"-c"});

    EXPECT_EQ(ConfigFileName, QString());
    EXPECT_EQ(ConfigIni->ReadString("General", "Locale", "de"), "de");
    try {
        ConfigIni->WriteString("General", "Locale", "en");
        ADD_FAILURE() << "the write did not fail";
    } catch (const EBrondalo& error) {
        // The message ends with the file name, which here is empty.
        EXPECT_EQ(error.Message(), "Unable to write to ");
    }
    // Nothing, not even a hidden file, appeared in the current directory, against which a relative
    // name would resolve.
    EXPECT_TRUE(QDir(cwd.Path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QDir::setCurrent(before);
}

TEST_F(BrondaloIniStart, ShutDownClearsTheGlobals)
{
    StartBrondaloIni({"-c", "/tmp/x.ini"});
    StopBrondaloIni();
    EXPECT_EQ(ConfigIni, nullptr);
    EXPECT_EQ(LayoutIni, nullptr);
    EXPECT_TRUE(ConfigFileName.isEmpty());
}

}  // namespace
