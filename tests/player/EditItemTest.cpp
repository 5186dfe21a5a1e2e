/*
 * Tests the dialog that edits one playlist item. It covers loading the item into the properties
 * grid and controls, saving into the item, the file's tag or the song database, discarding,
 * keyboard order and layout. EditItemTest owns a form on fake dialogs and reaches its controls by
 * object name, so tests can both work them and read back what the item holds. TRefusingItem makes
 * an update fail partway, which shows which steps a save takes before the end type and which
 * after. EditItemDatabase repeats the database save on every engine against song row 7, which its
 * SetUp inserts. It checks what the item and the row hold after success or refusal.
 */
#include "player/EditItem.h"

#include "model/FilePlaylistItem.h"
#include "model/MP3FilePlaylistItem.h"
#include "model/SongDatabase.h"
#include "model/StreamPlaylistItem.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/widgets/Colors.h"
#include "support/AudioFiles.h"
#include "support/ErrorText.h"
#include "support/FakeDialogs.h"
#include "support/FocusWalk.h"
#include "support/LayoutChecks.h"
#include "support/QtPrinters.h"
#include "support/SongDatabases.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QFile>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// A file item that refuses its end type, so an update stops halfway.
class TRefusingItem : public TFilePlaylistItem {
public:
    // The protected constructor leaves Create as the way to build one from outside the class
    // hierarchy.
    static std::shared_ptr<TRefusingItem> Create() { return MakeItem<TRefusingItem>(); }
    // Throwing here lets the tests see which fields a save writes before the end type and which
    // after it.
    void SetEndType(const QString&) override { throw EBrondalo(QStringLiteral("end type refused")); }

protected:
    TRefusingItem() = default;
};

