/*
 * Tests the translation layer: msgfmt compiles catalogues into a temporary locale folder,
 * UseLanguage picks one from an explicit code or LANG, _ looks texts up, and TranslateComponent
 * rewrites widget texts in place. A catalogue must be compiled before UseLanguage is called,
 * because a choice reads its file only once. TLanguageRestorer captures the language, locale
 * folder and LANG before SetUp redirects the locale folder, and restores them after each test.
 * TForm supplies one control of each text-bearing kind.
 */
#include "platform/i18n/Gettext.h"

#include "platform/core/ExeFolder.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Leaves language, locale folder and LANG as the test found them, so the
// other tests of the process keep English.
class TLanguageRestorer {
public:
    TLanguageRestorer()
        : FFolder(LocaleFolder()), FLanguage(GetCurrentLanguage()),
          FLang(qEnvironmentVariableIsSet("LANG") ? std::optional<QByteArray>(qgetenv("LANG")) : std::nullopt)
    {
    }
    ~TLanguageRestorer()
    {
        // Keeps an unset LANG apart from one set to an empty value, so the environment is restored
        // exactly.
        if (FLang) qputenv("LANG", *FLang);
        else qunsetenv("LANG");
        // The folder is restored before the language, because UseLanguage reads its catalogue at
        // the moment it is called.
        SetLocaleFolder(FFolder);
        // English reads back as an empty language. An empty code would fall back to LANG, so "C"
        // is passed to force English.
        UseLanguage(FLanguage.isEmpty() ? QStringLiteral("C") : FLanguage);
    }

private:
    QString FFolder;
    QString FLanguage;
    std::optional<QByteArray> FLang;
};

class GettextTest : public ::testing::Test {
protected:
    void SetUp() override { SetLocaleFolder(FDir.File(QStringLiteral("locale"))); }

    QString CatalogueFile(const QString& code) const
    {
        // The standard gettext layout: locale/<code>/LC_MESSAGES under the temporary folder.
        return FDir.File(QStringLiteral("locale/") + code + QStringLiteral("/LC_MESSAGES/Brondalo.mo"));
    }

    // Compiles the entries, given in .po syntax, into the catalogue of code.
    void Compile(const QString& code, const QByteArray& entries, const QString& file = {})
    {
        // An explicit file lets a catalogue be placed outside that layout, for the test with a
        // code that escapes the locale folder.
        const QString mo = file.isEmpty() ? CatalogueFile(code) : file;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(mo).absolutePath()));
        const QString po = mo + QStringLiteral(".po");
        // The header entry with an empty msgid declares UTF-8, so non-ASCII texts such as "Gerät"
        // compile as written.
        WriteFileBytes(po, QByteArrayLiteral("msgid \"\"\nmsgstr \"\"\n"
                                             "\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n")
                               + entries);
        QProcess msgfmt;
        msgfmt.start(QStringLiteral("msgfmt"), {QStringLiteral("-o"), mo, po});
        // Requires msgfmt on PATH. waitForFinished also fails if the process never started.
        ASSERT_TRUE(msgfmt.waitForFinished()) << "msgfmt did not run";
        ASSERT_EQ(msgfmt.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(msgfmt.exitCode(), 0) << msgfmt.readAllStandardError().toStdString();
    }

    void CompileGerman()
    {
        // "Name" translates to itself, and "Empty" has an empty msgstr, so the tests can check
        // both cases.
        Compile(QStringLiteral("de"), "msgid \"Save\"\nmsgstr \"Speichern\"\n\n"
                                      "msgid \"Cancel\"\nmsgstr \"Abbrechen\"\n\n"
                                      "msgid \"Options\"\nmsgstr \"Optionen\"\n\n"
                                      "msgid \"Name\"\nmsgstr \"Name\"\n\n"
                                      "msgid \"Playlists\"\nmsgstr \"Wiedergabelisten\"\n\n"
                                      "msgid \"Player\"\nmsgstr \"Spieler\"\n\n"
                                      "msgid \"Device\"\nmsgstr \"Gerät\"\n\n"
                                      "msgid \"Level\"\nmsgstr \"Pegel\"\n\n"
                                      "msgid \"Saves the settings\"\nmsgstr \"Speichert die Einstellungen\"\n\n"
                                      "msgid \"Volume – max\"\nmsgstr \"Lautstärke – max\"\n\n"
                                      "msgid \"Empty\"\nmsgstr \"\"\n\n");
    }

    TLanguageRestorer FRestorer;
    TTempDir FDir;
};

