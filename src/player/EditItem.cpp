/*
 * Builds the item editor's controls in tab order, fills them from one playlist item in LoadItem,
 * and writes them back through UpdateItem, which all three save buttons share. "Save (local)" only
 * updates the item. "Save (database)" runs one database transaction: it checks that the record
 * belongs to this item's file, updates the item, then copies the title, duration, five cue
 * positions and end type into the record. "Save (file tag)" updates the item, then asks it to
 * write its tags. Two pieces of state link loading and saving: the loaded and shown comment, and
 * the enabled state of the Reset button, which stands for whether the item has a colour.
 * SetSongDatabase must come before LoadItem, which decides whether the database button is enabled.
 */
#include "player/EditItem.h"

#include "audio/Dialogs.h"
#include "model/FilePlaylistItem.h"
#include "model/SongDatabase.h"
#include "model/SongFileName.h"
#include "model/SongRecord.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"
#include "platform/widgets/Colors.h"
#include "platform/widgets/EmptyListFocus.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimeEdit>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {

// The dialog's fixed client size, also used by the constructor to centre the dialog on a screen.
constexpr int ClientWidth = 520;
constexpr int ClientHeight = 415;
constexpr int FontPixelSize = 11;
// The labels stand left of the controls, which all begin at this column.
constexpr int LabelLeft = 8;
// FitToTexts resizes every label to this width after translation; the long comment label wraps
// inside it.
constexpr int LabelWidth = 92;
constexpr int ControlsLeft = 104;
// FitToTexts lays the save buttons out leftwards from this right edge on one row, ButtonGap apart.
constexpr int ButtonsRight = 515;
constexpr int ButtonsTop = 384;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 7;
// Converts between a TDateTime day fraction and a QTime: 86,400,000 milliseconds make one day.
constexpr int MillisecondsPerDay = 24 * 60 * 60 * 1000;

// The mark of an item without a fixed starting time.
constexpr TDateTime NoFixTime = -1;

// Keeps only the fraction of a day, so any date part is dropped: 1.75 gives fraction 0.75, which
// is 64,800,000 ms, or 18:00:00.
QTime TimeOfDay(TDateTime value)
{
    // NoFixTime and any other negative value show as midnight; the time edit is disabled in that
    // case anyway.
    if (value < 0) return QTime(0, 0);
    const double fraction = value - std::floor(value);
    // A fraction just below 1 can round up to a whole day, which is not a valid QTime, so the
    // result is capped at 23:59:59.999.
    const auto ms = static_cast<int>(std::llround(fraction * MillisecondsPerDay));
    return QTime::fromMSecsSinceStartOfDay(std::min(ms, MillisecondsPerDay - 1));
}

TDateTime DaysOfTime(const QTime& time)
{
    // The inverse of TimeOfDay: 18:00:00 gives 64,800,000 / 86,400,000 = 0.75, so a stored fixed
    // time always lies in [0, 1) with no date part.
    return static_cast<double>(time.msecsSinceStartOfDay()) / MillisecondsPerDay;
}

