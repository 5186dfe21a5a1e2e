/*
 * Builds the song-database page: a master switch, a group of connection fields and a logging
 * switch that enables the INSERT command field. LoadControls fills every field with signals from
 * both switches blocked, and UpdateEnabledStates then derives the enabled states by calling both
 * switch handlers. StoreControls writes every field back, whatever their enabled state. The folder
 * button fills the base folder field from a folder dialog.
 */
#include "app/PageDatabase.h"

#include "app/ConfigData.h"
#include "app/ConfigMain.h"
#include "app/PageLayout.h"
#include "platform/i18n/Gettext.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The protocols the playout program's database layer knows; the operator
// may type another.
const char* const Protocols[] = {"mysql-3.23",   "postgresql", "postgresql-7.2", "interbase-5",
                                 "interbase-6",  "firebird-1.0", "firebird-1.5", "mssql",
                                 "sybase",       "oracle",     "db2"};

// Puts a caption label in column 0 and the field in column 1 of the given row, with the label as
// the field's buddy for its shortcut.
void AddField(QGridLayout* grid, int row, const char* label, QWidget* field)
{
    auto* text = new QLabel(QLatin1String(label), grid->parentWidget());
    text->setBuddy(field);
    grid->addWidget(text, row, 0);
    grid->addWidget(field, row, 1);
}

} // namespace

TPageDatabase::TPageDatabase(TConfigForm& form) : TConfigPage(form, QStringLiteral("TabSheet6"))
{
    cbUseDatabase = new QCheckBox(QStringLiteral("Enable database"), this);
    cbUseDatabase->setObjectName(QStringLiteral("cbUseDatabase"));
    gbDatabase = new QGroupBox(QStringLiteral("Connection parameters"), this);
    gbDatabase->setObjectName(QStringLiteral("gbDatabase"));

    cbDatabaseDriver = new QComboBox(gbDatabase);
    cbDatabaseDriver->setObjectName(QStringLiteral("cbDatabaseDriver"));
    // The combo box is editable, so a protocol outside the list can be entered; the stored value
    // is always the edit text.
    cbDatabaseDriver->setEditable(true);
    // A typed protocol is kept as typed, not added to the list.
    cbDatabaseDriver->setInsertPolicy(QComboBox::NoInsert);
    for (const char* protocol : Protocols) cbDatabaseDriver->addItem(QLatin1String(protocol));
    edDatabaseHost = NewValueEdit(QStringLiteral("edDatabaseHost"), gbDatabase);
    edDatabaseUser = NewValueEdit(QStringLiteral("edDatabaseUser"), gbDatabase);
    edDatabasePassword = NewValueEdit(QStringLiteral("edDatabasePassword"), gbDatabase);
    // The password is masked on screen only; it is loaded and stored as plain text.
    edDatabasePassword->setEchoMode(QLineEdit::Password);
    edDatabaseDatabase = NewValueEdit(QStringLiteral("edDatabaseDatabase"), gbDatabase);
    edDatabaseBaseDir = NewValueEdit(QStringLiteral("edDatabaseBaseDir"), gbDatabase);
    btnDatabaseBaseDir = new QPushButton(QStringLiteral("Select ..."), gbDatabase);
    btnDatabaseBaseDir->setObjectName(QStringLiteral("btnDatabaseBaseDir"));
    cbDatabaseLogging = new QCheckBox(QStringLiteral("Log into database"), gbDatabase);
    cbDatabaseLogging->setObjectName(QStringLiteral("cbDatabaseLogging"));
    edDatabaseLoggingStatement = NewValueEdit(QStringLiteral("edDatabaseLoggingStatement"), gbDatabase);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(PageSpacing + RowSpacing);
    grid->setVerticalSpacing(RowSpacing);
    AddField(grid, 0, "Database type:", cbDatabaseDriver);
    AddField(grid, 1, "Host:", edDatabaseHost);
    AddField(grid, 2, "User:", edDatabaseUser);
    AddField(grid, 3, "Password:", edDatabasePassword);
    AddField(grid, 4, "Database:", edDatabaseDatabase);
    auto* baseDir = NewRow();
    baseDir->addWidget(edDatabaseBaseDir, 1);
    baseDir->addWidget(btnDatabaseBaseDir);
    auto* baseDirLabel = new QLabel(QStringLiteral("Base folder:"), gbDatabase);
    baseDirLabel->setBuddy(edDatabaseBaseDir);
    grid->addWidget(baseDirLabel, 5, 0);
    grid->addLayout(baseDir, 5, 1);
    // The logging switch spans both columns, because it has no caption of its own.
    grid->addWidget(cbDatabaseLogging, 6, 0, 1, 2);
    AddField(grid, 7, "INSERT command:", edDatabaseLoggingStatement);
    grid->setColumnStretch(1, 1);
    NewGroupLayout(gbDatabase)->addLayout(grid);

    auto* layout = NewPageLayout(this);
    layout->addWidget(cbUseDatabase);
    layout->addWidget(gbDatabase);
    layout->addStretch();

    connect(cbUseDatabase, &QCheckBox::toggled, this, [this] { Handle([this] { cbUseDatabaseClick(); }); });
    connect(cbDatabaseLogging, &QCheckBox::toggled, this, [this] { Handle([this] { cbDatabaseLoggingClick(); }); });
    connect(btnDatabaseBaseDir, &QPushButton::clicked, this, [this] { Handle([this] { btnDatabaseBaseDirClick(); }); });
}