TEST_F(GettextTest, TranslatesInTheLanguageCurrentAtTheCall)
{
    ASSERT_NO_FATAL_FAILURE(CompileGerman());
    // The catalogue exists, but no language has been chosen yet, so nothing is translated.
    EXPECT_EQ(_("Save"), QStringLiteral("Save"));

    UseLanguage(QStringLiteral("de"));
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de"));
    EXPECT_EQ(_("Save"), QStringLiteral("Speichern"));
    EXPECT_EQ(_(QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
    EXPECT_EQ(_("Volume – max"), QStringLiteral("Lautstärke – max"));
    EXPECT_EQ(_(QStringLiteral("Volume – max")), QStringLiteral("Lautstärke – max"));
    // Missing and empty translations keep the English text; the empty id
    // is not the catalogue's header.
    EXPECT_EQ(_("Not in the catalogue"), QStringLiteral("Not in the catalogue"));
    EXPECT_EQ(_("Empty"), QStringLiteral("Empty"));
    // The empty id must not return the catalogue's header, which gettext stores under the empty
    // msgid.
    EXPECT_EQ(_(""), QString());
    EXPECT_EQ(_(QString()), QString());

    UseLanguage(QStringLiteral("en"));
    // Choosing "en" reads as an empty language, the same as English by default.
    EXPECT_EQ(GetCurrentLanguage(), QString());
    EXPECT_EQ(_("Save"), QStringLiteral("Save"));

    UseLanguage(QStringLiteral("de"));
    EXPECT_EQ(_("Save"), QStringLiteral("Speichern"));
}

TEST_F(GettextTest, CatalogueIsReadOncePerLanguageChoice)
{
    ASSERT_NO_FATAL_FAILURE(CompileGerman());
    UseLanguage(QStringLiteral("de"));
    // Once the catalogue is deleted, translations still come from the copy read at the choice.
    ASSERT_TRUE(QFile::remove(CatalogueFile(QStringLiteral("de"))));
    EXPECT_EQ(_("Save"), QStringLiteral("Speichern"));
    // Choosing again rereads the folder and finds no file, so the language falls back to English.
    UseLanguage(QStringLiteral("de"));
    EXPECT_EQ(GetCurrentLanguage(), QString());
    EXPECT_EQ(_("Save"), QStringLiteral("Save"));
}

TEST_F(GettextTest, ChoosesTheCatalogueByCode)
{
    ASSERT_NO_FATAL_FAILURE(CompileGerman());
    Compile(QStringLiteral("fr"), "msgid \"Save\"\nmsgstr \"Enregistrer\"\n");
    Compile(QStringLiteral("fr_FR"), "msgid \"Save\"\nmsgstr \"Enregistrer (France)\"\n");
    // An English catalogue is never read: English is the program's own.
    Compile(QStringLiteral("en"), "msgid \"Save\"\nmsgstr \"Store\"\n");
    Compile(QStringLiteral("en_US"), "msgid \"Save\"\nmsgstr \"Store\"\n");
    // A broken territory catalogue counts as missing.
    Compile(QStringLiteral("es"), "msgid \"Save\"\nmsgstr \"Guardar\"\n");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(CatalogueFile(QStringLiteral("es_ES"))).absolutePath()));
    // A 40-byte prefix of a valid catalogue must count as missing, so "es_ES" falls back to "es".
    WriteFileBytes(CatalogueFile(QStringLiteral("es_ES")), ReadFileBytes(CatalogueFile(QStringLiteral("es"))).left(40));
    // A code naming a folder outside the locale folder.
    Compile(QString(), "msgid \"Save\"\nmsgstr \"Outside\"\n", FDir.File(QStringLiteral("evil/LC_MESSAGES/Brondalo.mo")));

    struct TCase {
        const char* Lang;  // nullptr: LANG unset
        const char* Code;
        const char* Language;
        const char* Save;
    };
    // Each case gives LANG, the code passed, the expected current language and the expected
    // "Save". For example, "de_AT.ISO-8859-1@euro" has no de_AT catalogue and must land on "de",
    // while "it_IT" has no catalogue at all and must land on English.
    const TCase cases[] = {
        {nullptr, "de", "de", "Speichern"},
        {nullptr, "de_DE", "de", "Speichern"},
        {nullptr, "de_DE.UTF-8", "de", "Speichern"},
        {nullptr, "de_DE@euro", "de", "Speichern"},
        {nullptr, "de_AT.ISO-8859-1@euro", "de", "Speichern"},
        {nullptr, "fr_FR", "fr_FR", "Enregistrer (France)"},
        {nullptr, "fr_CA", "fr", "Enregistrer"},
        {nullptr, "es_ES", "es", "Guardar"},
        {nullptr, "C", "", "Save"},
        {nullptr, "POSIX", "", "Save"},
        {nullptr, "C.UTF-8", "", "Save"},
        {nullptr, "en", "", "Save"},
        {nullptr, "en_US", "", "Save"},
        {nullptr, "en_US.UTF-8", "", "Save"},
        {nullptr, "it", "", "Save"},
        {nullptr, "it_IT", "", "Save"},
        {nullptr, "../evil", "", "Save"},
        {nullptr, "", "", "Save"},
        {"de_DE.UTF-8", "", "de", "Speichern"},
        {"de_DE@euro", "", "de", "Speichern"},
        {"fr_FR.UTF-8", "", "fr_FR", "Enregistrer (France)"},
        {"C.UTF-8", "", "", "Save"},
        {"", "", "", "Save"},
        {"it_IT.UTF-8", "", "", "Save"},
        // An explicit code wins over LANG.
        {"fr_FR.UTF-8", "de", "de", "Speichern"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("LANG=") + (c.Lang ? c.Lang : "(unset)") + " code=" + c.Code);
        if (c.Lang) qputenv("LANG", c.Lang);
        else qunsetenv("LANG");
        // Starting each case from German proves that every case switches actively, including a
        // switch back to English.
        UseLanguage(QStringLiteral("de"));
        UseLanguage(QString::fromUtf8(c.Code));
        EXPECT_EQ(GetCurrentLanguage(), QString::fromUtf8(c.Language));
        EXPECT_EQ(_("Save"), QString::fromUtf8(c.Save));
    }
}

