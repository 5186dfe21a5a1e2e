/*
 * Tests the device selection dialog against fake audio interfaces registered for each test. It
 * drives the dialog through its named child widgets, key events and button clicks, and checks
 * three things: what it shows, what OK writes back into the TOutputDevice, and which message or
 * error boxes reach the fake dialogs. SetDevice loads a stored device into the controls. OK writes
 * it back only when a device is selected and the sample rate passes its checks. Parameterized
 * suites cover many stored devices, and the layout under two languages and two fonts.
 */
#include "audio/SelectDevice.h"

#include "platform/i18n/Gettext.h"
#include "platform/widgets/RadioGroup.h"
#include "support/FakeAudioInterface.h"
#include "support/FakeDialogs.h"
#include "support/LayoutChecks.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Channel names of the BASS fake. A device with n channels offers the first n of them, so Default
// Device with 3 channels shows default, 1/2 (front) and 3/4 (rear).
const QStringList BassChannels = {"default", "1/2 (front)", "3/4 (rear)", "5/6 (sub, center)", "7/8", "9/10"};

// An interface whose last device fails with an error of a library's own
// kind rather than the system's.
class TVanishingInterface : public TFakeAudioInterface {
public:
    using TFakeAudioInterface::TFakeAudioInterface;
    int GetChannelCount(int device) const override
    {
        // For OTHER the last device is Gone card, index 3. The failure test expects this
        // exception's text, card vanished, to appear as an error box while the dialog stays open.
        if (device == GetDeviceCount() - 1) throw std::out_of_range("card vanished");
        // Every other device, including Busy card with its count of -1, goes to the fake
        // unchanged.
        return TFakeAudioInterface::GetChannelCount(device);
    }
};

// Four interfaces: two share the name "TWIN", so the search by name has a
// last match to find; OTHER has a busy card and one that vanishes.
class SelectDeviceTest : public ::testing::Test {
protected:
    // Arguments are the interface name, the driver text, the devices with their channel counts,
    // the default device index and the channel names. Index 1 makes Default Device the one picked
    // when BASS is chosen.
    const TFakeAudioInterface Bass{"BASS", "BASS.DLL",
                                   {{"Dummy (no sound output)", 1}, {"Default Device", 3}, {"USB Audio", 5}, {"Surround", 6}},
                                   1, BassChannels};
    // Default index 0 picks Other silent. Busy card and Gone card are the two devices whose
    // channel query fails.
    const TVanishingInterface Other{"OTHER", "Other driver",
                                    {{"Other silent", 1}, {"Other card", 2}, {"Busy card", -1}, {"Gone card", 1}},
                                    0, {"mono", "stereo"}};
    const TFakeAudioInterface TwinA{"TWIN", "Twin first", {{"First only", 1}}, 0, {"single"}};
    // Shares the name TWIN with TwinA, so a stored TWIN device must resolve to this fourth driver,
    // the last match.
    const TFakeAudioInterface TwinB{"TWIN", "Twin second", {{"Second 0", 1}, {"Second 1", 2}}, 1, {"a", "b"}};
    // The registration order is the order of the driver buttons. Members are destroyed in reverse
    // order, so this scope ends before the interfaces it points to.
    TAudioRegistryScope Registry{{&Bass, &Other, &TwinA, &TwinB}};

    // Records every message and error box instead of showing it. The records accumulate across
    // forms opened in one test until Calls is cleared.
    TFakeDialogs Dialogs;
    std::unique_ptr<TSelectDeviceForm> Form;

    // Each test starts with one visible form. A test that needs a fresh one calls Open again.
    void SetUp() override { Open(); }
    void TearDown() override
    {
        // The form goes before the language is reset to C. Some tests switch to de, and the next
        // test must start in English.
        Form.reset();
        UseLanguage("C");
    }

    void Open()
    {
        // Assigning to the unique_ptr deletes any previous form. Showing it is needed for the
        // isVisible checks and for keyboard handling.
        Form = std::make_unique<TSelectDeviceForm>(Dialogs);
        Form->show();
    }

    // The texts of the message and error boxes shown, in order.
    QStringList Messages() const
    {
        QStringList texts;
        for (const TFakeDialogs::TCall& call : Dialogs.Calls) texts << call.Text;
        return texts;
    }