QColor ButtonFace()
{
    // The colour the swatch falls back to when the item has no colour, or holds a system colour.
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

std::shared_ptr<TFilePlaylistItem> NewFileItem(const QString& fileName)
{
    // Title and artist get values the tests then see either kept or replaced.
    const std::shared_ptr<TFilePlaylistItem> item = TFilePlaylistItem::Create();
    item->SetFileName(fileName);
    item->SetTitle(QStringLiteral("Old title"));
    item->SetArtist(QStringLiteral("Old artist"));
    return item;
}

// The helpers are public: the case tables below reach them.
class EditItemTest : public ::testing::Test {
public:
    // The form goes first, then the language returns to C, so a test that switched to German
    // leaves later ones in English.
    void TearDown() override
    {
        Form.reset();
        UseLanguage("C");
    }

    void Open(const std::shared_ptr<IPlaylistItem>& item, TSongDatabase* database = nullptr)
    {
        // The database is set before the item loads; the Save (database) button's state depends on
        // both.
        Form->SetSongDatabase(database);
        Form->LoadItem(item);
        Form->show();
    }

    template <typename T>
    T* Find(const char* name) const
    {
        // A missing control adds a failure naming it and yields null.
        T* widget = Form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
    void Click(const char* name) const { Button(name)->click(); }
    QTableWidget* Properties() const { return Find<QTableWidget>("vleProperties"); }
    QCheckBox* FixTimeBox() const { return Find<QCheckBox>("cbFixTime"); }
    QTimeEdit* FixTimeEdit() const { return Find<QTimeEdit>("dtpFixTime"); }
    // The swatch shows its colour through the palette's Window role.
    QColor ShownColor() const { return Find<QFrame>("shColor")->palette().color(QPalette::Window); }
    // Sets the value of the property row called name.
    void SetProperty(const QString& name, const QString& value) const
    {
        // Column 0 holds each row's caption, column 1 its editable value.
        for (int row = 0; row < Properties()->rowCount(); ++row)
            if (Properties()->item(row, 0)->text() == name) {
                Properties()->item(row, 1)->setText(value);
                return;
            }
        ADD_FAILURE() << "no property " << name.toStdString();
    }
    // Closed by a save button, as OK closes.
    bool ClosedWithOk() const { return !Form->isVisible() && Form->result() == QDialog::Accepted; }

    TFakeDialogs Dialogs;
    // Built anew for each test on Dialogs; EditItemLayout replaces it after changing the language.
    std::unique_ptr<TEditItemForm> Form = std::make_unique<TEditItemForm>(nullptr, Dialogs);
};

TEST_F(EditItemTest, LoadsEveryFieldOfTheItem)
{
    const auto item = NewFileItem(QStringLiteral("/music/a.mp3"));
    item->SetComment(QStringLiteral("first\r\nsecond"));
    item->SetEndType(QStringLiteral("fade"));
    Open(item);

    // Three rows, Title, Artist and File name, with read-only captions and editable values.
    ASSERT_EQ(Properties()->rowCount(), 3);
    EXPECT_EQ(Properties()->item(0, 0)->text(), "Title");
    EXPECT_EQ(Properties()->item(0, 1)->text(), "Old title");
    EXPECT_EQ(Properties()->item(1, 1)->text(), "Old artist");
    EXPECT_EQ(Properties()->item(2, 0)->text(), "File name");
    EXPECT_FALSE(Properties()->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(Properties()->item(0, 1)->flags() & Qt::ItemIsEditable);
    // The CRLF in the comment reaches the editor as a plain newline.
    EXPECT_EQ(Find<QPlainTextEdit>("memComment")->toPlainText(), "first\nsecond");
    EXPECT_EQ(Find<QLineEdit>("edEndType")->text(), "fade");
    EXPECT_EQ(Form->GetLoadedArtist(), "Old artist");
    QStringList info;
    for (int i = 0; i < Find<QListWidget>("lbInfo")->count(); ++i) info << Find<QListWidget>("lbInfo")->item(i)->text();
    EXPECT_EQ(info, item->GetInfoLines());
    EXPECT_TRUE(Button("btnSave")->isDefault());
    EXPECT_EQ(Form->windowTitle(), "Edit Item");
    // The dialog's fixed size, checked again in both languages by EditItemLayout.
    EXPECT_EQ(Form->size(), QSize(520, 415));
}

TEST_F(EditItemTest, SaveLocalWritesTheControlsIntoTheItemAndCloses)
{
    const auto item = NewFileItem(QStringLiteral("/music/a.mp3"));
    item->SetComment(QStringLiteral("kept\r\nas it was"));
    Open(item);
    SetProperty(QStringLiteral("Title"), QStringLiteral("New title"));
    SetProperty(QStringLiteral("Artist"), QStringLiteral("New artist"));
    Find<QLineEdit>("edEndType")->setText(QStringLiteral("stop"));
    Click("btnSave");

    EXPECT_TRUE(ClosedWithOk());
    EXPECT_EQ(item->GetTitle(), "New title");
    EXPECT_EQ(item->GetArtist(), "New artist");
    EXPECT_EQ(item->GetEndType(), "stop");
    // An untouched comment keeps its own line breaks.
    EXPECT_EQ(item->GetComment(), "kept\r\nas it was");
    EXPECT_TRUE(Dialogs.Calls.empty());

    Form->LoadItem(item);
    Form->show();
    Find<QPlainTextEdit>("memComment")->setPlainText(QStringLiteral("edited\nnote"));
    Click("btnSave");
    // An edited comment is saved as the editor holds it, with LF.
    EXPECT_EQ(item->GetComment(), "edited\nnote");
}

// Enter first ends the cell's edit, the next one saves.
TEST_F(EditItemTest, EnterInAPropertyCellEndsTheEditAndTheNextOneSaves)
{
    const auto item = NewFileItem(QStringLiteral("/music/a.mp3"));
    Open(item);
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Properties()->editItem(Properties()->item(0, 1));
    auto* editor = qobject_cast<QLineEdit*>(Properties()->indexWidget(Properties()->model()->index(0, 1)));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Typed"));
    // This first Return only commits the cell editor; the dialog stays open.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Properties()->item(0, 1)->text(), "Typed");

    // Now the table itself has the focus, and Return reaches the default button, Save.
    QTest::keyClick(Properties(), Qt::Key_Return);
    EXPECT_TRUE(ClosedWithOk());
    EXPECT_EQ(item->GetTitle(), "Typed");
}

// Tab and Shift+Tab go through every control that takes the focus in the
// order the dialog lays them out, the properties grid one stop among them,
// also while a value in it is being edited; the value typed stays.
TEST_F(EditItemTest, TabAndShiftTabStepThroughTheControlsAndOutOfTheGrid)
{
    TSongDatabase database;
    const auto item = NewFileItem(QStringLiteral("/music/a.mp3"));
    item->SetDatabaseID(5);
    item->SetHasColor(true);
    item->SetFixTime(0.25);
    Open(item, &database);
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    // The stops reached from the grid by Tab, ending back on the grid itself.
    const QStringList order{"edEndType",  "cbFixTime", "dtpFixTime",        "btnSelectColor", "btnResetColor",
                            "memComment", "lbInfo",    "btnSave",           "btnSaveToDatabase", "btnSaveToTag",
                            "btnDiscard", "vleProperties"};
    Properties()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(FocusWalk(Qt::Key_Tab, Qt::NoModifier, "vleProperties"), order);
    // Shift+Tab visits the forward stops in reverse, without the final grid, and then ends on the
    // grid.
    QStringList backwards = order.mid(0, order.size() - 1);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(FocusWalk(Qt::Key_Backtab, Qt::ShiftModifier, "vleProperties"), backwards + QStringList{"vleProperties"});

    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Next;
    } leaving[] = {{Qt::Key_Tab, Qt::NoModifier, "edEndType"}, {Qt::Key_Backtab, Qt::ShiftModifier, "btnDiscard"}};
    for (const auto& c : leaving) {
        SCOPED_TRACE(c.Next);
        Properties()->setFocus(Qt::TabFocusReason);
        Properties()->editItem(Properties()->item(0, 1));
        auto* editor = qobject_cast<QLineEdit*>(Properties()->indexWidget(Properties()->model()->index(0, 1)));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        // The text typed is the name of the control expected next, so one string checks both where
        // the focus went and what the cell kept.
        QTest::keyClicks(editor, QLatin1String(c.Next));
        QTest::keyClick(editor, c.Key, c.Modifiers);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.Next);
        EXPECT_EQ(Properties()->item(0, 1)->text(), c.Next);
    }
}

// The item's colour and fixed time through the operator's steps, each case
// saved with "Save (local)".
struct TFieldCase {
    const char* Name;
    // Runs on the item before the dialog loads it.
    std::function<void(IPlaylistItem&)> Prepare;
    // Works the open dialog through the fixture's helpers and fake dialogs.
    std::function<void(EditItemTest&)> BeforeSave;
    // Inspects the item after Save (local) has closed the dialog.
    std::function<void(const IPlaylistItem&)> Check;
};

class EditItemFields : public EditItemTest, public ::testing::WithParamInterface<TFieldCase> {};

TEST_P(EditItemFields, SaveGivesTheItemWhatTheDialogShows)
{
    const TFieldCase& c = GetParam();
    const auto item = NewFileItem(QStringLiteral("/music/a.mp3"));
    c.Prepare(*item);
    Open(item);
    c.BeforeSave(*this);
    Click("btnSave");
    EXPECT_TRUE(ClosedWithOk());
    c.Check(*item);
}

// A colour the item already holds, to show what a save keeps or drops.
const TColor OldColor = Rgb(0x12, 0x34, 0x56);

const TFieldCase FieldCases[] = {
    {"NoColourShowsButtonFaceAndStaysWithout", [](IPlaylistItem& item) { item.SetColor(OldColor); },
     [](EditItemTest& t) {
         // Without HasColor the stored colour is not shown, and there is nothing to reset.
         EXPECT_EQ(t.ShownColor(), ButtonFace());
         EXPECT_FALSE(t.Button("btnResetColor")->isEnabled());
     },
     [](const IPlaylistItem& item) {
         EXPECT_FALSE(item.GetHasColor());
         // The colour value itself survives; only the flag stays off.
         EXPECT_EQ(item.GetColor(), OldColor);
     }},
    {"ConfirmedColourIsSaved", [](IPlaylistItem&) {},
     [](EditItemTest& t) {
         // The fake colour dialog answers the next request with this queued colour.
         t.Dialogs.ColorAnswers.push_back(QColor(10, 20, 30));
         t.Click("btnSelectColor");
         EXPECT_EQ(t.ShownColor(), QColor(10, 20, 30));
         EXPECT_TRUE(t.Button("btnResetColor")->isEnabled());
     },
     [](const IPlaylistItem& item) {
         EXPECT_TRUE(item.GetHasColor());
         EXPECT_EQ(item.GetColor(), Rgb(10, 20, 30));
     }},
    {"CancelledColourChangesNothing",
     [](IPlaylistItem& item) {
         item.SetHasColor(true);
         item.SetColor(OldColor);
     },
     [](EditItemTest& t) {
         // No answer is queued for the colour dialog, and the swatch keeps the item's colour.
         t.Click("btnSelectColor");
         EXPECT_EQ(t.ShownColor(), QColor(0x12, 0x34, 0x56));
     },
     [](const IPlaylistItem& item) {
         EXPECT_TRUE(item.GetHasColor());
         EXPECT_EQ(item.GetColor(), OldColor);
     }},
    {"ResetAfterAChosenColourRemovesIt", [](IPlaylistItem&) {},
     [](EditItemTest& t) {
         t.Dialogs.ColorAnswers.push_back(QColor(10, 20, 30));
         t.Click("btnSelectColor");
         // Reset also drops a colour chosen in this same session.
         t.Click("btnResetColor");
         EXPECT_EQ(t.ShownColor(), ButtonFace());
         EXPECT_FALSE(t.Button("btnResetColor")->isEnabled());
     },
     [](const IPlaylistItem& item) { EXPECT_FALSE(item.GetHasColor()); }},
    {"AnUntouchedSystemColourStaysOne",
     [](IPlaylistItem& item) {
         item.SetHasColor(true);
         // SystemColorFlag combined with 15: the swatch shows button face for it, and saving
         // leaves the value as it was.
         item.SetColor(SystemColorFlag | 15);
     },
     [](EditItemTest& t) { EXPECT_EQ(t.ShownColor(), ButtonFace()); },
     [](const IPlaylistItem& item) { EXPECT_EQ(item.GetColor(), SystemColorFlag | 15); }},
    {"UncheckedFixedTimeIsMinusOne", [](IPlaylistItem& item) { item.SetFixTime(0.5); },
     [](EditItemTest& t) {
         EXPECT_TRUE(t.FixTimeBox()->isChecked());
         EXPECT_TRUE(t.FixTimeEdit()->isEnabled());
         // Unchecking the box disables the time editor, and the save then writes -1 for no fixed
         // time.
         t.FixTimeBox()->click();
         EXPECT_FALSE(t.FixTimeEdit()->isEnabled());
     },
     [](const IPlaylistItem& item) { EXPECT_EQ(item.GetFixTime(), -1); }},
    {"FixedTimeKeepsOnlyTheTimeOfDay", [](IPlaylistItem& item) { item.SetFixTime(45000.25); },
     [](EditItemTest& t) { EXPECT_EQ(t.FixTimeEdit()->time(), QTime(6, 0)); },
     [](const IPlaylistItem& item) { EXPECT_DOUBLE_EQ(item.GetFixTime(), 0.25); }},
    {"NoFixedTimeShowsMidnightUntilChecked", [](IPlaylistItem& item) { item.SetFixTime(-1); },
     [](EditItemTest& t) {
         EXPECT_FALSE(t.FixTimeBox()->isChecked());
         EXPECT_FALSE(t.FixTimeEdit()->isEnabled());
         // A fixed time of -1 shows as 00:00, with the editor disabled until the box is checked.
         EXPECT_EQ(t.FixTimeEdit()->time(), QTime(0, 0));
         t.FixTimeBox()->click();
         EXPECT_TRUE(t.FixTimeEdit()->isEnabled());
         t.FixTimeEdit()->setTime(QTime(18, 30, 15));
     },
     [](const IPlaylistItem& item) {
         // 18:30:15 is 66615 seconds, saved as that share of an 86400-second day.
         EXPECT_DOUBLE_EQ(item.GetFixTime(), (18 * 3600 + 30 * 60 + 15) / 86400.0);
     }},
};

// The empty prefix leaves each case named by its Name alone.
INSTANTIATE_TEST_SUITE_P(, EditItemFields, ::testing::ValuesIn(FieldCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EditItemTest, SaveToDatabaseNeedsADatabaseAndAKey)
{
    TSongDatabase database;
    struct TCase {
        TSongDatabase* Database;
        int ID;
        bool Enabled;
    };
    // The button is enabled only with a database and a positive ID: no database, ID 0 and ID -3
    // all leave it disabled.
    const TCase cases[] = {{nullptr, 5, false}, {&database, 0, false}, {&database, -3, false}, {&database, 5, true}};
    for (const TCase& c : cases) {
        const auto item = NewFileItem(QStringLiteral("/music/a.mp3"));
        item->SetDatabaseID(c.ID);
        Open(item, c.Database);
        EXPECT_EQ(Button("btnSaveToDatabase")->isEnabled(), c.Enabled) << c.ID;
    }
}

TEST_F(EditItemTest, AFailedUpdateIsShownAndKeepsTheDialogOpen)
{
    for (const char* button : {"btnSave", "btnSaveToTag"}) {
        Dialogs.Calls.clear();
        const auto item = TRefusingItem::Create();
        item->SetTitle(QStringLiteral("Old title"));
        Open(item);
        SetProperty(QStringLiteral("Title"), QStringLiteral("New title"));
        Find<QPlainTextEdit>("memComment")->setPlainText(QStringLiteral("note"));
        // Checking the box would give the item a fixed time if the save reached that step.
        Find<QCheckBox>("cbFixTime")->setChecked(true);
        // Both the local save and the tag save stop at the refused end type.
        Click(button);

        EXPECT_EQ(Dialogs.Errors(), QStringList{"Update failed: end type refused"}) << button;
        EXPECT_TRUE(Form->isVisible()) << button;
        // The steps before the refusal stay done, the ones after it are not.
        EXPECT_EQ(item->GetTitle(), "New title");
        EXPECT_EQ(item->GetComment(), "note");
        // The fixed time is written after the end type, so it stays -1.
        EXPECT_EQ(item->GetFixTime(), -1);
    }
}

TEST_F(EditItemTest, DiscardAndEscapeCloseWithoutSaving)
{
    const auto item = NewFileItem(QStringLiteral("/music/a.mp3"));
    Open(item);
    SetProperty(QStringLiteral("Title"), QStringLiteral("New title"));
    Click("btnDiscard");
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_EQ(item->GetTitle(), "Old title");

    Form->show();
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(item->GetTitle(), "Old title");
}

TEST_F(EditItemTest, TagSaveOfAKindWithoutTagsIsShownAndCloses)
{
    const auto item = NewFileItem(QStringLiteral("/music/a.wav"));
    Open(item);
    SetProperty(QStringLiteral("Title"), QStringLiteral("New title"));
    // The expected text comes from a second wav item's own WriteTags failure, so the check follows
    // whatever that message says.
    const QString failure = ErrorText([&] { NewFileItem(QStringLiteral("/music/b.wav"))->WriteTags(); });
    Click("btnSaveToTag");

    EXPECT_EQ(Dialogs.Errors(), QStringList{"Error saving file tag: " + failure});
    // The tag failure is shown, yet the local fields were already saved and the dialog closes as
    // accepted.
    EXPECT_TRUE(ClosedWithOk());
    EXPECT_EQ(item->GetTitle(), "New title");
}

TEST_F(EditItemTest, TagSaveWritesTheMp3TagThatAnotherItemReadsBack)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("Song.mp3"));
    // A real MP3 file, then an ID3v2 title written with TagLib, so the item has a tag to read its
    // title from.
    WriteTestAudio(path, {TTestAudioFormat::Mp3, 44100, 2, 44100});
    {
        TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
        ASSERT_TRUE(file.isValid());
        file.ID3v2Tag(true)->setTitle("Tag title");
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
    }
    // CreateFileItem yields an MP3File item whose title came from the tag.
    const std::shared_ptr<TFilePlaylistItem> item = CreateFileItem(path, true);
    ASSERT_EQ(item->GetTypeName(), "MP3File");
    ASSERT_EQ(item->GetTitle(), "Tag title");
    ASSERT_FALSE(item->GetHasError());
    Open(item);
    SetProperty(QStringLiteral("Title"), QStringLiteral("Written title"));
    SetProperty(QStringLiteral("Artist"), QStringLiteral("Written artist"));
    Find<QPlainTextEdit>("memComment")->setPlainText(QStringLiteral("from the editor"));
    Find<QLineEdit>("edEndType")->setText(QStringLiteral("fade"));
    Click("btnSaveToTag");

    EXPECT_TRUE(Dialogs.Calls.empty());
    EXPECT_TRUE(ClosedWithOk());
    // A fresh item read from the same file shows the fields reached the tag, not just the loaded
    // item.
    const std::shared_ptr<TFilePlaylistItem> read = CreateFileItem(path, true);
    EXPECT_FALSE(read->GetHasError());
    EXPECT_EQ(read->GetTitle(), "Written title");
    EXPECT_EQ(read->GetArtist(), "Written artist");
    EXPECT_EQ(read->GetComment(), "from the editor");
    EXPECT_EQ(read->GetEndType(), "fade");
}