// The memo shows line breaks as "\n"; the item keeps the ones it was given.
QString MemoText(const QString& comment)
{
    QString text = comment;
    // Only CR LF pairs are changed: "a\r\nb" becomes "a\nb", while a lone CR stays as it is.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Whether two names reach the same file: as written, or through links once
// both exist.
bool SameFile(const QString& a, const QString& b)
{
    // A purely textual comparison that needs no disk access: "/m/x/../a.mp3" and "/m/a.mp3" match
    // here.
    if (QDir::cleanPath(a) == QDir::cleanPath(b)) return true;
    // canonicalFilePath is empty for a file that does not exist, so two missing files never match
    // through this branch.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// Leaves the transaction of "Save (database)" when the item refused its
// update; the message is shown once the transaction is over.
struct TItemNotUpdated {
    // The text of the refusal, shown to the operator once the transaction has ended.
    QString Message;
};

// Tab and Shift+Tab in a value being edited keep the value and go on to the
// dialog's next or previous control, as they do from the grid itself: the
// grid is one stop of the dialog's tab order, not a cycle of its cells.
class TTabLeavesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Installed on each value editor the grid opens; every event other than a key press goes to
    // the base filter.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (!editor || event->type() != QEvent::KeyPress) return QStyledItemDelegate::eventFilter(object, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Ctrl+Tab and Alt+Tab keep their usual handling, and so do all other keys.
        if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return QStyledItemDelegate::eventFilter(object, event);
        // The value is committed before the editor closes, so leaving the cell with Tab does not
        // lose the typed text.
        emit commitData(editor);
        // Closing gives the focus back to the grid, which passes the key on
        // to the dialog's focus chain.
        emit closeEditor(editor, NoHint);
        // parent() is the grid this delegate was made with; it receives a new copy of the key
        // because the original event belongs to the editor's dispatch.
        QKeyEvent forwarded(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(parent(), &forwarded);
        // Returning true stops the editor, and the base filter, from handling the Tab themselves.
        return true;
    }
};

// Places the label at the label column with its natural height; FitToTexts sizes it again once the
// texts have been translated.
QLabel* NewLabel(const char* name, const char* text, int top, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(LabelLeft, top, LabelWidth, label->sizeHint().height());
    return label;
}

// Auto-default is switched off so that a focused button does not take over Enter; only "Save
// (local)" is the default. The geometry is set later in FitToTexts.
QPushButton* NewButton(const char* name, const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The window flags leave only a title and a close button, with no minimise or maximise button, on
// a dialog of fixed size.
TEditItemForm::TEditItemForm(QWidget* owner, IDialogs& dialogs)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint),
      FDialogs(dialogs)
{
    CreateControls();
    // Translation comes before FitToTexts because the translated texts decide the widths of the
    // labels, the check box and the buttons.
    TranslateComponent(this);
    FitToTexts();
    // The dialog is centred on the owner's screen, or on the primary screen when there is no
    // owner; without any screen it keeps its default position.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->availableGeometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));
}

TEditItemForm::~TEditItemForm() = default;

void TEditItemForm::CreateControls()
{
    setObjectName(QStringLiteral("EditItemForm"));
    setModal(true);
    setWindowTitle(QStringLiteral("Edit Item"));
    setFixedSize(ClientWidth, ClientHeight);
    // The pixel size is fixed, and the row height of the property grid is derived from this same
    // font.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(FontPixelSize);
    setFont(font);

    // Made in tab order: Qt's focus chain follows creation.
    Label1 = NewLabel("Label1", "Properties:", 12, this);
    // Two columns: property names, which LoadItem makes read-only, and their editable values.
    vleProperties = new QTableWidget(0, 2, this);
    vleProperties->setObjectName(QStringLiteral("vleProperties"));
    vleProperties->setGeometry(ControlsLeft, 8, 409, 89);
    vleProperties->setHorizontalHeaderLabels({QStringLiteral("Attribute"), QStringLiteral("Value")});
    vleProperties->verticalHeader()->hide();
    // The values take the width the names leave, so the grid needs no
    // horizontal scroll bar; rows as low as the text allows show all of an
    // item's properties at once.
    vleProperties->horizontalHeader()->setStretchLastSection(true);
    vleProperties->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vleProperties->setColumnWidth(0, 108);
    vleProperties->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 5);
    vleProperties->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any click or typed key starts editing a value cell, so the operator can type straight into
    // the grid.
    vleProperties->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // With cell-to-cell Tab navigation off, Tab leaves the grid; TTabLeavesDelegate handles the
    // same key inside an open editor.
    vleProperties->setTabKeyNavigation(false);
    vleProperties->setItemDelegate(new TTabLeavesDelegate(vleProperties));
    ShowFocusWhenEmpty(*vleProperties);
    Label1->setBuddy(vleProperties);

    Label4 = NewLabel("Label4", "End:", 108, this);
    edEndType = new QLineEdit(this);
    edEndType->setObjectName(QStringLiteral("edEndType"));
    edEndType->setGeometry(ControlsLeft, 104, 121, 21);
    // Qt's default limit would cut an end type longer than the operator
    // could type.
    edEndType->setMaxLength(INT_MAX);
    Label4->setBuddy(edEndType);

    cbFixTime = new QCheckBox(QStringLiteral("Fixed time:"), this);
    cbFixTime->setObjectName(QStringLiteral("cbFixTime"));
    // The check box and every button run their handler inside RunHandler with the dialogs.
    connect(cbFixTime, &QCheckBox::toggled, this, [this] { RunHandler(FDialogs, this, [this] { cbFixTimeClick(); }); });

    dtpFixTime = new QTimeEdit(this);
    dtpFixTime->setObjectName(QStringLiteral("dtpFixTime"));
    dtpFixTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Placed to the right of the check box, whose right edge FitToTexts puts at x 392.
    dtpFixTime->setGeometry(392, 104, 122, 21);

    Label6 = NewLabel("Label6", "Color:", 133, this);
    shColor = new QFrame(this);
    shColor->setObjectName(QStringLiteral("shColor"));
    shColor->setGeometry(ControlsLeft, 131, 185, 21);
    shColor->setFrameShape(QFrame::Box);
    // Without auto-fill the frame would not paint the Window colour that ShowColor sets in its
    // palette.
    shColor->setAutoFillBackground(true);

    btnSelectColor = NewButton("btnSelectColor", "Select ...", this);
    btnSelectColor->setGeometry(296, 131, 105, 21);
    connect(btnSelectColor, &QPushButton::clicked, this,
            [this] { RunHandler(FDialogs, this, [this] { btnSelectColorClick(); }); });
    btnResetColor = NewButton("btnResetColor", "Reset", this);
    btnResetColor->setGeometry(408, 131, 105, 21);
    connect(btnResetColor, &QPushButton::clicked, this,
            [this] { RunHandler(FDialogs, this, [this] { btnResetColorClick(); }); });

    Label2 = NewLabel("Label2", "Comment/ Description:", 165, this);
    Label2->setWordWrap(true);
    memComment = new QPlainTextEdit(this);
    memComment->setObjectName(QStringLiteral("memComment"));
    memComment->setGeometry(ControlsLeft, 160, 409, 89);
    // Tab moves the focus on instead of inserting a tab character into the comment.
    memComment->setTabChangesFocus(true);
    Label2->setBuddy(memComment);

    Label5 = NewLabel("Label5", "Details:", 260, this);
    lbInfo = new QListWidget(this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setGeometry(ControlsLeft, 256, 409, 121);
    lbInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShowFocusWhenEmpty(*lbInfo);
    Label5->setBuddy(lbInfo);

    btnSave = NewButton("btnSave", "Save (local)", this);
    // Enter in the dialog triggers the local save.
    btnSave->setDefault(true);
    connect(btnSave, &QPushButton::clicked, this, [this] { RunHandler(FDialogs, this, [this] { btnSaveClick(); }); });
    btnSaveToDatabase = NewButton("btnSaveToDatabase", "Save (database)", this);
    // Stays disabled until LoadItem finds both a database and a positive database ID.
    btnSaveToDatabase->setEnabled(false);
    connect(btnSaveToDatabase, &QPushButton::clicked, this,
            [this] { RunHandler(FDialogs, this, [this] { btnSaveToDatabaseClick(); }); });
    btnSaveToTag = NewButton("btnSaveToTag", "Save (file tag)", this);
    connect(btnSaveToTag, &QPushButton::clicked, this,
            [this] { RunHandler(FDialogs, this, [this] { btnSaveToTagClick(); }); });
    btnDiscard = NewButton("btnDiscard", "Discard", this);
    // Closes the dialog without writing anything to the item.
    connect(btnDiscard, &QPushButton::clicked, this, &QDialog::reject);

    // The starting state has no colour, so Reset is disabled, and the box is unchecked, so the
    // time edit is disabled.
    ShowColor(false, 0);
    cbFixTimeClick();
}

// The labels get their width from the language; the check box and the
// buttons keep their drawn size unless their text needs more, and then grow
// to the left, where the row has room.
void TEditItemForm::FitToTexts()
{
    // The check box is at least 72 pixels wide and always ends at x 392, where the time edit
    // begins, so a longer text makes it grow to the left.
    const int checkWidth = std::max(72, cbFixTime->sizeHint().width());
    cbFixTime->setGeometry(392 - checkWidth, 106, checkWidth, std::max(17, cbFixTime->sizeHint().height()));
    for (QLabel* label : {Label1, Label4, Label6, Label5})
        label->resize(LabelWidth, label->sizeHint().height());
    Label2->resize(LabelWidth, std::max(26, Label2->heightForWidth(LabelWidth)));

    // At their drawn widths the row ends up as Discard 440–515, file tag 344–433, database 216–337
    // and local 104–209, which starts the row exactly at the controls' column.
    const std::pair<QPushButton*, int> row[] = {
        {btnDiscard, 75}, {btnSaveToTag, 89}, {btnSaveToDatabase, 121}, {btnSave, 105}};
    int right = ButtonsRight;
    for (const auto& [button, drawnWidth] : row) {
        const int width = std::max(drawnWidth, button->sizeHint().width());
        button->setGeometry(right - width, ButtonsTop, width, ButtonHeight);
        right -= width + ButtonGap;
    }
}

void TEditItemForm::SetSongDatabase(TSongDatabase* database)
{
    FSongDatabase = database;
}

// FColor keeps the colour in the item's own form for UpdateItem. The enabled state of Reset is the
// colour flag that UpdateItem writes back as HasColor.
void TEditItemForm::ShowColor(bool hasColor, TColor color)
{
    FColor = color;
    QPalette palette = shColor->palette();
    palette.setColor(QPalette::Window, hasColor ? ColorToQColor(static_cast<std::int32_t>(color))
                                                : QApplication::palette().color(QPalette::Active, QPalette::Button));
    shColor->setPalette(palette);
    btnResetColor->setEnabled(hasColor);
}

// item must not be null, because it is used straight away.
void TEditItemForm::LoadItem(const std::shared_ptr<IPlaylistItem>& item)
{
    FItem = item;

    // Clearing the rows first drops the previous item's cells before the new rows are made.
    vleProperties->setRowCount(0);
    const QStringList rows = FItem->GetPropertyList();
    vleProperties->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const QString& line = rows[row];
        // Each line is split at its first '=': "Title=A=B" gives the name "Title" and the value
        // "A=B", and a line without '=' becomes a name with an empty value.
        const qsizetype equals = line.indexOf(u'=');
        auto* name = new QTableWidgetItem(equals < 0 ? line : line.left(equals));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        vleProperties->setItem(row, 0, name);
        vleProperties->setItem(row, 1, new QTableWidgetItem(equals < 0 ? QString() : line.mid(equals + 1)));
    }

    // Both forms of the comment are kept so that CommentText can tell whether the operator edited
    // it.
    FLoadedComment = FItem->GetComment();
    FShownComment = MemoText(FLoadedComment);
    memComment->setPlainText(FShownComment);
    FLoadedArtist = FItem->GetArtist();
    edEndType->setText(FItem->GetEndType());

    lbInfo->clear();
    lbInfo->addItems(FItem->GetInfoLines());

    btnSaveToDatabase->setEnabled(FSongDatabase && FItem->GetDatabaseID() > 0);

    const TDateTime fixTime = FItem->GetFixTime();
    {
        // Blocks the toggled signal while the box is set; cbFixTimeClick is called directly once
        // the time has also been set.
        const QSignalBlocker blocker(cbFixTime);
        cbFixTime->setChecked(fixTime >= 0);
    }
    // An item without a fixed time shows 00:00:00 in the disabled time edit.
    dtpFixTime->setTime(TimeOfDay(fixTime));
    ShowColor(FItem->GetHasColor(), FItem->GetColor());
    cbFixTimeClick();
}