    // These lookups go by object name and dereference the result, so they rely on the names that
    // EveryControlCarriesItsName checks.
    TRadioGroup* Drivers() const { return Form->findChild<TRadioGroup*>("rgDriver"); }
    QComboBox* Devices() const { return Form->findChild<QComboBox*>("cbDevice"); }
    TRadioGroup* Speakers() const { return Form->findChild<TRadioGroup*>("rgSpeakers"); }
    QLineEdit* SampleRate() const { return Form->findChild<QLineEdit*>("edSampleRate"); }
    void ClickOk() const { Form->findChild<QPushButton*>("btnOk")->click(); }
    void ClickCancel() const { Form->findChild<QPushButton*>("btnCancel")->click(); }
    void ClickDriver(int index) const { Drivers()->Button(index)->click(); }
    // The events go straight to the widget whatever holds focus. Key_Down on a combo then moves
    // its index by one, from -1 to 0 when nothing was selected.
    void PressKey(QWidget* widget, int key) const
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }

    static QStringList Items(const QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        return items;
    }
    static QStringList Items(const TRadioGroup* group)
    {
        QStringList items;
        for (int i = 0; i < group->Count(); ++i) items << group->Button(i)->text();
        return items;
    }
    // The index the group reports must be the button the operator sees.
    static int Checked(const TRadioGroup* group)
    {
        // An index of -1 means every button must be unchecked.
        const int index = group->ItemIndex();
        for (int i = 0; i < group->Count(); ++i) EXPECT_EQ(group->Button(i)->isChecked(), i == index) << i;
        return index;
    }

    // Builds a device from its text form, INTERFACE::"id"::"name"::channel::rate, as used
    // throughout these tests.
    static TOutputDevice Device(const QString& text)
    {
        TOutputDevice device;
        device.SetText(text);
        return device;
    }
};

TEST_F(SelectDeviceTest, EveryControlCarriesItsName)
{
    for (const char* name : {"rgDriver", "gbDevice", "cbDevice", "rgSpeakers", "Label1", "edSampleRate", "btnOk", "btnCancel"})
        EXPECT_NE(Form->findChild<QWidget*>(name), nullptr) << name;
    // Each radio group also owns a QButtonGroup that carries the same object name.
    EXPECT_NE(Form->findChild<QButtonGroup*>("rgDriver"), nullptr);
    EXPECT_NE(Form->findChild<QButtonGroup*>("rgSpeakers"), nullptr);
    // Drawn at 365 x 249; four drivers need more height.
    EXPECT_EQ(Form->width(), 365);
    EXPECT_GE(Form->height(), 249);
    // Equal minimum and maximum size means the operator cannot resize the dialog.
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
    EXPECT_EQ(Form->windowTitle(), "Select device");
}

TEST_F(SelectDeviceTest, OpensOnTheFirstDriverAndItsDefaultDevice)
{
    EXPECT_EQ(Items(Drivers()), QStringList({"BASS.DLL", "Other driver", "Twin first", "Twin second"}));
    EXPECT_EQ(Checked(Drivers()), 0);
    EXPECT_EQ(Items(Devices()), QStringList({"Dummy (no sound output)", "Default Device", "USB Audio", "Surround"}));
    EXPECT_EQ(Devices()->currentIndex(), 1);
    EXPECT_EQ(Items(Speakers()), BassChannels.mid(0, 3));
    EXPECT_EQ(Checked(Speakers()), 0);

    // No SetDevice was called, so the form has no device to write into. OK reports that through
    // the dialogs and leaves the form open.
    ClickOk();
    EXPECT_EQ(Messages(), QStringList{"fatal: Device not set"});
    EXPECT_NE(Form->result(), QDialog::Accepted);
    EXPECT_TRUE(Form->isVisible());
}

// Driver, DeviceNumber and Channel are the indexes expected to be checked after SetDevice, with -1
// for none. ChannelCount is the expected number of speaker buttons.
struct TShowCase {
    const char* Name;
    TOutputDevice Device;
    int Driver;
    int DeviceNumber;
    int Channel;
    int ChannelCount;
    const char* Rate;
    const char* Stored;  // the device's text after OK, or nullptr
    const char* Message; // what OK shows instead, or nullptr
};

// Sets the fields one by one, without parsing text, so IDs that are not plain numbers such as USB,
// $2 or an empty one can be given.
TOutputDevice Fields(const char* interfaceName, const char* id, const char* name, int channel, int rate)
{
    TOutputDevice device;
    device.InterfaceName = interfaceName;
    device.DeviceID = id;
    device.DeviceName = name;
    device.Channel = channel;
    device.SampleRate = rate;
    return device;
}

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const TShowCase& c, std::ostream* out)
{
    *out << c.Name;
}