void TPageDatabase::LoadControls()
{
    const TConfigData::TDatabase& database = Config().Database;
    // Both blockers last until the method returns, so no switch handler runs during loading, and
    // the enabled states are left to UpdateEnabledStates.
    const QSignalBlocker useBlocker(cbUseDatabase);
    const QSignalBlocker loggingBlocker(cbDatabaseLogging);
    cbUseDatabase->setChecked(database.Enabled);
    // On the editable box this shows the stored protocol even when it is not one of the listed
    // entries.
    cbDatabaseDriver->setCurrentText(database.Protocol);
    edDatabaseHost->setText(database.Host);
    edDatabaseUser->setText(database.User);
    edDatabasePassword->setText(database.Password);
    edDatabaseDatabase->setText(database.Database);
    edDatabaseBaseDir->setText(database.BaseDir);
    cbDatabaseLogging->setChecked(database.Logging);
    edDatabaseLoggingStatement->setText(database.LoggingStatement);
}

void TPageDatabase::UpdateEnabledStates()
{
    // The switch handlers only copy check states to enabled states, so calling them directly
    // brings the controls in line after loading.
    cbUseDatabaseClick();
    cbDatabaseLoggingClick();
}

void TPageDatabase::StoreControls()
{
    TConfigData::TDatabase& database = Config().Database;
    database.Enabled = cbUseDatabase->isChecked();
    // currentText is the edited text, so a protocol that was typed in is saved as typed.
    database.Protocol = cbDatabaseDriver->currentText();
    database.Host = edDatabaseHost->text();
    database.User = edDatabaseUser->text();
    database.Password = edDatabasePassword->text();
    database.Database = edDatabaseDatabase->text();
    database.BaseDir = edDatabaseBaseDir->text();
    database.Logging = cbDatabaseLogging->isChecked();
    database.LoggingStatement = edDatabaseLoggingStatement->text();
}

void TPageDatabase::cbUseDatabaseClick()
{
    // The whole connection group follows the master switch, including the logging switch and its
    // command field.
    gbDatabase->setEnabled(cbUseDatabase->isChecked());
}

void TPageDatabase::cbDatabaseLoggingClick()
{
    // Only the INSERT command field follows the logging switch.
    edDatabaseLoggingStatement->setEnabled(cbDatabaseLogging->isChecked());
}

// The playout program joins the base folder and a relative path by plain
// concatenation, so the folder ends with its separator.
void TPageDatabase::btnDatabaseBaseDirClick()
{
    const std::optional<QString> folder = Form().Dialogs().ChooseFolder(window(), _("Base directory"));
    if (!folder) return;
    // Example: choosing "/srv/media" stores "/srv/media/", and "/srv/media/" is left as it is.
    edDatabaseBaseDir->setText(folder->endsWith(u'/') ? *folder : *folder + u'/');
}