// The form in the program's font, in English and German.
class EditItemLayout : public EditItemTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EditItemLayout, NothingIsClipped)
{
    UseLanguage(GetParam());
    // Built after UseLanguage, so the new form's captions are in that language.
    Form = std::make_unique<TEditItemForm>(nullptr, Dialogs);
    const auto item = NewFileItem(QStringLiteral("/music/a.mp3"));
    item->SetFixTime(0.5);
    TSongDatabase database;
    item->SetDatabaseID(3);
    // A fixed time and a database ID, so the time editor and the database button are enabled while
    // the layout is checked.
    Open(item, &database);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));

    EXPECT_EQ(Form->size(), QSize(520, 415));
    ExpectNothingClipped(Form.get());
    // Every direct child must lie within the form's rectangle.
    for (const QWidget* widget : Form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(Form->rect().contains(widget->geometry())) << Describe(widget);
}

INSTANTIATE_TEST_SUITE_P(, EditItemLayout, ::testing::Values("C", "de"),
                         [](const auto& info) { return std::string(info.param[0] == 'C' ? "English" : "German"); });

// "Save (database)" on every engine: the item's file lies at pop/a.mp3 below
// the base folder, as song 7 says.
template <typename T>
class EditItemDatabase : public TSongDatabaseFixture<T> {
protected:
    void SetUp() override
    {
        TSongDatabaseFixture<T>::SetUp();
        // When the fixture has skipped the test, nothing is set up.
        if (this->IsSkipped()) return;
        // Stored file names are relative to BaseDir, which ends in a slash, so "pop/a.mp3" names
        // the item's file.
        this->Db().BaseDir = Dir.Path() + u'/';
        InsertSong(QStringLiteral("pop/a.mp3"));
        Item = NewFileItem(Dir.File(QStringLiteral("pop/a.mp3")));
        Item->SetDatabaseID(7);
        // Values the database save must copy: the duration, a cue-in at 5000000 and the end type
        // fade.
        Item->SetDuration(123456789);
        TPlaybackPosition& cue = Item->GetPositions().Add();
        cue.SetPositionType(ptCueIn);
        cue.SetValue(5000000);
        Item->SetEndType(QStringLiteral("fade"));
        // Loaded with the database set and ID 7, so Save (database) is enabled.
        Form.SetSongDatabase(&this->Db());
        Form.LoadItem(Item);
        Form.show();
    }