class SelectDeviceShows : public SelectDeviceTest, public ::testing::WithParamInterface<TShowCase> {};

TEST_P(SelectDeviceShows, TheDeviceAndAcceptsWhatItShows)
{
    const TShowCase& c = GetParam();
    // A copy, so that c.Device still holds the stored text to compare with when OK is refused.
    TOutputDevice device = c.Device;
    Form->SetDevice(device);

    EXPECT_EQ(Checked(Drivers()), c.Driver);
    EXPECT_EQ(Devices()->currentIndex(), c.DeviceNumber);
    EXPECT_EQ(Speakers()->Count(), c.ChannelCount);
    EXPECT_EQ(Checked(Speakers()), c.Channel);
    EXPECT_EQ(SampleRate()->text(), c.Rate);

    ClickOk();
    if (c.Stored) {
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join('|').toStdString();
        EXPECT_EQ(Form->result(), QDialog::Accepted);
        EXPECT_EQ(device.GetText(), c.Stored);
    } else {
        EXPECT_EQ(Messages(), QStringList{c.Message});
        EXPECT_NE(Form->result(), QDialog::Accepted);
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(device.GetText(), c.Device.GetText());
    }
}

// An interface name that does not match exactly falls back to the first driver but keeps the
// stored ID and channel. A channel beyond the device takes its last channel, for example 9 on USB
// Audio with 5 channels gives index 4. A negative channel checks nothing and stores 0. A device ID
// past the end, negative, not a number or empty selects nothing, and OK then asks for a device and
// writes nothing.
const TShowCase ShowCases[] = {
    {"DefaultOfBass", Fields("BASS", "1", "Default Device", 0, 44100), 0, 1, 0, 3, "44100",
     R"(BASS::"1"::"Default Device"::0::44100)", nullptr},
    // The name comes from the list, whatever language stored it.
    {"NameTakenFromTheList", Fields("BASS", "2", "USB-Audio (alt)", 1, 48000), 0, 2, 1, 5, "48000",
     R"(BASS::"2"::"USB Audio"::1::48000)", nullptr},
    {"UnknownInterfaceShowsTheFirst", Fields("NOSUCH", "3", "X", 2, 44100), 0, 3, 2, 6, "44100",
     R"(BASS::"3"::"Surround"::2::44100)", nullptr},
    {"NamesMatchCaseSensitively", Fields("other", "1", "Other card", 1, 44100), 0, 1, 1, 3, "44100",
     R"(BASS::"1"::"Default Device"::1::44100)", nullptr},
    {"SecondInterface", Fields("OTHER", "1", "Other card", 1, 22050), 1, 1, 1, 2, "22050",
     R"(OTHER::"1"::"Other card"::1::22050)", nullptr},
    {"LastInterfaceOfTheNameWins", Fields("TWIN", "1", "Second 1", 1, 44100), 3, 1, 1, 2, "44100",
     R"(TWIN::"1"::"Second 1"::1::44100)", nullptr},
    {"ChannelBeyondTheDeviceTakesTheLast", Fields("BASS", "2", "USB Audio", 9, 44100), 0, 2, 4, 5, "44100",
     R"(BASS::"2"::"USB Audio"::4::44100)", nullptr},
    {"SilentDeviceOffersOnlyDefault", Fields("BASS", "0", "Dummy (no sound output)", 1, 44100), 0, 0, 0, 1, "44100",
     R"x(BASS::"0"::"Dummy (no sound output)"::0::44100)x", nullptr},
    {"NegativeChannelSelectsNoneAndStoresDefault", Fields("BASS", "2", "USB Audio", -1, 44100), 0, 2, -1, 5, "44100",
     R"(BASS::"2"::"USB Audio"::0::44100)", nullptr},
    {"ZeroRateIsKept", Fields("BASS", "1", "Default Device", 0, 0), 0, 1, 0, 3, "0",
     R"(BASS::"1"::"Default Device"::0::0)", nullptr},
    {"HexadecimalNumberIsANumber", Fields("BASS", "$2", "USB Audio", 0, 44100), 0, 2, 0, 5, "44100",
     R"(BASS::"2"::"USB Audio"::0::44100)", nullptr},
    {"DevicePastTheEndSelectsNone", Fields("BASS", "4", "Gone", 0, 44100), 0, -1, -1, 0, "44100", nullptr,
     "Please select a device!"},
    {"NegativeDeviceSelectsNone", Fields("BASS", "-1", "Gone", 0, 44100), 0, -1, -1, 0, "44100", nullptr,
     "Please select a device!"},
    {"DeviceIdThatIsNoNumberSelectsNone", Fields("BASS", "USB", "USB Audio", 1, 32000), 0, -1, -1, 0, "32000", nullptr,
     "Please select a device!"},
    {"EmptyDeviceIdSelectsNone", Fields("OTHER", "", "", 0, 44100), 1, -1, -1, 0, "44100", nullptr,
     "Please select a device!"},
};

