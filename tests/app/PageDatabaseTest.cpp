/*
 * Drives the Database page of the configuration window through TConfigFormFixture: each test
 * writes an INI text, creates the form, works the page's controls and then checks either the
 * widgets or the file that the Save button writes. The parameterised suite runs one body over two
 * switch checkboxes, each paired with the widget it enables and a text field whose content must
 * survive toggling. Folder choice goes through FDialogs: each click takes one queued FolderAnswers
 * entry, and a click with no queued answer is the case the test labels as cancelled.
 */
#include "support/ConfigFormFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// An empty subclass, so that these tests are grouped as PageDatabase.* while all setup comes from
// TConfigFormFixture.
class PageDatabase : public TConfigFormFixture {};

// One row of the switch suite. Switch is the checkbox's object name and Governed is the widget it
// enables. Field may equal Governed, as in the Logging row, where the statement edit is itself the
// governed control.
struct TSwitchCase {
    const char* Name;
    const char* Switch;
    const char* Governed;
    const char* Field;  // a field inside the governed controls
};

// Lets gtest print a case by its Name in failure output instead of dumping the struct's bytes.
void PrintTo(const TSwitchCase& testCase, std::ostream* out)
{
    *out << testCase.Name;
}

class PageDatabaseSwitch : public PageDatabase, public ::testing::WithParamInterface<TSwitchCase> {};

TEST_P(PageDatabaseSwitch, EnablesItsControlsAndKeepsTheirValues)
{
    const TSwitchCase& c = GetParam();
    // No logging switch key is written, yet both cases expect their box checked, so for the
    // Logging case the checked state comes from this file with its non-empty LoggingStatement.
    WriteIni("[Database]\r\nEnabled=on\r\nHost=db.local\r\nLoggingStatement=INSERT INTO log VALUES (1)\r\n");
    CreateShown();
    Click(Node({"Configuration", "Database"}));
    auto* check = Child<QCheckBox>(c.Switch);
    auto* governed = Child<QWidget>(c.Governed);
    auto* field = Child<QLineEdit>(c.Field);
    const QString value = field->text();
    // This is an ASSERT rather than an EXPECT because, with an empty field, the equality checks
    // after each click would pass trivially.
    ASSERT_FALSE(value.isEmpty());
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(governed->isEnabled());

    // Turning a switch off must only disable its controls, not clear them. The field is compared
    // with the value read before the clicks, both after switching off and after switching on
    // again.
    check->click();
    EXPECT_FALSE(governed->isEnabled());
    EXPECT_EQ(field->text(), value);
    check->click();
    EXPECT_TRUE(governed->isEnabled());
    EXPECT_EQ(field->text(), value);
}

// In the Logging row, the statement edit is both the governed widget and the field whose text is
// checked.
const TSwitchCase SwitchCases[] = {
    {"Database", "cbUseDatabase", "gbDatabase", "edDatabaseHost"},
    {"Logging", "cbDatabaseLogging", "edDatabaseLoggingStatement", "edDatabaseLoggingStatement"},
};

// The empty prefix plus Name as suffix gives test names such as
// PageDatabaseSwitch.EnablesItsControlsAndKeepsTheirValues/Logging.
INSTANTIATE_TEST_SUITE_P(, PageDatabaseSwitch, ::testing::ValuesIn(SwitchCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PageDatabase, LoadedSwitchesOffDisableTheirControls)
{
    // With Enabled=off and no statement, the group and the statement edit start disabled, yet Host
    // is still loaded into its edit, so disabled fields keep their loaded values.
    WriteIni("[Database]\r\nEnabled=off\r\nHost=db.local\r\n");
    Create();
    EXPECT_FALSE(Child<QGroupBox>("gbDatabase")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>("cbDatabaseLogging")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>("edDatabaseLoggingStatement")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>("edDatabaseHost")->text(), "db.local");
}

TEST_F(PageDatabase, BaseFolderEndsWithASlash)
{
    WriteIni("[Database]\r\nEnabled=on\r\n");
    Create();
    auto* edit = Child<QLineEdit>("edDatabaseBaseDir");
    auto* button = Child<QPushButton>("btnDatabaseBaseDir");
    // Each step queues an answer, or none, and gives the edit text expected after the click.
    // /srv/music gains a trailing slash, /srv/other/ and / already end with one and stay
    // unchanged, and the last click with nothing queued leaves the previous "/" in place.
    const struct {
        std::optional<QString> Folder;
        QString Field;
    } steps[] = {{"/srv/music", "/srv/music/"}, {"/srv/other/", "/srv/other/"}, {"/", "/"}, {std::nullopt, "/"}};
    for (const auto& step : steps) {
        if (step.Folder) FDialogs.FolderAnswers.push_back(*step.Folder);
        button->click();
        // Names the step's folder in the failure message, so a failing step can be told apart.
        EXPECT_EQ(edit->text(), step.Field) << step.Folder.value_or("(cancelled)").toStdString();
    }
    // Checks the caption of the first folder dialog; value(0) gives an empty string rather than
    // failing if no dialog was recorded.
    EXPECT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Folder).value(0), "Base directory");
}