    void InsertSong(const QString& fileName)
    {
        // Artist 2, song 7 and its CUE and ENDTYPE attributes; ExpectSongUntouched compares
        // against exactly these values.
        this->Store().Exec(QStringLiteral("INSERT INTO artists (idx,name) VALUES (2,'Old artist')"));
        this->Store().Exec(QStringLiteral("INSERT INTO songs (idx,artist,title,filename,duration) VALUES "
                                          "(7,2,'Old title',?,'99')"),
                           {fileName});
        this->Store().Exec(QStringLiteral("INSERT INTO songData (songID,attribute,value) VALUES (7,'CUE','1')"));
        this->Store().Exec(QStringLiteral("INSERT INTO songData (songID,attribute,value) VALUES (7,'ENDTYPE','x')"));
    }

    QList<QVariant> Song()
    {
        // The first row for song 7, or an empty list when there is none, in which case value()
        // yields null variants.
        return this->Store().Rows(QStringLiteral("SELECT title,artist,duration FROM songs WHERE idx=7")).value(0);
    }
    QStringList Attributes()
    {
        QStringList attributes;
        // Sorted by attribute name so the comparison does not depend on insert order.
        for (const QList<QVariant>& row : this->Store().Rows(
                 QStringLiteral("SELECT attribute,value FROM songData WHERE songID=7 ORDER BY attribute")))
            attributes << row.value(0).toString() + u'=' + row.value(1).toString();
        return attributes;
    }
    void ExpectSongUntouched()
    {
        const QList<QVariant> song = Song();
        EXPECT_EQ(song.value(0).toString(), "Old title");
        EXPECT_EQ(song.value(1).toInt(), 2);
        EXPECT_EQ(song.value(2).toString(), "99");
        EXPECT_EQ(Attributes(), (QStringList{"CUE=1", "ENDTYPE=x"}));
    }
    QTableWidget* Properties() { return Form.findChild<QTableWidget*>(QStringLiteral("vleProperties")); }
    QPushButton* SaveButton() { return Form.findChild<QPushButton*>(QStringLiteral("btnSaveToDatabase")); }
    QLineEdit* EndType() { return Form.findChild<QLineEdit*>(QStringLiteral("edEndType")); }
    void SetTitle(const QString& title) { Properties()->item(0, 1)->setText(title); }
    void ClickSave() { SaveButton()->click(); }