// Test instances are named after each case's Name.
INSTANTIATE_TEST_SUITE_P(SelectDevice, SelectDeviceShows, ::testing::ValuesIn(ShowCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SelectDeviceTest, NoNumberDeviceCanBeRepairedByPickingOne)
{
    TOutputDevice device = Fields("BASS", "USB", "USB Audio", 0, 44100);
    Form->SetDevice(device);
    ASSERT_EQ(Devices()->currentIndex(), -1);

    // From no selection, one step down selects Dummy (no sound output). Its single channel leaves
    // only default, and OK then stores device 0 and channel 0.
    PressKey(Devices(), Qt::Key_Down);
    EXPECT_EQ(Devices()->currentIndex(), 0);
    EXPECT_EQ(Items(Speakers()), QStringList{"default"});
    ClickOk();
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(device.GetText(), R"x(BASS::"0"::"Dummy (no sound output)"::0::44100)x");
}

TEST_F(SelectDeviceTest, BadSampleRateWritesNothing)
{
    const QString original = R"(BASS::"1"::"Default Device"::2::44100)";
    // Each text fails the integer check, not the negative-rate check. The empty text fails too.
    for (const QString text : {"", "abc", "44.1", "4294967296", "44100 Hz"}) {
        SCOPED_TRACE(text.toStdString());
        // Dialogs outlive the forms, so the previous round's messages are dropped here.
        Dialogs.Calls.clear();
        TOutputDevice device = Device(original);
        // A fresh form each round, because the previous round ended with Cancel.
        Open();
        Form->SetDevice(device);
        ClickDriver(1);  // the other fields differ from the stored ones now
        SampleRate()->setText(text);

        ClickOk();
        // The message quotes the refused text, including the empty one as ''.
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("'%1' is not a valid integer value").arg(text)});
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(device.GetText(), original);

        // Cancel after a refused OK still leaves the stored text untouched and hides the form.
        ClickCancel();
        EXPECT_EQ(Form->result(), QDialog::Rejected);
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(device.GetText(), original);
    }
}

TEST_F(SelectDeviceTest, NegativeSampleRateIsRefused)
{
    const QString original = R"(BASS::"2"::"USB Audio"::1::48000)";
    TOutputDevice device = Device(original);
    Form->SetDevice(device);
    SampleRate()->setText("-44100");

    ClickOk();
    // Negative rates get their own message, separate from the integer check.
    EXPECT_EQ(Messages(), QStringList{"The sample rate must not be negative."});
    EXPECT_TRUE(Form->isVisible());
    EXPECT_NE(Form->result(), QDialog::Accepted);
    EXPECT_EQ(device.GetText(), original);

    // Zero is the boundary that passes, and it is stored as 0.
    SampleRate()->setText("0");
    ClickOk();
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(device.GetText(), R"(BASS::"2"::"USB Audio"::1::0)");
}

TEST_F(SelectDeviceTest, CancelWritesNothing)
{
    // The interface NOSUCH is not registered, yet Cancel must return the text exactly as it was.
    const QString original = R"(NOSUCH::"7"::"Elsewhere"::3::96000)";
    TOutputDevice device = Device(original);
    Form->SetDevice(device);
    ClickDriver(1);
    SampleRate()->setText("48000");
    ClickCancel();
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_EQ(device.GetText(), original);
}

