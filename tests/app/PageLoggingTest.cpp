/*
 * Tests the logging page of the configuration form through its widgets. The folder buttons replace
 * only the directory part of a log file pattern. Every logging setting has to survive a round trip
 * from the INI file to the fields and back. The legend has to list the format variables in order.
 * Each test writes any INI content first, builds the form with Create, drives it by widget object
 * names, and checks the widgets, the fake dialogs or the saved file.
 */
#include "support/ConfigFormFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class PageLogging : public TConfigFormFixture {};

// One folder-button case: which edit and button to use, the edit's text before the click, the
// folder the fake dialog answers with, and the text expected after the click.
struct TPickCase {
    const char* Name;
    const char* Edit;
    const char* Button;
    QString Before;
    std::optional<QString> Folder;  // none: cancelled
    QString After;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const TPickCase& testCase, std::ostream* out)
{
    *out << testCase.Name;
}

class PageLoggingPick : public PageLogging, public ::testing::WithParamInterface<TPickCase> {};

TEST_P(PageLoggingPick, KeepsTheFileNamePattern)
{
    const TPickCase& c = GetParam();
    Create();
    auto* edit = Child<QLineEdit>(c.Edit);
    edit->setText(c.Before);
    // A cancelled case queues no folder answer, which is how the fake dialog is made to report a
    // cancel.
    if (c.Folder) FDialogs.FolderAnswers.push_back(*c.Folder);
    Child<QPushButton>(c.Button)->click();
    // Each click asks for a folder exactly once, and always under this title.
    EXPECT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Folder), QStringList{"Log file directory"});
    EXPECT_EQ(edit->text(), c.After);
}

// Only the part after the last slash or backslash survives, so "/old/logs/%Y.LOG" with "/new"
// gives "/new/%Y.LOG". An empty text, or one ending in a separator, takes "%Y-%M-%D.LOG". The root
// folder "/" joins without doubling the slash.
const TPickCase PickCases[] = {
    {"PatternGoesIntoTheFolder", "edLogFile", "btnSelectLogFile", "%Y-%M-%D.LOG", "/var/log/radio",
     "/var/log/radio/%Y-%M-%D.LOG"},
    {"FolderPartIsReplaced", "edEndLogFile", "btnSelectEndLogFile", "/old/logs/%Y.LOG", "/new", "/new/%Y.LOG"},
    {"BackslashFolderIsReplaced", "edLogFile", "btnSelectLogFile", "C:\\Logs\\%Y.LOG", "/new", "/new/%Y.LOG"},
    {"EmptyGetsTheDefaultPattern", "edEndLogFile", "btnSelectEndLogFile", "", "/new", "/new/%Y-%M-%D.LOG"},
    {"FolderOnlyGetsTheDefaultPattern", "edLogFile", "btnSelectLogFile", "/old/", "/new", "/new/%Y-%M-%D.LOG"},
    {"RootFolder", "edLogFile", "btnSelectLogFile", "played.log", "/", "/played.log"},
    {"CancelChangesNothing", "edEndLogFile", "btnSelectEndLogFile", "/old/%D.LOG", std::nullopt, "/old/%D.LOG"},
};

INSTANTIATE_TEST_SUITE_P(, PageLoggingPick, ::testing::ValuesIn(PickCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PageLogging, ValuesReachTheFileAndBack)
{
    // Both switches start opposite to what the clicks below produce, so the saved file must show
    // Enabled turned off and EndLogging turned on.
    WriteIni("[Logging]\r\nEnabled=on\r\nLogfile=/a/%Y.LOG\r\nFormat=%h%t%1\r\nEndLogging=off\r\n"
             "EndLogfile=/b/%D.LOG\r\nEndFormat=%m%t%2\r\n");
    Create();
    EXPECT_TRUE(Child<QCheckBox>("cbLog")->isChecked());
    EXPECT_EQ(Child<QLineEdit>("edLogFile")->text(), "/a/%Y.LOG");
    EXPECT_EQ(Child<QLineEdit>("edLogFormat")->text(), "%h%t%1");
    EXPECT_FALSE(Child<QCheckBox>("cbEndLog")->isChecked());
    EXPECT_EQ(Child<QLineEdit>("edEndLogFile")->text(), "/b/%D.LOG");
    EXPECT_EQ(Child<QLineEdit>("edEndLogFormat")->text(), "%m%t%2");

    Child<QCheckBox>("cbLog")->click();
    Child<QCheckBox>("cbEndLog")->click();
    Child<QLineEdit>("edLogFile")->setText("/c/%M.LOG");
    Child<QLineEdit>("edLogFormat")->setText("%a - %b");
    Child<QLineEdit>("edEndLogFile")->setText("/d/%s.LOG");
    Child<QLineEdit>("edEndLogFormat")->setText("%3");
    Child<QPushButton>("btnSave")->click();
    // Any error dialog raised by the save is printed, so a failing save explains itself.
    ASSERT_TRUE(FDialogs.Errors().isEmpty()) << FDialogs.Errors().join('\n').toStdString();

    TIniFile saved(IniPath());
    EXPECT_EQ(saved.ReadString("Logging", "Enabled", {}), "off");
    EXPECT_EQ(saved.ReadString("Logging", "Logfile", {}), "/c/%M.LOG");
    EXPECT_EQ(saved.ReadString("Logging", "Format", {}), "%a - %b");
    EXPECT_EQ(saved.ReadString("Logging", "EndLogging", {}), "on");
    EXPECT_EQ(saved.ReadString("Logging", "EndLogfile", {}), "/d/%s.LOG");
    EXPECT_EQ(saved.ReadString("Logging", "EndFormat", {}), "%3");
}

TEST_F(PageLogging, LegendListsEveryVariable)
{
    Create();
    QStringList texts;
    // Collects label texts in child order, and only from group boxes titled "Format variables" on
    // TabSheet5, so the order of the expected list matters.
    for (const QGroupBox* group : FForm->findChild<QWidget*>("TabSheet5")->findChildren<QGroupBox*>())
        if (group->title() == "Format variables")
            for (const QLabel* label : group->findChildren<QLabel*>()) texts << label->text();
    EXPECT_EQ(texts, QStringList({"Log file name and format may contain these variables:", "%Y year", "%M month",
                                  "%D day", "%h hour", "%m minute", "%s second", "%1 file name and path",
                                  "%2 file name without path", "%3 file name without path or extension", "%a artist",
                                  "%b title", "%t tab stop"}));
}

} // namespace