    TTempDir Dir;
    TFakeDialogs Dialogs;
    TEditItemForm Form{nullptr, Dialogs};
    std::shared_ptr<TFilePlaylistItem> Item;
};

TYPED_TEST_SUITE(EditItemDatabase, TAllEngines, TEngineNames);

TYPED_TEST(EditItemDatabase, WritesTitleDurationCuesAndEndTypeButNeverTheArtist)
{
    ASSERT_TRUE(this->SaveButton()->isEnabled());
    this->SetTitle(QStringLiteral("New title"));
    this->Properties()->item(1, 1)->setText("New artist");
    this->ClickSave();

    // The artist edit is turned down with a message, not an error, and the save goes on.
    EXPECT_EQ(this->Dialogs.Texts(TFakeDialogs::TKind::Message),
              QStringList{"You cannot change the artist name from within Brondalo."});
    EXPECT_TRUE(this->Dialogs.Errors().isEmpty());
    EXPECT_FALSE(this->Form.isVisible());
    EXPECT_EQ(this->Form.result(), QDialog::Accepted);
    const QList<QVariant> song = this->Song();
    EXPECT_EQ(song.value(0).toString(), "New title");
    // The song still refers to artist 2.
    EXPECT_EQ(song.value(1).toInt(), 2);
    EXPECT_EQ(song.value(2).toLongLong(), 123456789);
    // Missing positions are written as "0", which the playout program reads.
    EXPECT_EQ(this->Attributes(),
              (QStringList{"CUE=5000000", "CUEOUT=0", "ENDTYPE=fade", "FADEOUT=0", "OUTRO=0", "RAMP=0"}));
    // The item itself takes the new artist even though the song row does not.
    EXPECT_EQ(this->Item->GetArtist(), "New artist");
}