TEST_F(SelectDeviceTest, SwitchingTheDriverRefillsDevicesAndChannels)
{
    TOutputDevice device = Device(R"(BASS::"2"::"USB Audio"::3::44100)");
    Form->SetDevice(device);

    // OTHER's default device is index 0, Other silent, with one channel, so only mono is offered.
    ClickDriver(1);
    EXPECT_EQ(Items(Devices()), QStringList({"Other silent", "Other card", "Busy card", "Gone card"}));
    EXPECT_EQ(Devices()->currentIndex(), 0);
    EXPECT_EQ(Items(Speakers()), QStringList{"mono"});
    EXPECT_EQ(Checked(Speakers()), 0);

    PressKey(Devices(), Qt::Key_Down);
    EXPECT_EQ(Devices()->currentIndex(), 1);
    // Other card has 2 channels. Channel 0 stays checked when the list is refilled.
    EXPECT_EQ(Items(Speakers()), QStringList({"mono", "stereo"}));
    EXPECT_EQ(Checked(Speakers()), 0);

    // Returning to BASS selects its default device 1, not the stored USB Audio. OK then writes
    // Default Device with channel 0 and the unchanged rate.
    ClickDriver(0);
    EXPECT_EQ(Items(Devices()), QStringList({"Dummy (no sound output)", "Default Device", "USB Audio", "Surround"}));
    EXPECT_EQ(Devices()->currentIndex(), 1);
    EXPECT_EQ(Items(Speakers()), BassChannels.mid(0, 3));

    ClickOk();
    EXPECT_EQ(device.GetText(), R"(BASS::"1"::"Default Device"::0::44100)");
}

TEST_F(SelectDeviceTest, PickingWhatIsShownAgainKeepsTheChoices)
{
    TOutputDevice device = Device(R"(BASS::"2"::"USB Audio"::3::44100)");
    Form->SetDevice(device);

    // Clicking the driver already shown keeps the stored device 2 and channel 3 instead of falling
    // back to the defaults.
    ClickDriver(0);
    EXPECT_EQ(Devices()->currentIndex(), 2);
    EXPECT_EQ(Checked(Speakers()), 3);

    // Stands for the operator choosing the item already shown. The channel choice must survive it.
    emit Devices()->activated(2);
    EXPECT_EQ(Checked(Speakers()), 3);

    ClickOk();
    EXPECT_EQ(device.GetText(), R"(BASS::"2"::"USB Audio"::3::44100)");
}

TEST_F(SelectDeviceTest, ChannelsFillTwoColumnsOneAfterTheOther)
{
    // Device number and the rows of the first column for its channels.
    const struct {
        int Device;
        int Rows;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Device);
        // The empty name does not matter, since the name shown comes from the device list.
        TOutputDevice device = Fields("BASS", "0", "", 0, 44100);
        device.DeviceID = QString::number(c.Device);
        Form->SetDevice(device);
        const TRadioGroup* speakers = Speakers();
        const QRect first = speakers->Button(0)->geometry();
        for (int i = 0; i < speakers->Count(); ++i) {
            const QRect button = speakers->Button(i)->geometry();
            // Button i lies in row i % Rows. With 5 channels and 3 rows, button 4 shares the top
            // of button 1.
            const QRect above = speakers->Button(i % c.Rows)->geometry();
            EXPECT_EQ(button.top(), above.top()) << i;
            if (i < c.Rows) {
                EXPECT_EQ(button.left(), first.left()) << i;
                if (i > 0) {
                    EXPECT_GT(button.top(), speakers->Button(i - 1)->geometry().bottom()) << i;
                }
            } else {
                // Buttons past the first column begin at or right of the first button's right
                // edge.
                EXPECT_GE(button.left(), first.right()) << i;
            }
            // Every button must lie fully inside the group's contents, so none is cut off.
            EXPECT_TRUE(speakers->contentsRect().contains(button)) << i;
        }
    }
}

TEST_F(SelectDeviceTest, FailureOfTheInterfaceIsShownAndTheDialogStays)
{
    ClickDriver(1);
    // Two steps down from Other silent reach Busy card at index 2. Its failure clears the channels
    // and is reported as an error box.
    PressKey(Devices(), Qt::Key_Down);
    PressKey(Devices(), Qt::Key_Down);
    EXPECT_EQ(Devices()->currentIndex(), 2);
    EXPECT_EQ(Messages(), QStringList{"Device busy"});
    EXPECT_EQ(Dialogs.Errors(), QStringList{"Device busy"});
    EXPECT_EQ(Speakers()->Count(), 0);
    EXPECT_TRUE(Form->isVisible());

    // An error of any other kind ends the same way.
    PressKey(Devices(), Qt::Key_Down);
    EXPECT_EQ(Devices()->currentIndex(), 3);
    // The std::out_of_range from TVanishingInterface is shown the same way, with its own text.
    EXPECT_EQ(Dialogs.Errors(), QStringList({"Device busy", "card vanished"}));
    EXPECT_TRUE(Form->isVisible());
}