void TEditItemForm::cbFixTimeClick()
{
    dtpFixTime->setEnabled(cbFixTime->isChecked());
}

void TEditItemForm::btnSelectColorClick()
{
    // The chooser starts from the colour shown; if it gives no colour, the dialog stays as it was.
    const std::optional<QColor> chosen = FDialogs.ChooseColor(this, shColor->palette().color(QPalette::Window));
    if (chosen) ShowColor(true, static_cast<TColor>(QColorToColor(*chosen)));
}

void TEditItemForm::btnResetColorClick()
{
    ShowColor(false, 0);
}

// Rebuilds the "name=value" lines in row order from the two cells that LoadItem made for each row;
// a value containing '=' survives, because LoadItem split only at the first one.
QStringList TEditItemForm::PropertyRows() const
{
    QStringList rows;
    for (int row = 0; row < vleProperties->rowCount(); ++row)
        rows << vleProperties->item(row, 0)->text() + u'=' + vleProperties->item(row, 1)->text();
    return rows;
}

QString TEditItemForm::CommentText() const
{
    const QString shown = memComment->toPlainText();
    // An untouched memo gives back the loaded comment with its own CR LF breaks; any edit gives
    // the memo's text with LF breaks.
    return shown == FShownComment ? FLoadedComment : shown;
}