TYPED_TEST(EditItemDatabase, AnEmptyEndTypeRemovesTheAttribute)
{
    this->EndType()->clear();
    this->ClickSave();
    // Clearing the end type deletes the ENDTYPE row instead of writing an empty value.
    EXPECT_FALSE(this->Attributes().join(u' ').contains("ENDTYPE"));
    EXPECT_TRUE(this->Dialogs.Calls.empty());
}

TYPED_TEST(EditItemDatabase, ARefusedAttributeLeavesTheWholeRecordAsItWas)
{
    // Each engine gets a trigger that rejects inserting the OUTRO attribute, so the save fails
    // among its attribute writes.
    switch (TypeParam::Kind) {
    case TEngine::Sqlite:
        this->Store().Exec(QStringLiteral("CREATE TRIGGER refuse_outro BEFORE INSERT ON songData "
                                          "WHEN NEW.attribute='OUTRO' BEGIN SELECT RAISE(ABORT,'OUTRO refused'); END"));
        break;
    case TEngine::MariaDb:
        this->Store().Exec(QStringLiteral(
            "CREATE TRIGGER refuse_outro BEFORE INSERT ON songData FOR EACH ROW BEGIN IF NEW.attribute='OUTRO' "
            "THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='OUTRO refused'; END IF; END"));
        break;
    case TEngine::Postgres:
        this->Store().Exec(QStringLiteral(
            "CREATE FUNCTION refuse_outro() RETURNS trigger AS $$ BEGIN IF NEW.attribute='OUTRO' THEN "
            "RAISE EXCEPTION 'OUTRO refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        this->Store().Exec(QStringLiteral("CREATE TRIGGER refuse_outro BEFORE INSERT ON songData FOR EACH ROW "
                                          "EXECUTE FUNCTION refuse_outro()"));
        break;
    }
    this->SetTitle(QStringLiteral("New title"));
    this->ClickSave();

    ASSERT_EQ(this->Dialogs.Errors().size(), 1);
    EXPECT_TRUE(this->Dialogs.Errors()[0].contains("OUTRO refused")) << this->Dialogs.Errors()[0].toStdString();
    EXPECT_TRUE(this->Form.isVisible());
    // Song row and attributes are as inserted: the whole database save is undone, not only the
    // refused row.
    this->ExpectSongUntouched();
    // The item itself was saved before the song.
    EXPECT_EQ(this->Item->GetTitle(), "New title");
}

