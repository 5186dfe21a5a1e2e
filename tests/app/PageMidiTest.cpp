/*
 * Tests the MIDI page of the configuration form against a fake driver that stands in for the
 * devices. The fixture registers an interface descriptor built on that driver before the form is
 * created, so the form opens every device the driver lists. Bytes sent through the driver on its
 * own thread reach the Status, Data1 and Data2 fields through the main thread's event loop. Tests
 * bind captures to actions, check how typed fields enable Add, and read bindings back from the
 * saved INI file. There each message is a two-digit device index followed by status and data bytes
 * in hex.
 */
#include "app/ConfigMain.h"

#include "input/AlsaMidiInterface.h"
#include "platform/ini/IniFile.h"
#include "support/ConfigFormFixture.h"
#include "support/FakeMidiDriver.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

class PageMidi : public TConfigFormFixture {
protected:
    // Driver is declared before Class, which takes it, so the driver is built first. FMidiClass
    // must be set before Create or CreateShown opens the devices. The default lists two devices so
    // that tests can tell device 0 from device 1.
    explicit PageMidi(std::vector<std::string> devices = {"Fake Keys", "Fake Faders"}) : Driver(std::move(devices))
    {
        FMidiClass = &Class;
    }

    QComboBox* Device() const { return Child<QComboBox>("cbMidiDevice"); }
    QLineEdit* Status() const { return Child<QLineEdit>("edMidiStatus"); }
    QLineEdit* Data1() const { return Child<QLineEdit>("edMidiData1"); }
    QLineEdit* Data2() const { return Child<QLineEdit>("edMidiData2"); }
    QComboBox* Modifier() const { return Child<QComboBox>("cbMidiData2Modifier"); }
    QComboBox* Action() const { return Child<QComboBox>("cbMidiAction"); }
    QPushButton* Add() const { return Child<QPushButton>("btnAddMidiEvent"); }
    QPushButton* Remove() const { return Child<QPushButton>("btnDeleteMidiEvent"); }
    QTreeWidget* Events() const { return Child<QTreeWidget>("lvMidiEvents"); }

    // The three capture fields, in the order Status, Data1, Data2. Deliver compares this list to
    // notice that a capture has arrived.
    QStringList Fields() const { return {Status()->text(), Data1()->text(), Data2()->text()}; }

    QStringList Captions() const
    {
        QStringList captions;
        for (int i = 0; i < Events()->topLevelItemCount(); ++i) captions << Events()->topLevelItem(i)->text(0);
        return captions;
    }

    // As the operator picks an item: the boxes react to the choice only.
    static void Choose(QComboBox* box, int index)
    {
        box->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, the signal for an operator's pick, so it
        // is emitted by hand.
        emit box->activated(index);
    }

