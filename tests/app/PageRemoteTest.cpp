/*
 * Checks the remote-control page. The Enabled box switches the options group on and off without
 * touching the port text. The Enabled state and the port go through Save into the [Remote] section
 * and are read back by a newly created form.
 */
#include "support/ConfigFormFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class PageRemote : public TConfigFormFixture {};

TEST_F(PageRemote, SwitchEnablesTheSettingsAndKeepsThePort)
{
    WriteIni("[Remote]\r\nEnabled=off\r\nPort=8080\r\n");
    Create();
    auto* check = Child<QCheckBox>("cbRemoteEnabled");
    auto* group = Child<QGroupBox>("gbRemoteOptions");
    auto* port = Child<QLineEdit>("edRemotePort");
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(group->isEnabled());
    EXPECT_EQ(port->text(), "8080");
    // Toggling twice returns the group to disabled, and the port text must survive both changes.
    check->click();
    EXPECT_TRUE(group->isEnabled());
    check->click();
    EXPECT_FALSE(group->isEnabled());
    EXPECT_EQ(port->text(), "8080");
}

TEST_F(PageRemote, ValuesReachTheFileAndBack)
{
    Create();
    // 9300 is the port shown when the INI has no Remote section.
    EXPECT_EQ(Child<QLineEdit>("edRemotePort")->text(), "9300");
    Child<QCheckBox>("cbRemoteEnabled")->click();
    Child<QLineEdit>("edRemotePort")->setText("9400");
    Child<QPushButton>("btnSave")->click();
    ASSERT_TRUE(FDialogs.Errors().isEmpty()) << FDialogs.Errors().join('\n').toStdString();
    TIniFile saved(IniPath());
    EXPECT_EQ(saved.ReadString("Remote", "Enabled", {}), "on");
    EXPECT_EQ(saved.ReadString("Remote", "Port", {}), "9400");

    // Dropping the form and creating it again means the new one can only show what was saved.
    FForm.reset();
    Create();
    EXPECT_TRUE(Child<QCheckBox>("cbRemoteEnabled")->isChecked());
    EXPECT_TRUE(Child<QGroupBox>("gbRemoteOptions")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>("edRemotePort")->text(), "9400");
}

} // namespace