TYPED_TEST(EditItemDatabase, AFailedItemUpdateWritesNothing)
{
    // The refusing item fails before anything reaches the database.
    const auto item = TRefusingItem::Create();
    item->SetFileName(this->Dir.File(QStringLiteral("pop/a.mp3")));
    item->SetDatabaseID(7);
    this->Form.LoadItem(item);
    this->SetTitle(QStringLiteral("New title"));
    this->ClickSave();

    EXPECT_EQ(this->Dialogs.Errors(), QStringList{"Update failed: end type refused"});
    EXPECT_TRUE(this->Form.isVisible());
    this->ExpectSongUntouched();
}

// The message box waits for the operator in an event loop of its own; an
// open transaction would keep the song database locked against the other
// programs of the station all that time. SQLite refuses a second BEGIN, which
// tells whether one is open.
TYPED_TEST(EditItemDatabase, AFailedItemUpdateIsShownOnceTheTransactionIsOver)
{
    if (TypeParam::Kind != TEngine::Sqlite) GTEST_SKIP() << "only SQLite refuses a nested BEGIN";
    class TProbingDialogs : public TFakeDialogs {
    public:
        explicit TProbingDialogs(TSongDatabase& db) : FDb(db) {}
        void ShowError(QWidget* parent, const QString& message) override
        {
            try {
                // BEGIN succeeds only outside a transaction; the ROLLBACK closes the probe's own.
                FDb.ExecSQL(QStringLiteral("BEGIN"));
                FDb.ExecSQL(QStringLiteral("ROLLBACK"));
                InTransaction.push_back(false);
            } catch (const EBrondalo&) {
                // SQLite refused the BEGIN, so a transaction was open while the error showed.
                InTransaction.push_back(true);
            }
            TFakeDialogs::ShowError(parent, message);
        }
        std::vector<bool> InTransaction;

    private:
        TSongDatabase& FDb;
    };
    TProbingDialogs dialogs(this->Db());
    TEditItemForm form(nullptr, dialogs);
    form.SetSongDatabase(&this->Db());
    const auto item = TRefusingItem::Create();
    item->SetFileName(this->Dir.File(QStringLiteral("pop/a.mp3")));
    item->SetDatabaseID(7);
    form.LoadItem(item);
    form.show();
    form.findChild<QPushButton*>(QStringLiteral("btnSaveToDatabase"))->click();

    EXPECT_EQ(dialogs.Errors(), QStringList{"Update failed: end type refused"});
    // One error, shown after the transaction had ended.
    EXPECT_EQ(dialogs.InTransaction, std::vector<bool>{false});
    EXPECT_TRUE(form.isVisible());
    this->ExpectSongUntouched();
}