TEST_F(SelectDeviceTest, EnterAcceptsAndEscapeCancels)
{
    TOutputDevice device = Device(R"(OTHER::"1"::"Other card"::1::44100)");
    Form->SetDevice(device);
    SampleRate()->setFocus();
    SampleRate()->setText("32000");
    // The key goes to the line edit that has focus, and Escape still rejects the whole form.
    PressKey(SampleRate(), Qt::Key_Escape);
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_EQ(device.GetText(), R"(OTHER::"1"::"Other card"::1::44100)");

    // The rejected form is replaced. The device still holds its stored text, so the second form
    // shows the same values.
    Open();
    Form->SetDevice(device);
    SampleRate()->setText("32000");
    // Return in the line edit acts as OK and writes the new rate.
    PressKey(SampleRate(), Qt::Key_Return);
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(device.GetText(), R"(OTHER::"1"::"Other card"::1::32000)");
}

TEST_F(SelectDeviceTest, GermanTextsLeaveTheInterfacesNamesAlone)
{
    UseLanguage("de");
    Open();
    EXPECT_EQ(Form->windowTitle(), QString::fromUtf8("Gerät auswählen"));
    EXPECT_EQ(Drivers()->title(), "Treiber");
    EXPECT_EQ(Form->findChild<QGroupBox*>("gbDevice")->title(), QString::fromUtf8("Gerät"));
    EXPECT_EQ(Speakers()->title(), QString::fromUtf8("Kanäle"));
    EXPECT_EQ(Form->findChild<QLabel*>("Label1")->text(), "Abtastrate:");
    EXPECT_EQ(Form->findChild<QPushButton*>("btnCancel")->text(), "Abbrechen");
    // "Default Device" and "default" have German entries, but these are
    // the interface's names, which it translates itself.
    EXPECT_EQ(Devices()->currentText(), "Default Device");
    EXPECT_EQ(Speakers()->Button(0)->text(), "default");

    // Device 9 is past the end of BASS's list, so nothing is selected and OK asks for a device in
    // German.
    TOutputDevice device = Fields("BASS", "9", "Gone", 0, 44100);
    Form->SetDevice(device);
    ClickOk();
    EXPECT_EQ(Messages(), QStringList{QString::fromUtf8("Bitte ein Gerät auswählen!")});
    // A negative rate together with a device picked by Key_Down makes OK fail on the rate alone.
    // Clearing the calls leaves only that message.
    SampleRate()->setText("-1");
    PressKey(Devices(), Qt::Key_Down);
    Dialogs.Calls.clear();
    ClickOk();
    EXPECT_EQ(Messages(), QStringList{"Die Abtastrate darf nicht negativ sein."});
}

// Execute runs the dialog modally; the operator's click arrives from the
// event loop.
void ClickWhenShown(const char* button)
{
    // With a zero delay, the click runs once the modal loop of Execute processes events. Passing
    // nullptr as owner makes the dialog a top-level widget, so it is found there.
    QTimer::singleShot(0, [button] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TSelectDeviceForm*>(widget); form && form->isVisible())
                form->findChild<QPushButton*>(button)->click();
    });
}

TEST_F(SelectDeviceTest, ExecuteReportsOkAndWritesOnlyThen)
{
    // The fixture's own visible form would otherwise be found and clicked instead of the dialog
    // that Execute opens.
    Form.reset();
    TOutputDevice device = Device(R"(OTHER::"1"::"Anders"::1::44100)");
    ClickWhenShown("btnCancel");
    EXPECT_FALSE(TSelectDeviceForm::Execute(device, nullptr, Dialogs));
    EXPECT_EQ(device.GetText(), R"(OTHER::"1"::"Anders"::1::44100)");

    ClickWhenShown("btnOk");
    EXPECT_TRUE(TSelectDeviceForm::Execute(device, nullptr, Dialogs));
    // OK writes the name from the device list, Other card, in place of the stored Anders.
    EXPECT_EQ(device.GetText(), R"(OTHER::"1"::"Other card"::1::44100)");
}

// The window's font, and a common desktop font in points.
struct TLayoutCase {
    const char* Name;
    const char* Language;
    bool DesktopFont;
};

