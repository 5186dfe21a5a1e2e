/*
 * Builds the page for two logs, one of started and one of stopped items, above a legend of format
 * variables. Each log has a switch, a file field with a folder button, and a format field.
 * LoadControls copies Config().Logging into the controls, and StoreControls copies them back
 * member by member. The folder buttons go through Form().Dialogs() and then LogFileInFolder.
 */
#include "app/PageLogging.h"

#include "app/ConfigData.h"
#include "app/ConfigMain.h"
#include "app/PageLayout.h"
#include "platform/i18n/Gettext.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

QCheckBox* NewCheckBox(const char* name, const char* text, QWidget* parent)
{
    auto* box = new QCheckBox(QLatin1String(text), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// One log: its switch, then the file with its folder button and the format,
// in the rows of grid from row on.
void AddLogRows(QGridLayout* grid, int row, QCheckBox* check, QLineEdit* file, QPushButton* select, QLineEdit* format)
{
    QWidget* parent = grid->parentWidget();
    // The log fills rows row to row + 2, so for row 4 it fills rows 4, 5 and 6. The switch spans
    // all three columns.
    grid->addWidget(check, row, 0, 1, 3);
    auto* fileLabel = new QLabel(QStringLiteral("Log file:"), parent);
    fileLabel->setBuddy(file);
    grid->addWidget(fileLabel, row + 1, 0);
    grid->addWidget(file, row + 1, 1);
    grid->addWidget(select, row + 1, 2);
    auto* formatLabel = new QLabel(QStringLiteral("Log file format:"), parent);
    formatLabel->setBuddy(format);
    grid->addWidget(formatLabel, row + 2, 0);
    grid->addWidget(format, row + 2, 1);
}

// Twelve entries, placed in order by NewLegend: the first six fill its left column and the last
// six its right one.
const char* const FormatVariables[] = {
    "%Y year", "%M month", "%D day", "%h hour", "%m minute", "%s second", "%1 file name and path",
    "%2 file name without path", "%3 file name without path or extension", "%a artist", "%b title", "%t tab stop",
};

QGroupBox* NewLegend(QWidget* parent)
{
    auto* legend = new QGroupBox(QStringLiteral("Format variables"), parent);
    auto* layout = NewGroupLayout(legend);
    layout->addWidget(new QLabel(QStringLiteral("Log file name and format may contain these variables:"), legend));
    // Two columns: the short ones on the left, the file-name ones beside them.
    auto* columns = new QGridLayout;
    columns->setHorizontalSpacing(2 * GroupMargin);
    columns->setVerticalSpacing(0);
    constexpr int rows = 6;
    int i = 0;
    for (const char* variable : FormatVariables) {
        // With 6 rows, entry i goes to row i % 6 and column i / 6, so entry 7 lands in row 1 of
        // column 1.
        columns->addWidget(new QLabel(QLatin1String(variable), legend), i % rows, i / rows);
        ++i;
    }
    // Column 2 holds nothing; stretching it takes the spare width, so the two text columns stay at
    // the left.
    columns->setColumnStretch(2, 1);
    layout->addLayout(columns);
    return legend;
}

} // namespace

TPageLogging::TPageLogging(TConfigForm& form) : TConfigPage(form, QStringLiteral("TabSheet5"))
{
    cbLog = NewCheckBox("cbLog", "Write all started items to a log file", this);
    edLogFile = NewValueEdit(QStringLiteral("edLogFile"), this);
    btnSelectLogFile = new QPushButton(QStringLiteral("Select ..."), this);
    btnSelectLogFile->setObjectName(QStringLiteral("btnSelectLogFile"));
    edLogFormat = NewValueEdit(QStringLiteral("edLogFormat"), this);
    cbEndLog = NewCheckBox("cbEndLog", "Write all stopped items to a log file", this);
    edEndLogFile = NewValueEdit(QStringLiteral("edEndLogFile"), this);
    btnSelectEndLogFile = new QPushButton(QStringLiteral("Select ..."), this);
    btnSelectEndLogFile->setObjectName(QStringLiteral("btnSelectEndLogFile"));
    edEndLogFormat = NewValueEdit(QStringLiteral("edEndLogFormat"), this);

    auto* layout = NewPageLayout(this);
    auto* grid = new QGridLayout;
    // Added to the page layout before AddLogRows runs, so grid->parentWidget() there is the page
    // and the labels get the page as their parent.
    layout->addLayout(grid);
    grid->setHorizontalSpacing(PageSpacing + RowSpacing);
    grid->setVerticalSpacing(RowSpacing);
    AddLogRows(grid, 0, cbLog, edLogFile, btnSelectLogFile, edLogFormat);
    // Row 3 stays empty between the two logs; its minimum height of PageSpacing, 4 pixels,
    // separates them.
    grid->setRowMinimumHeight(3, PageSpacing);
    AddLogRows(grid, 4, cbEndLog, edEndLogFile, btnSelectEndLogFile, edEndLogFormat);
    // Only the field column widens with the page; the labels and the Select buttons keep their
    // width.
    grid->setColumnStretch(1, 1);
    layout->addWidget(NewLegend(this));
    // The stretch keeps the grid and legend at the top of the page.
    layout->addStretch();

    connect(btnSelectLogFile, &QPushButton::clicked, this, [this] { Handle([this] { SelectLogFolder(edLogFile); }); });
    connect(btnSelectEndLogFile, &QPushButton::clicked, this,
            [this] { Handle([this] { SelectLogFolder(edEndLogFile); }); });
}

void TPageLogging::LoadControls()
{
    const TConfigData::TLogging& logging = Config().Logging;
    cbLog->setChecked(logging.Enabled);
    edLogFile->setText(logging.Logfile);
    edLogFormat->setText(logging.Format);
    cbEndLog->setChecked(logging.EndLogging);
    edEndLogFile->setText(logging.EndLogfile);
    edEndLogFormat->setText(logging.EndFormat);
}

void TPageLogging::StoreControls()
{
    TConfigData::TLogging& logging = Config().Logging;
    logging.Enabled = cbLog->isChecked();
    logging.Logfile = edLogFile->text();
    logging.Format = edLogFormat->text();
    logging.EndLogging = cbEndLog->isChecked();
    logging.EndLogfile = edEndLogFile->text();
    logging.EndFormat = edEndLogFormat->text();
}

// The button chooses the folder of the log; the file-name pattern stays, so
// that the log is not written to the folder itself.
void TPageLogging::SelectLogFolder(QLineEdit* edit)
{
    const std::optional<QString> folder = Form().Dialogs().ChooseFolder(window(), _("Log file directory"));
    // An empty optional means the dialog ended without a choice, and the field keeps its text.
    if (!folder) return;
    // The log file of a default-constructed TConfigData gives the pattern used when the field
    // holds no file name.
    edit->setText(LogFileInFolder(edit->text(), *folder, TConfigData().Logging.Logfile));
}

QString LogFileInFolder(const QString& logFile, const QString& folder, const QString& defaultPattern)
{
    // Files written on Windows separate their folders with backslashes.
    const qsizetype slash = std::max(logFile.lastIndexOf(u'/'), logFile.lastIndexOf(u'\\'));
    // lastIndexOf gives -1 when a separator is missing, so slash + 1 is 0 and the whole text is
    // the pattern. Example: in "C:\logs\%Y.log" the last backslash is at index 7, giving "%Y.log",
    // and folder "/var/log" then yields "/var/log/%Y.log".
    QString pattern = logFile.mid(slash + 1);
    // An empty field, or one ending in a separator such as "logs/", has no pattern left, and
    // defaultPattern takes its place.
    if (pattern.isEmpty()) pattern = defaultPattern;
    // A folder that already ends in '/' gets no second one: "/tmp/" and "/tmp" both give "/tmp/"
    // followed by the pattern.
    return folder.endsWith(u'/') ? folder + pattern : folder + u'/' + pattern;
}