    // Hands bytes from a device to the driver's thread and runs the main
    // thread's messages until the capture has reached the fields (bounded).
    void Deliver(int device, const TBytes& bytes)
    {
        const QStringList before = Fields();
        Driver.Send(device, bytes);
        // WaitUntilDelivered covers only the driver's thread; the form still has to process the
        // posted messages on the main thread.
        Driver.WaitUntilDelivered();
        // Waits up to 10 seconds for any field to change. A capture equal to what the fields
        // already show leaves them unchanged, so the wait then runs to the deadline. The final
        // processEvents lets slots queued after the first change run too.
        const QDeadlineTimer deadline(10000);
        while (Fields() == before && !deadline.hasExpired()) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void Capture(int device, const TBytes& bytes, int action = 0)
    {
        Deliver(device, bytes);
        // Add stays disabled until an action is chosen (see the NoAction case), so each capture is
        // followed by a pick.
        Choose(Action(), action);
    }

    void SelectRow(int row)
    {
        // Clears first so that only this row is selected and the page shows that row.
        Events()->clearSelection();
        Events()->topLevelItem(row)->setSelected(true);
    }

    void Save()
    {
        QTest::mouseClick(Child<QPushButton>("btnSave"), Qt::LeftButton);
        // Any dialog call fails the save, not only an error; the errors are printed to explain the
        // failure.
        ASSERT_TRUE(FDialogs.Calls.empty()) << FDialogs.Errors().join(u'\n').toStdString();
    }

    QString Saved(const char* key) const
    {
        return TIniFile(IniPath()).ReadString(QStringLiteral("MIDI"), QLatin1String(key), QStringLiteral("<none>"));
    }

    // A field holding invalid text is drawn in red; this reads that mark.
    static bool Marked(const QLineEdit* field) { return field->palette().color(QPalette::Text) == QColor(Qt::red); }

    TFakeMidiDriver Driver;
    TAlsaMidiInterfaceDescriptor Class{Driver};
};

// Modifier is the index picked in the modifier box. Caption is the saved message for a capture of
// 90 3C 64 from device 1 with that modifier.
struct TModifierCase {
    const char* Name;
    int Modifier;
    const char* Caption;
};

void PrintTo(const TModifierCase& c, std::ostream* out)
{
    *out << c.Name;
}

class PageMidiCode : public PageMidi, public ::testing::WithParamInterface<TModifierCase> {};

TEST_P(PageMidiCode, CaptureOfTheSecondDeviceGivesTheCodeOfItsModifier)
{
    CreateShown();
    ASSERT_EQ(Device()->count(), 2);
    EXPECT_EQ(Device()->currentIndex(), 0);
    EXPECT_EQ(Modifier()->currentText(), "=");
    EXPECT_FALSE(Add()->isEnabled());
    EXPECT_FALSE(Remove()->isEnabled());

    // A note message from device 1 bound to action index 4. The device box follows the device that
    // sent it.
    Capture(1, {0x90, 0x3C, 0x64}, 4);
    EXPECT_EQ(Device()->currentIndex(), 1);
    EXPECT_EQ(Fields(), (QStringList{"90", "3C", "64"}));
    ASSERT_TRUE(Add()->isEnabled());
    Choose(Modifier(), GetParam().Modifier);
    QTest::mouseClick(Add(), Qt::LeftButton);

    ASSERT_EQ(Captions(), QStringList{GetParam().Caption});
    EXPECT_EQ(Events()->topLevelItem(0)->text(1), Action()->itemText(4));
    // The capture stays for the next binding.
    EXPECT_EQ(Fields(), (QStringList{"90", "3C", "64"}));

    // Selecting the row shows the message without its modifier bits.
    Choose(Modifier(), 0);
    // A fresh capture from device 0, with another action and modifier 0. Selecting the row must
    // bring back the row's own device, bytes, modifier and action over it.
    Capture(0, {0xB0, 0x07, 0x10}, 0);
    SelectRow(0);
    EXPECT_EQ(Device()->currentIndex(), 1);
    EXPECT_EQ(Fields(), (QStringList{"90", "3C", "64"}));
    EXPECT_EQ(Modifier()->currentIndex(), GetParam().Modifier);
    EXPECT_EQ(Action()->currentIndex(), 4);
    EXPECT_TRUE(Remove()->isEnabled());

    Save();
    EXPECT_EQ(Saved("Enabled"), "on");
    EXPECT_EQ(Saved("Message0"), GetParam().Caption);
    EXPECT_EQ(Saved("Action0"), Action()->itemText(4));
}

// The modifier sits in the high bit of a data byte. "Above" sets it on Data2 (0x64 | 0x80 = E4),
// "Below" sets it on Data1 (0x3C | 0x80 = BC), and "Equal" sets neither. The leading 01 is the
// device index.
const TModifierCase ModifierCases[] = {
    {"Equal", 0, "01903C64"},
    {"Above", 1, "01903CE4"},
    {"Below", 2, "0190BC64"},
};

INSTANTIATE_TEST_SUITE_P(, PageMidiCode, ::testing::ValuesIn(ModifierCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The text typed into each field, whether an action is picked first, whether Add should end up
// enabled, and the object names of the fields expected in red.
struct TValidationCase {
    const char* Name;
    const char* Status;
    const char* Data1;
    const char* Data2;
    bool ActionChosen;
    bool AddEnabled;
    std::vector<const char*> MarkedFields;
};

void PrintTo(const TValidationCase& c, std::ostream* out)
{
    *out << c.Name;
}

class PageMidiValidation : public PageMidi, public ::testing::WithParamInterface<TValidationCase> {};

TEST_P(PageMidiValidation, AddFollowsTheFieldsAsTheyAreTyped)
{
    CreateShown();
    const TValidationCase& c = GetParam();
    if (c.ActionChosen) Choose(Action(), 0);
    // Each field is cleared and then typed key by key, so the page reacts to editing as it would
    // for an operator.
    for (auto [field, text] : {std::pair{Status(), c.Status}, {Data1(), c.Data1}, {Data2(), c.Data2}}) {
        field->clear();
        QTest::keyClicks(field, QLatin1String(text));
    }

    EXPECT_EQ(Add()->isEnabled(), c.AddEnabled);
    for (QLineEdit* field : {Status(), Data1(), Data2()}) {
        const bool expected = std::find(c.MarkedFields.begin(), c.MarkedFields.end(), field->objectName().toStdString())
                           != c.MarkedFields.end();
        EXPECT_EQ(Marked(field), expected) << field->objectName().toStdString();
    }
    EXPECT_TRUE(FDialogs.Calls.empty()) << FDialogs.Errors().join(u'\n').toStdString();
}

// Fields are read as hex in either case, with leading zeros allowed. Status may reach FF and each
// data byte 7F. Out-of-range values, stray characters, a blank or a "$" prefix mark the field red.
// An empty field disables Add without the mark. Valid fields with no action also leave Add off.
const TValidationCase ValidationCases[] = {
    {"Complete", "90", "3C", "64", true, true, {}},
    {"Highest", "FF", "7F", "7F", true, true, {}},
    {"LowerCase", "ff", "3c", "0", true, true, {}},
    {"LeadingZeros", "0090", "003C", "0064", true, true, {}},
    {"Data2Of80", "90", "3C", "80", true, false, {"edMidiData2"}},
    {"Data1Of80", "90", "80", "64", true, false, {"edMidiData1"}},
    {"StatusOf100", "100", "3C", "64", true, false, {"edMidiStatus"}},
    {"HighestBitReadsNegative", "FFFFFFFF", "3C", "64", true, false, {"edMidiStatus"}},
    {"TooManyDigits", "123456789", "3C", "64", true, false, {"edMidiStatus"}},
    {"EmptyStatus", "", "3C", "64", true, false, {}},
    {"EmptyData2", "90", "3C", "", true, false, {}},
    {"NoAction", "90", "3C", "64", false, false, {}},
    {"StrayLetter", "90", "3G", "64", true, false, {"edMidiData1"}},
    {"Blank", "90", "3C", " ", true, false, {"edMidiData2"}},
    {"Prefixed", "$90", "3C", "64", true, false, {"edMidiStatus"}},
};

INSTANTIATE_TEST_SUITE_P(, PageMidiValidation, ::testing::ValuesIn(ValidationCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PageMidi, LastOfTheWaitingMessagesFillsTheFields)
{
    CreateShown();
    // Three messages arrive in one delivery; only the last, B2 07 7F, is left in the fields.
    Deliver(0, {0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00, 0xB2, 0x07, 0x7F});
    EXPECT_EQ(Fields(), (QStringList{"B2", "07", "7F"}));
}

TEST_F(PageMidi, CaptureReplacesBadTextInEveryField)
{
    CreateShown();
    Choose(Action(), 0);
    QTest::keyClicks(Status(), QStringLiteral("9"));
    QTest::keyClicks(Data1(), QStringLiteral("3G"));
    // Data1 is marked before the capture arrives, and the capture must clear the mark as well as
    // the text.
    ASSERT_TRUE(Marked(Data1()));

    Deliver(1, {0x91, 0x40, 0x01});
    EXPECT_EQ(Fields(), (QStringList{"91", "40", "01"}));
    EXPECT_FALSE(Marked(Data1()));
    EXPECT_TRUE(Add()->isEnabled());
    EXPECT_TRUE(FDialogs.Calls.empty());
}

TEST_F(PageMidi, CapturesArriveWhicheverPageIsShown)
{
    CreateShown();
    ASSERT_EQ(ShownPage(), "TabSheet1");
    // A two-byte message sent while the first page is shown; the missing Data2 is shown as 00.
    Deliver(1, {0xC0, 0x05});
    EXPECT_EQ(Fields(), (QStringList{"C0", "05", "00"}));
    EXPECT_EQ(Device()->currentIndex(), 1);
}

TEST_F(PageMidi, RowsStayInCaptionOrderAndReachTheFile)
{
    WriteIni("[General]\r\nLocale=en\r\n[MIDI]\r\nEnabled=on\r\nMessage0=0090aa01\r\nAction0=LOADED\r\n");
    CreateShown();
    ASSERT_EQ(Captions(), QStringList{"0090aa01"});

    Capture(0, {0xB0, 0x07, 0x10});
    QTest::mouseClick(Add(), Qt::LeftButton);
    QTest::mouseClick(Add(), Qt::LeftButton);  // the same event twice gives two rows
    Capture(0, {0x90, 0x10, 0x20}, 1);
    QTest::mouseClick(Add(), Qt::LeftButton);
    // Rows are ordered by caption text: "00901020" comes before "0090aa01" because '1' sorts below
    // 'a'. The file's lower-case caption is kept as written, and the duplicate gives a second row.
    EXPECT_EQ(Captions(), (QStringList{"00901020", "0090aa01", "00B00710", "00B00710"}));

    Save();
    const QString first = Action()->itemText(0);
    const QString second = Action()->itemText(1);
    const char* keys[] = {"Message0", "Action0", "Message1", "Action1", "Message2", "Action2", "Message3", "Action3"};
    // Message n and Action n follow the row order, numbered from 0. The row loaded from the file
    // keeps its action text from the file.
    const QStringList expected{"00901020", second, "0090aa01", "LOADED", "00B00710", first, "00B00710", first};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Saved(keys[i]), expected[i]) << keys[i];
    EXPECT_EQ(Saved("Message4"), "<none>");
}

TEST_F(PageMidi, RemoveDeletesEverySelectedRow)
{
    WriteIni("[General]\r\nLocale=en\r\n[MIDI]\r\nEnabled=on\r\nMessage0=00900001\r\nAction0=A\r\n"
             "Message1=00900002\r\nAction1=B\r\nMessage2=00900003\r\nAction2=C\r\n");
    CreateShown();
    Events()->topLevelItem(0)->setSelected(true);
    Events()->topLevelItem(2)->setSelected(true);
    ASSERT_TRUE(Remove()->isEnabled());
    QTest::mouseClick(Remove(), Qt::LeftButton);
    EXPECT_EQ(Captions(), QStringList{"00900002"});
    // With no row left selected, Remove turns off again.
    EXPECT_FALSE(Remove()->isEnabled());

    Save();
    // The remaining row is renumbered to 0 on save, so Message1 is absent.
    EXPECT_EQ(Saved("Message0"), "00900002");
    EXPECT_EQ(Saved("Message1"), "<none>");
}

TEST_F(PageMidi, RowOfAnUnknownDeviceAndActionShowsNeither)
{
    // Device index 05 is past the two devices and the action text is not in the list, so neither
    // box shows an item. The bytes still fill the fields, and with no action Add stays off.
    WriteIni("[General]\r\nLocale=en\r\n[MIDI]\r\nEnabled=on\r\nMessage0=05903C64\r\nAction0=NO SUCH ACTION\r\n");
    CreateShown();
    Choose(Action(), 0);
    SelectRow(0);
    EXPECT_EQ(Device()->currentIndex(), -1);
    EXPECT_EQ(Action()->currentIndex(), -1);
    EXPECT_EQ(Fields(), (QStringList{"90", "3C", "64"}));
    EXPECT_FALSE(Add()->isEnabled());
}

class PageMidiFailingDevice : public PageMidi {
protected:
    // The second of three devices fails to open.
    PageMidiFailingDevice() : PageMidi({"Keys", "Busy", "Faders"}) { Driver.FailOpen(1, "Device is busy"); }
};

TEST_F(PageMidiFailingDevice, KeepsItsPlaceAndIsReportedOnce)
{
    CreateShown();
    EXPECT_EQ(FDialogs.Errors(), QStringList{"Device is busy"});
    ASSERT_EQ(Device()->count(), 3);
    EXPECT_EQ(Device()->itemText(1), "Busy");
    // Only the two devices that opened hold a connection, yet the failed one keeps index 1, so the
    // third device's messages still carry index 02.
    EXPECT_EQ(Driver.OpenConnections(), 2);

    Capture(2, {0x90, 0x3C, 0x64});
    EXPECT_EQ(Device()->currentIndex(), 2);
    QTest::mouseClick(Add(), Qt::LeftButton);
    EXPECT_EQ(Captions(), QStringList{"02903C64"});
}

TEST_F(PageMidi, ClosingNamesEachDeviceInTurn)
{
    CreateShown();
    auto* status = Child<QLabel>("lblStatus");
    QStringList shown;
    for (auto* input : FForm->findChildren<TAbstractMidiInterface*>())
        QObject::connect(input, &QObject::destroyed, [&] { shown << status->text(); });
    ASSERT_EQ(Driver.OpenConnections(), 2);

    QTest::mouseClick(Child<QPushButton>("btnCancel"), Qt::LeftButton);
    EXPECT_EQ(shown, (QStringList{"Closing MIDI devices ... Fake Keys", "Closing MIDI devices ... Fake Faders"}));
    // Cancel closes every device in list order and releases all connections.
    EXPECT_EQ(Driver.OpenConnections(), 0);
}

class PageMidiWithoutDevices : public PageMidi {
protected:
    PageMidiWithoutDevices() : PageMidi({}) {}
};

TEST_F(PageMidiWithoutDevices, EverythingIsDisabledAndTheRowsAreKept)
{
    WriteIni("[General]\r\nLocale=en\r\n[MIDI]\r\nEnabled=on\r\nMessage0=01903c64\r\nAction0=PFL PLAY\r\n");
    CreateShown();
    // With no devices, the device box holds only this text.
    EXPECT_EQ(Device()->currentText(), "No MIDI interfaces found.");
    for (const char* name : {"cbMidiDevice", "lvMidiEvents", "edMidiStatus", "edMidiData1", "edMidiData2",
                             "cbMidiData2Modifier", "cbMidiAction", "btnAddMidiEvent", "btnDeleteMidiEvent"})
        EXPECT_FALSE(Child<QWidget>(name)->isEnabled()) << name;
    EXPECT_EQ(Captions(), QStringList{"01903c64"});

    // Showing the MIDI page again must not re-enable Add.
    Click(Node({"Configuration", "Faderstart", "MIDI"}));
    EXPECT_FALSE(Add()->isEnabled());

    Save();
    // Enabled is saved off because there is no device, while the rows loaded from the file are
    // written back unchanged.
    EXPECT_EQ(Saved("Enabled"), "off");
    EXPECT_EQ(Saved("Message0"), "01903c64");
    EXPECT_EQ(Saved("Action0"), "PFL PLAY");
    EXPECT_EQ(Saved("Message1"), "<none>");
}

TEST_F(PageMidiWithoutDevices, NoDevicesTextIsTranslated)
{
    // A German catalogue is compiled for the test and chosen through Locale before Create.
    CompileCatalogue("de", "msgid \"No MIDI interfaces found.\"\nmsgstr \"Keine MIDI-Schnittstellen gefunden.\"\n");
    WriteIni("[General]\r\nLocale=de\r\n");
    Create();
    EXPECT_EQ(Device()->currentText(), "Keine MIDI-Schnittstellen gefunden.");
}

} // namespace