TYPED_TEST(EditItemDatabase, ASongThatIsNotThereLeavesTheItemAlone)
{
    // ID 8 has no song row.
    this->Item->SetDatabaseID(8);
    this->Form.LoadItem(this->Item);
    this->SetTitle(QStringLiteral("New title"));
    this->ClickSave();

    EXPECT_EQ(this->Dialogs.Errors(), QStringList{"Song 8 is not in the song database."});
    EXPECT_TRUE(this->Form.isVisible());
    // The missing song is found before the item is updated, so the item keeps its title.
    EXPECT_EQ(this->Item->GetTitle(), "Old title");
    this->ExpectSongUntouched();
}

TYPED_TEST(EditItemDatabase, ARecordOfAnotherFileIsRefused)
{
    struct TCase {
        QString StoredName;
        QString Shown;
    };
    // A relative name is joined to BaseDir and shown so; one with ".." is shown as stored. An
    // absolute name or an empty one is refused while a base folder is set.
    const TCase cases[] = {
        {QStringLiteral("rock/a.mp3"), this->Dir.File(QStringLiteral("rock/a.mp3"))},
        {QStringLiteral("../pop/a.mp3"), QStringLiteral("../pop/a.mp3")},
        {this->Dir.File(QStringLiteral("pop/a.mp3")), this->Dir.File(QStringLiteral("pop/a.mp3"))},
        {QStringLiteral(""), QStringLiteral("")},
    };
    for (const TCase& c : cases) {
        this->Dialogs.Calls.clear();
        this->Store().Exec(QStringLiteral("UPDATE songs SET filename=? WHERE idx=7"), {c.StoredName});
        this->SetTitle(QStringLiteral("New title"));
        this->ClickSave();

        EXPECT_EQ(this->Dialogs.Errors(), QStringList{"This song record belongs to another file: " + c.Shown})
            << c.StoredName.toStdString();
        EXPECT_TRUE(this->Form.isVisible());
        EXPECT_EQ(this->Song().value(0).toString(), "Old title");
        EXPECT_EQ(this->Item->GetTitle(), "Old title");
    }
    // Without a base folder the stored name stands for itself.
    this->Db().BaseDir.clear();
    // With no base folder the absolute name matches the item's file, and the title still in the
    // grid from the loop is saved.
    this->Store().Exec(QStringLiteral("UPDATE songs SET filename=? WHERE idx=7"),
                       {this->Dir.File(QStringLiteral("pop/a.mp3"))});
    this->ClickSave();
    EXPECT_EQ(this->Song().value(0).toString(), "New title");
    EXPECT_FALSE(this->Form.isVisible());
}

TYPED_TEST(EditItemDatabase, AStreamHasNoFileToCheck)
{
    // A stream has no file name to compare, so the save goes through without that check.
    const std::shared_ptr<IPlaylistItem> stream = TStreamPlaylistItem::Create();
    stream->SetDatabaseID(7);
    stream->SetTitle(QStringLiteral("Radio"));
    this->Form.LoadItem(stream);
    this->ClickSave();
    EXPECT_TRUE(this->Dialogs.Errors().isEmpty());
    EXPECT_EQ(this->Song().value(0).toString(), "Radio");
}

} // namespace
