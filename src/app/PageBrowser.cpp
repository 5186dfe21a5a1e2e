/*
 * The browser page holds three switches and a logo file name, which LoadControls and StoreControls
 * copy between the window's configuration and the controls. A button picks the file through the
 * window's dialogs. The logo edit takes the row's spare width (stretch 1), and the page's closing
 * stretch keeps the group at the top.
 */
#include "app/PageBrowser.h"

#include "app/ConfigData.h"
#include "app/ConfigMain.h"
#include "app/PageLayout.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

QCheckBox* NewCheckBox(const char* name, const char* text, QWidget* parent)
{
    auto* box = new QCheckBox(QLatin1String(text), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

TPageBrowser::TPageBrowser(TConfigForm& form) : TConfigPage(form, QStringLiteral("tsBrowser"))
{
    auto* group = new QGroupBox(QStringLiteral("Fixed elements above/below browser"), this);
    cbBrowserClock = NewCheckBox("cbBrowserClock", "Standard clock", group);
    cbBrowserLEDClock = NewCheckBox("cbBrowserLEDClock", "LED clock", group);
    cbBrowserLogo = NewCheckBox("cbBrowserLogo", "Station logo:", group);
    edBrowserLogoFilename = NewValueEdit(QStringLiteral("edBrowserLogoFilename"), group);
    btnBrowserSelectLogo = new QPushButton(QStringLiteral("Select ..."), group);
    btnBrowserSelectLogo->setObjectName(QStringLiteral("btnBrowserSelectLogo"));

    auto* logoRow = NewRow();
    logoRow->addWidget(cbBrowserLogo);
    logoRow->addWidget(edBrowserLogoFilename, 1);
    logoRow->addWidget(btnBrowserSelectLogo);
    auto* groupLayout = NewGroupLayout(group);
    groupLayout->addWidget(cbBrowserClock);
    groupLayout->addWidget(cbBrowserLEDClock);
    groupLayout->addLayout(logoRow);
    auto* layout = NewPageLayout(this);
    layout->addWidget(group);
    layout->addStretch();

    // Handle shows an error raised while choosing in the error box, and the window stays open.
    connect(btnBrowserSelectLogo, &QPushButton::clicked, this,
            [this] { Handle([this] { btnBrowserSelectLogoClick(); }); });
}

void TPageBrowser::LoadControls()
{
    const TConfigData::TBrowser& browser = Config().Browser;
    cbBrowserClock->setChecked(browser.Clock);
    cbBrowserLEDClock->setChecked(browser.LEDClock);
    cbBrowserLogo->setChecked(browser.Logo);
    edBrowserLogoFilename->setText(browser.LogoFilename);
}

void TPageBrowser::StoreControls()
{
    TConfigData::TBrowser& browser = Config().Browser;
    browser.Clock = cbBrowserClock->isChecked();
    browser.LEDClock = cbBrowserLEDClock->isChecked();
    browser.Logo = cbBrowserLogo->isChecked();
    // The name is stored as it was typed, with no check that the file exists, and it is kept
    // whether or not the logo switch is on.
    browser.LogoFilename = edBrowserLogoFilename->text();
}

// Any file will do: the playout program shows what it can read.
void TPageBrowser::btnBrowserSelectLogoClick()
{
    TFileChoice choice;
    // The chooser starts from the name in the edit rather than the stored one, so an unsaved edit
    // counts. When it returns no file, the edit keeps its text.
    choice.FileName = edBrowserLogoFilename->text();
    const std::optional<QString> file = Form().Dialogs().ChooseFile(window(), choice);
    if (file) edBrowserLogoFilename->setText(*file);
}