std::optional<QString> TEditItemForm::UpdateItem()
{
    // With no item loaded there is nothing to write, and this is not counted as a failure.
    if (!FItem) return std::nullopt;
    try {
        // The steps run in a fixed order, and an exception stops at the failing one: the setters
        // that already ran stay applied to the item.
        FItem->SetPropertyList(PropertyRows());
        FItem->SetComment(CommentText());
        FItem->SetEndType(edEndType->text());
        // An unchecked box stores NoFixTime (-1); a checked one stores the time as a day fraction,
        // such as 0.75 for 18:00:00.
        FItem->SetFixTime(cbFixTime->isChecked() ? DaysOfTime(dtpFixTime->time()) : NoFixTime);
        FItem->SetHasColor(btnResetColor->isEnabled());
        // Without a colour, only the flag is cleared and the item's old colour value is left in
        // place.
        if (FItem->GetHasColor()) FItem->SetColor(FColor);
        return std::nullopt;
    } catch (...) {
        // Any exception becomes the message text, so the callers can show it or carry it out of a
        // transaction.
        return Format(_("Update failed: %s"), {CurrentErrorMessage()});
    }
}

bool TEditItemForm::SaveToItem()
{
    const std::optional<QString> failure = UpdateItem();
    if (failure) FDialogs.ShowError(this, *failure);
    return !failure;
}