TEST_F(GettextTest, LocaleFolderDefaultsToTheExecutablesFolder)
{
    SetLocaleFolder(QString());
    // The plain concatenation means ExeFolder() is expected to end in a separator.
    EXPECT_EQ(LocaleFolder(), ExeFolder() + QStringLiteral("locale"));
    SetLocaleFolder(FDir.Path());
    EXPECT_EQ(LocaleFolder(), FDir.Path());
}

TEST_F(GettextTest, BuiltCatalogueTranslatesIntoGerman)
{
    // Depends on the build having placed a German catalogue that contains "Default Device" in the
    // executable's locale folder.
    SetLocaleFolder(QString());
    UseLanguage(QStringLiteral("de"));
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de"));
    EXPECT_EQ(_("Default Device"), QStringLiteral("Standardgerät"));
}

// A form with one control of every kind that carries texts.
struct TForm {
    // Declared first, so it exists before the member initializers below parent their controls to
    // it, and it deletes them when destroyed.
    QDialog Dialog;
    QLabel* Label = new QLabel(QStringLiteral("Name"), &Dialog);
    QPushButton* Button = new QPushButton(QStringLiteral("Save"), &Dialog);
    QCheckBox* Check = new QCheckBox(QStringLiteral("Options"), &Dialog);
    QGroupBox* Group = new QGroupBox(QStringLiteral("Playlists"), &Dialog);
    QRadioButton* Radio = new QRadioButton(QStringLiteral("Player"), Group);
    QComboBox* Combo = new QComboBox(Group);
    QComboBox* EditableCombo = new QComboBox(Group);
    QListWidget* List = new QListWidget(&Dialog);
    QTreeWidget* Tree = new QTreeWidget(&Dialog);
    QTreeWidgetItem* TreeNode = new QTreeWidgetItem(Tree, {QStringLiteral("Playlists"), QStringLiteral("Device")});
    QTreeWidgetItem* TreeChild = new QTreeWidgetItem(TreeNode, {QStringLiteral("Player"), QStringLiteral("Level")});
    QTableWidget* Table = new QTableWidget(1, 2, &Dialog);
    QTabWidget* Tabs = new QTabWidget(&Dialog);
    QLineEdit* Edit = new QLineEdit(QStringLiteral("Save"), &Dialog);
    QTextEdit* Memo = new QTextEdit(QStringLiteral("Cancel"), &Dialog);
    QSpinBox* Spin = new QSpinBox(&Dialog);