void PrintTo(const TLayoutCase& c, std::ostream* out)
{
    *out << c.Name;
}

class SelectDeviceLayout : public SelectDeviceTest, public ::testing::WithParamInterface<TLayoutCase> {
protected:
    // Replaces the base SetUp, so no form is opened until the test builds one with an owner.
    void SetUp() override { FSavedFont = QApplication::font(); }
    void TearDown() override
    {
        // The dialog before its owner, which would delete it too.
        SelectDeviceTest::TearDown();
        Owner.reset();
        // The desktop-font cases change the application font, and later tests must get the
        // previous one back.
        QApplication::setFont(FSavedFont);
    }
    QFont FSavedFont;
    std::unique_ptr<QWidget> Owner;
};

TEST_P(SelectDeviceLayout, NothingIsClippedAndTheGroupsKeepOffTheEdge)
{
    const TLayoutCase& c = GetParam();
    UseLanguage(c.Language);
    // In the window-font cases the font is set on the owner only, at 11 pixels. In the
    // desktop-font cases it is also the application font, at 10 points.
    QFont font(QStringLiteral("Liberation Sans"));
    if (c.DesktopFont) {
        font.setPointSize(10);
        QApplication::setFont(font);
    } else {
        font.setPixelSize(11);
    }
    Owner = std::make_unique<QWidget>();
    Owner->setFont(font);
    Form = std::make_unique<TSelectDeviceForm>(Dialogs, Owner.get());
    TOutputDevice device = Fields("BASS", "3", "Surround", 0, 44100);
    Form->SetDevice(device);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));

    // The form must take its owner's font, not keep one of its own.
    EXPECT_EQ(Form->font(), font);
    EXPECT_GE(Form->width(), 365);
    EXPECT_GE(Form->height(), 249);
    ExpectNothingClipped(Form.get());
    for (const QGroupBox* group : Form->findChildren<QGroupBox*>()) {
        const QRect frame = group->geometry();
        // Groups keep at least 4 pixels from the left and top edges and 5 pixels from the right,
        // and each title must fit in its frame.
        EXPECT_GE(frame.left(), 4) << Describe(group);
        EXPECT_GE(frame.top(), 4) << Describe(group);
        EXPECT_LE(frame.right(), Form->width() - 5) << Describe(group);
        EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()), frame.width()) << Describe(group);
    }
    const auto* label = Form->findChild<QLabel*>("Label1");
    EXPECT_LT(label->geometry().right(), SampleRate()->geometry().left()) << Describe(label);
}

const TLayoutCase LayoutCases[] = {
    {"EnglishWindowFont", "C", false},
    {"GermanWindowFont", "de", false},
    {"EnglishDesktopFont", "C", true},
    {"GermanDesktopFont", "de", true},
};

// An empty prefix leaves the instances named by their case names alone.
INSTANTIATE_TEST_SUITE_P(, SelectDeviceLayout, ::testing::ValuesIn(LayoutCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The control the focus is in: a radio button counts as its group.
QString FocusedControl()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return QStringLiteral("(none)");
    // Tab can stop on each radio button, so a button is reported as its group to count groups, not
    // buttons.
    if (qobject_cast<QRadioButton*>(focus)) return focus->parentWidget()->objectName();
    return focus->objectName();
}

TEST_F(SelectDeviceTest, OpensWithVisibleFocusAndTabsInReadingOrder)
{
    TOutputDevice device = Fields("BASS", "2", "USB Audio", 1, 44100);
    Open();
    Form->SetDevice(device);
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));

    EXPECT_EQ(QApplication::focusWidget(), Drivers()->Button(0));
    // This attribute asks the form to draw focus visibly from the start, without waiting for a
    // first key press.
    EXPECT_TRUE(Form->testAttribute(Qt::WA_KeyboardFocusChange));

    // Tab may stop on each button of a group; the groups come in order.
    QStringList visited{FocusedControl()};
    // Tabbing stops once seven changes of control are seen, with a limit of 20 presses. Returning
    // to rgDriver shows that the order wraps round.
    for (int i = 0; i < 20 && visited.size() < 7; ++i) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (FocusedControl() != visited.last()) visited << FocusedControl();
    }
    EXPECT_EQ(visited, QStringList({"rgDriver", "cbDevice", "rgSpeakers", "edSampleRate", "btnOk", "btnCancel",
                                    "rgDriver"}));
}

}  // namespace