void TEditItemForm::btnSaveClick()
{
    if (SaveToItem()) accept();
}

// One transaction, so a refused statement leaves the record as it was
// rather than half written.
void TEditItemForm::btnSaveToDatabaseClick()
{
    // Set inside the transaction and read only after it has ended.
    bool artistChanged = false;
    try {
        FSongDatabase->Transaction([this, &artistChanged] { WriteSong(artistChanged); });
    } catch (const TItemNotUpdated& failure) {
        FDialogs.ShowError(this, failure.Message);
        return;
    }
    // Messages are shown once the transaction is over, so the record is not
    // held while the operator reads.
    if (artistChanged) FDialogs.ShowMessage(this, _("You cannot change the artist name from within Brondalo."));
    accept();
}

void TEditItemForm::WriteSong(bool& artistChanged)
{
    // The record is found by the item's database ID, which LoadItem required to be positive for
    // this button to be enabled.
    TSongRecord record(FSongDatabase, FItem->GetDatabaseID());
    // Checked before the item is touched, so a record that belongs to another file leaves both the
    // record and the item as they were.
    CheckSongFile(record);
    // The refusal is raised as an exception so that the transaction sees the failure.
    if (std::optional<QString> failure = UpdateItem()) throw TItemNotUpdated{*std::move(failure)};
    // Read back from the item after its update, so the record gets the values just entered in the
    // property grid.
    record.SetTitle(FItem->GetTitle());
    artistChanged = FItem->GetArtist() != FLoadedArtist;
    record.SetDuration(FItem->GetDuration());
    const TPlaybackPositionList& positions = FItem->GetPositions();
    // Each of the five cue kinds is stored under its attribute name as the item's position value,
    // written as a number.
    const std::pair<const char*, TPlaybackPositionType> attributes[] = {
        {"CUE", ptCueIn}, {"RAMP", ptRamp}, {"OUTRO", ptOutro}, {"FADEOUT", ptFadeOut}, {"CUEOUT", ptCueOut}};
    for (const auto& [name, kind] : attributes)
        record.SetAttribute(QString::fromLatin1(name), QString::number(positions.GetPositionValue(kind)));
    // The end type is taken from the edit field, the same text UpdateItem just gave the item.
    record.SetAttribute(QStringLiteral("ENDTYPE"), edEndType->text());
}

// A database key also arrives in playlists and tags written elsewhere; one
// that names another song must not overwrite that song with this file's
// values.
void TEditItemForm::CheckSongFile(const TSongRecord& song) const
{
    const auto* file = Supports<IFilePlaylistItem>(FItem.get());
    // Items that are not files skip the check.
    if (!file) return;
    // When no path can be built from the stored name, the error names the stored file name
    // instead.
    const std::optional<QString> path = SongFilePath(FSongDatabase->BaseDir, song.FileName);
    if (path && SameFile(*path, file->GetFileName())) return;
    throw EBrondalo(Format(_("This song record belongs to another file: %s"), {path.value_or(song.FileName)}));
}

void TEditItemForm::btnSaveToTagClick()
{
    // A failed item update shows its error and keeps the dialog open, and no tags are written.
    if (!SaveToItem()) return;
    try {
        if (FItem) FItem->WriteTags();
    } catch (...) {
        FDialogs.ShowError(this, Format(_("Error saving file tag: %s"), {CurrentErrorMessage()}));
    }
    // The dialog is accepted after the tag attempt, whether or not the tags were written.
    accept();
}
