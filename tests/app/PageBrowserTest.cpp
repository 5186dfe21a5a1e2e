/*
 * Tests the browser page of the configuration form through the fixture: each test writes an INI
 * file, creates the form, finds the page's widgets by object name and drives them directly.
 * FDialogs answers file pickers from FileAnswers and records each request in FileChoices, so a
 * click with no queued answer leaves the field as it was. Saving writes the form back to the same
 * file, which a separate TIniFile then reads.
 */
#include "support/ConfigFormFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class PageBrowser : public TConfigFormFixture {};

TEST_F(PageBrowser, LogoPickerStartsAtTheFieldsFile)
{
    WriteIni("[Browser]\r\nLogoFilename=/srv/logo.png\r\n");
    Create();
    auto* edit = Child<QLineEdit>("edBrowserLogoFilename");
    auto* button = Child<QPushButton>("btnBrowserSelectLogo");

    // No answer is queued yet, so this pick comes back cancelled.
    button->click();  // cancelled
    EXPECT_EQ(edit->text(), "/srv/logo.png");
    FDialogs.FileAnswers.push_back("/srv/new logo.bmp");
    button->click();
    EXPECT_EQ(edit->text(), "/srv/new logo.bmp");

    // Both picks start at the field's text when clicked, and the first left it at /srv/logo.png,
    // so the second starts there too; this picker passes no title or filter.
    ASSERT_EQ(FDialogs.FileChoices.size(), 2u);
    EXPECT_EQ(FDialogs.FileChoices[0].FileName, "/srv/logo.png");
    EXPECT_EQ(FDialogs.FileChoices[0].Title, "");
    EXPECT_EQ(FDialogs.FileChoices[0].Filter, "");
    EXPECT_EQ(FDialogs.FileChoices[1].FileName, "/srv/logo.png");
}

TEST_F(PageBrowser, ValuesReachTheFileAndBack)
{
    WriteIni("[Browser]\r\nClock=on\r\nLEDClock=off\r\nLogo=off\r\nLogoFilename=/a.png\r\n");
    Create();
    EXPECT_TRUE(Child<QCheckBox>("cbBrowserClock")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("cbBrowserLEDClock")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("cbBrowserLogo")->isChecked());
    EXPECT_EQ(Child<QLineEdit>("edBrowserLogoFilename")->text(), "/a.png");

    // A click flips each box from its loaded state, so every flag below is the opposite of the
    // file above.
    Child<QCheckBox>("cbBrowserClock")->click();
    Child<QCheckBox>("cbBrowserLEDClock")->click();
    Child<QCheckBox>("cbBrowserLogo")->click();
    Child<QLineEdit>("edBrowserLogoFilename")->setText("/b.png");
    Child<QPushButton>("btnSave")->click();
    ASSERT_TRUE(FDialogs.Errors().isEmpty()) << FDialogs.Errors().join('\n').toStdString();
    TIniFile saved(IniPath());
    EXPECT_EQ(saved.ReadString("Browser", "Clock", {}), "off");
    EXPECT_EQ(saved.ReadString("Browser", "LEDClock", {}), "on");
    EXPECT_EQ(saved.ReadString("Browser", "Logo", {}), "on");
    EXPECT_EQ(saved.ReadString("Browser", "LogoFilename", {}), "/b.png");
}

} // namespace