    TForm()
    {
        Dialog.setWindowTitle(QStringLiteral("Options"));
        Button->setToolTip(QStringLiteral("Saves the settings"));
        Combo->addItems({QStringLiteral("Device"), QStringLiteral("Level")});
        // Index 1 makes currentText "Level", which must follow its item's translation.
        Combo->setCurrentIndex(1);
        // The editable combo's items translate, but its edit text "Save" counts as typed content
        // and must stay English.
        EditableCombo->setEditable(true);
        EditableCombo->addItems({QStringLiteral("Save"), QStringLiteral("Cancel")});
        EditableCombo->setCurrentIndex(0);
        List->addItems({QStringLiteral("Cancel"), QStringLiteral("Unknown text")});
        // Item data must survive, so translation may change only the displayed text.
        List->item(0)->setData(Qt::UserRole, 42);
        Tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Device")});
        Table->setHorizontalHeaderLabels({QStringLiteral("Device"), QStringLiteral("Level")});
        Table->setVerticalHeaderLabels({QStringLiteral("Player")});
        // A cell is data, unlike the headers, and must not be translated.
        Table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Save")));
        // The pages have no parent, and addTab makes the tab widget their owner.
        Tabs->addTab(new QWidget, QStringLiteral("Playlists"));
        Tabs->addTab(new QWidget, QStringLiteral("Options"));
        Spin->setValue(5);
    }

    // Every translated text of the form, in a fixed order.
    QStringList Texts() const
    {
        // Element for element, this matches EnglishTexts and GermanTexts. Item 0 of the editable
        // combo is left out because ExpectContentsUntouched covers its edit text.
        return {Dialog.windowTitle(), Label->text(), Button->text(), Button->toolTip(), Check->text(),
                Group->title(), Radio->text(), Combo->itemText(0), Combo->itemText(1), Combo->currentText(),
                EditableCombo->itemText(1), List->item(0)->text(), List->item(1)->text(),
                Tree->headerItem()->text(0), Tree->headerItem()->text(1), TreeNode->text(0), TreeNode->text(1),
                TreeChild->text(0), TreeChild->text(1), Table->horizontalHeaderItem(0)->text(),
                Table->horizontalHeaderItem(1)->text(), Table->verticalHeaderItem(0)->text(), Tabs->tabText(0),
                Tabs->tabText(1)};
    }

    // What the operator typed or the program filled in as data.
    void ExpectContentsUntouched() const
    {
        EXPECT_EQ(EditableCombo->currentText(), QStringLiteral("Save"));
        EXPECT_EQ(Edit->text(), QStringLiteral("Save"));
        EXPECT_EQ(Memo->toPlainText(), QStringLiteral("Cancel"));
        EXPECT_EQ(Spin->value(), 5);
        EXPECT_EQ(Spin->text(), QStringLiteral("5"));
        EXPECT_EQ(Table->item(0, 0)->text(), QStringLiteral("Save"));
        EXPECT_EQ(List->item(0)->data(Qt::UserRole).toInt(), 42);
        EXPECT_EQ(Combo->currentIndex(), 1);
    }
};

// "Unknown text" has no entry, so it is the same in both lists.
const QStringList EnglishTexts = {
    "Options", "Name", "Save", "Saves the settings", "Options", "Playlists", "Player", "Device", "Level", "Level",
    "Cancel", "Cancel", "Unknown text", "Name", "Device", "Playlists", "Device", "Player", "Level", "Device",
    "Level", "Player", "Playlists", "Options"};