TEST_F(PageDatabase, ProtocolsAndMaskedPassword)
{
    // With no WriteIni call, the driver box is expected to show its first entry, mysql-3.23.
    Create();
    auto* driver = Child<QComboBox>("cbDatabaseDriver");
    QStringList items;
    for (int i = 0; i < driver->count(); ++i) items << driver->itemText(i);
    EXPECT_EQ(items, QStringList({"mysql-3.23", "postgresql", "postgresql-7.2", "interbase-5", "interbase-6",
                                  "firebird-1.0", "firebird-1.5", "mssql", "sybase", "oracle", "db2"}));
    // The box is editable, so a protocol outside the list can be typed; ValuesReachTheFileAndBack
    // saves sqlite3 this way.
    EXPECT_TRUE(driver->isEditable());
    EXPECT_EQ(driver->currentText(), "mysql-3.23");
    auto* password = Child<QLineEdit>("edDatabasePassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->setText("secret");
    // In Password echo mode the display text keeps the length (6 for "secret") but none of the
    // characters.
    EXPECT_EQ(password->displayText().size(), 6);
    EXPECT_FALSE(password->displayText().contains("secret"));
}

TEST_F(PageDatabase, ValuesReachTheFileAndBack)
{
    // Each key gets a distinct short value, so a swapped mapping between key and control shows up
    // as a wrong text.
    WriteIni("[Database]\r\nEnabled=on\r\nProtocol=oracle\r\nHost=h\r\nUser=u\r\nPassword=p\r\nDatabase=d\r\n"
             "BaseDir=/b/\r\n");
    Create();
    EXPECT_EQ(Child<QComboBox>("cbDatabaseDriver")->currentText(), "oracle");
    EXPECT_EQ(Child<QLineEdit>("edDatabaseHost")->text(), "h");
    EXPECT_EQ(Child<QLineEdit>("edDatabaseUser")->text(), "u");
    EXPECT_EQ(Child<QLineEdit>("edDatabasePassword")->text(), "p");
    EXPECT_EQ(Child<QLineEdit>("edDatabaseDatabase")->text(), "d");
    EXPECT_EQ(Child<QLineEdit>("edDatabaseBaseDir")->text(), "/b/");

    // setEditText on the editable box stores text that is not among the eleven listed protocols.
    Child<QComboBox>("cbDatabaseDriver")->setEditText("sqlite3");
    Child<QLineEdit>("edDatabaseHost")->setText("db.example");
    Child<QLineEdit>("edDatabaseUser")->setText("radio");
    Child<QLineEdit>("edDatabasePassword")->setText("pa ss");
    Child<QLineEdit>("edDatabaseDatabase")->setText("songs");
    Child<QLineEdit>("edDatabaseBaseDir")->setText("/srv/");
    // The file has no statement to begin with. The switch is clicked before the statement text is
    // set, so the saved LoggingStatement must be the text typed next.
    Child<QCheckBox>("cbDatabaseLogging")->click();
    Child<QLineEdit>("edDatabaseLoggingStatement")->setText("INSERT INTO played VALUES (%1)");
    Child<QPushButton>("btnSave")->click();
    // A refused save reports through FDialogs.Errors; this ASSERT stops the test before it reads a
    // possibly unchanged file, and prints the messages.
    ASSERT_TRUE(FDialogs.Errors().isEmpty()) << FDialogs.Errors().join('\n').toStdString();

    // Rereads the file from IniPath(), so the checks see what Save wrote, including the password
    // with a space kept verbatim.
    TIniFile saved(IniPath());
    EXPECT_EQ(saved.ReadString("Database", "Enabled", {}), "on");
    EXPECT_EQ(saved.ReadString("Database", "Protocol", {}), "sqlite3");
    EXPECT_EQ(saved.ReadString("Database", "Host", {}), "db.example");
    EXPECT_EQ(saved.ReadString("Database", "User", {}), "radio");
    EXPECT_EQ(saved.ReadString("Database", "Password", {}), "pa ss");
    EXPECT_EQ(saved.ReadString("Database", "Database", {}), "songs");
    EXPECT_EQ(saved.ReadString("Database", "BaseDir", {}), "/srv/");
    EXPECT_EQ(saved.ReadString("Database", "LoggingStatement", {}), "INSERT INTO played VALUES (%1)");
}

} // namespace