const QStringList GermanTexts = {
    "Optionen", "Name", "Speichern", "Speichert die Einstellungen", "Optionen", "Wiedergabelisten", "Spieler",
    "Gerät", "Pegel", "Pegel", "Abbrechen", "Abbrechen", "Unknown text", "Name", "Gerät", "Wiedergabelisten",
    "Gerät", "Spieler", "Pegel", "Gerät", "Pegel", "Spieler", "Wiedergabelisten", "Optionen"};

TEST_F(GettextTest, TranslateComponentSwitchesBetweenLanguages)
{
    ASSERT_NO_FATAL_FAILURE(CompileGerman());
    TForm form;
    // Counts change signals. Translation must fire none of them, which the final check requires to
    // stay 0.
    int handlerCalls = 0;
    const auto count = [&handlerCalls] { ++handlerCalls; };
    QObject::connect(form.Combo, &QComboBox::currentTextChanged, count);
    QObject::connect(form.EditableCombo, &QComboBox::editTextChanged, count);
    QObject::connect(form.List, &QListWidget::itemChanged, count);
    QObject::connect(form.Tree, &QTreeWidget::itemChanged, count);

    UseLanguage(QStringLiteral("de"));
    TranslateComponent(&form.Dialog);
    EXPECT_EQ(form.Texts(), GermanTexts);
    form.ExpectContentsUntouched();

    // Going back to English must restore every original, so originals are kept per control rather
    // than found by reverse lookup.
    UseLanguage(QStringLiteral("en"));
    TranslateComponent(&form.Dialog);
    EXPECT_EQ(form.Texts(), EnglishTexts);
    form.ExpectContentsUntouched();

    UseLanguage(QStringLiteral("de"));
    TranslateComponent(&form.Dialog);
    EXPECT_EQ(form.Texts(), GermanTexts);
    form.ExpectContentsUntouched();

    EXPECT_EQ(handlerCalls, 0);
}

TEST_F(GettextTest, TextSetByCodeAfterTranslationIsTheNewOriginal)
{
    ASSERT_NO_FATAL_FAILURE(CompileGerman());
    TForm form;
    UseLanguage(QStringLiteral("de"));
    TranslateComponent(&form.Dialog);

    // Texts set by code after a translation become the new originals. English leaves them as set,
    // and German then translates them, including the newly added third combo item.
    form.Label->setText(QStringLiteral("Cancel"));
    form.List->item(1)->setText(QStringLiteral("Save"));
    form.Tabs->setTabText(1, QStringLiteral("Player"));
    form.Combo->addItem(QStringLiteral("Options"));

    UseLanguage(QStringLiteral("en"));
    TranslateComponent(&form.Dialog);
    EXPECT_EQ(form.Label->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(form.List->item(1)->text(), QStringLiteral("Save"));
    EXPECT_EQ(form.Tabs->tabText(1), QStringLiteral("Player"));
    EXPECT_EQ(form.Combo->itemText(2), QStringLiteral("Options"));

    UseLanguage(QStringLiteral("de"));
    TranslateComponent(&form.Dialog);
    EXPECT_EQ(form.Label->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(form.List->item(1)->text(), QStringLiteral("Speichern"));
    EXPECT_EQ(form.Tabs->tabText(1), QStringLiteral("Spieler"));
    EXPECT_EQ(form.Combo->itemText(2), QStringLiteral("Optionen"));
    // A control the code never touched keeps its old original and still translates.
    EXPECT_EQ(form.Button->text(), QStringLiteral("Speichern"));
}

TEST_F(GettextTest, TranslateComponentTranslatesTheRootAlone)
{
    ASSERT_NO_FATAL_FAILURE(CompileGerman());
    UseLanguage(QStringLiteral("de"));
    // A parentless widget passed as the root is itself translated.
    QPushButton button(QStringLiteral("Cancel"));
    TranslateComponent(&button);
    EXPECT_EQ(button.text(), QStringLiteral("Abbrechen"));
    // A null root must be accepted without effect.
    TranslateComponent(nullptr);
}

} // namespace
