/*
 * Tests the joystick page of the configuration window. CreateWith installs a TFakeJoystickClass
 * built from a device list as FJoystickClass before the form is created, then opens the page. The
 * tree lists each device under an "Attached devices" root with one node per button, and clicking a
 * button node fills cbButtonDown and cbButtonUp with that button's stored actions. Saves are
 * checked against [Joysticks] ItemN entries and per-device "Joystick" sections holding DownN and
 * UpN keys. The last suite repeats listing and saving with TVirtualJoysticks read through
 * JoystickInterfaceClass.
 */
#include "app/PageJoystick.h"

#include "app/PageTree.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Guid.h"
#include "support/ConfigFormFixture.h"
#include "support/FakeJoystickInterface.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <optional>

namespace {

using TFailure = TFakeJoystickDevice::TFailure;

// Distinct GUIDs used as device identities and section names. UnpluggedGUID is never passed to
// CreateWith, so its section belongs to no attached device.
const QUuid PadGUID(QStringLiteral("{6f1d2b61-d5a0-11cf-bfc7-444553540000}"));
const QUuid WheelGUID(QStringLiteral("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"));
const QUuid BusyGUID(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
const QUuid LostGUID(QStringLiteral("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"));
const QUuid UnpluggedGUID(QStringLiteral("{99999999-8888-7777-6666-555555555555}"));

// Builds a section header ending in CRLF, so that test files are concatenations of these headers
// and key lines.
QByteArray Section(const QUuid& guid)
{
    return "[Joystick " + GUIDToString(guid).toLatin1() + "]\r\n";
}

class PageJoystick : public TConfigFormFixture {
protected:
    // FJoystickClass keeps a pointer into FJoysticks, so the device class lives as long as the
    // fixture, and emplace replaces any earlier set. The pointer is set before CreateShown, so the
    // new form sees these devices.
    TConfigForm& CreateWith(std::vector<TFakeJoystickDevice> devices)
    {
        FJoysticks.emplace(std::move(devices));
        FJoystickClass = &*FJoysticks;
        CreateShown();
        ShowJoystickPage();
        return *FForm;
    }

    void ShowJoystickPage() const
    {
        ShowPage(piJoystick);
        // Checks the shown page by its object name, so a wrong page index fails here rather than
        // in later lookups.
        EXPECT_EQ(ShownPage(), "TabSheet3");
    }

    QTreeWidget* Joysticks() const { return Child<QTreeWidget>("tvJoysticks"); }
    QComboBox* DownBox() const { return Child<QComboBox>("cbButtonDown"); }
    QComboBox* UpBox() const { return Child<QComboBox>("cbButtonUp"); }

    // The node of the joystick tree at a path of texts below the root.
    QTreeWidgetItem* JoystickNode(const QStringList& path) const
    {
        // Starts at the single root and descends one level per path text, taking the first child
        // with that text. A missing step yields nullptr, and an empty path returns the root.
        QTreeWidgetItem* node = Joysticks()->topLevelItem(0);
        for (const QString& text : path) {
            QTreeWidgetItem* found = nullptr;
            for (int i = 0; node && i < node->childCount() && !found; ++i)
                if (node->child(i)->text(0) == text) found = node->child(i);
            node = found;
        }
        return node;
    }

    void ClickJoystick(const QStringList& path) const
    {
        QTreeWidgetItem* node = JoystickNode(path);
        ASSERT_NE(node, nullptr) << path.join('/').toStdString();
        // Clicks the centre of the item's rectangle in the viewport, so selection runs through
        // mouse handling; an invalid rectangle fails the test first.
        const QRect rect = Joysticks()->visualItemRect(node);
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(Joysticks()->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(Joysticks()->currentItem(), node);
    }

    // Picks an entry as the operator does: an arrow key onto it.
    static void Choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        {
            const QSignalBlocker blocker(box);
            // The neighbour is set with signals blocked, so only the arrow key produces a change.
            // Index 0 starts from 1 and goes Up; any other index starts one lower and goes Down,
            // for example index 3 starts at 2.
            box->setCurrentIndex(index == 0 ? 1 : index - 1);
        }
        QTest::keyClick(box, index == 0 ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), index);
    }

    void Save()
    {
        QTest::mouseClick(Child<QPushButton>("btnSave"), Qt::LeftButton);
        // A form still visible after Save means the save was refused, and the recorded error texts
        // are printed.
        ASSERT_FALSE(FForm->isVisible()) << FDialogs.Errors().join('\n').toStdString();
    }

    void ExpectBoxesEmptyAndDisabled() const
    {
        for (QComboBox* box : {DownBox(), UpBox()}) {
            EXPECT_EQ(box->currentIndex(), -1) << box->objectName().toStdString();
            EXPECT_EQ(box->currentText(), "") << box->objectName().toStdString();
            EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
        }
    }

    // Stays empty until CreateWith is called; PageJoystickSdl never calls it and reads devices
    // through JoystickInterfaceClass instead.
    std::optional<TFakeJoystickClass> FJoysticks;
};

TEST_F(PageJoystick, NoJoystickShowsOnlyTheRoot)
{
    CreateWith({});

    ASSERT_EQ(Joysticks()->topLevelItemCount(), 1);
    EXPECT_EQ(Joysticks()->topLevelItem(0)->text(0), "Attached devices");
    EXPECT_EQ(Joysticks()->topLevelItem(0)->childCount(), 0);
    ExpectBoxesEmptyAndDisabled();
    EXPECT_TRUE(FDialogs.Calls.empty());
}

TEST_F(PageJoystick, StoredPressShowsOnItsButton)
{
    // Only Down2 is stored. Button 2's Down box shows that action while its Up box shows index 0,
    // "(none)". Button 1 has no keys and shows index 0 in both boxes.
    WriteIni(Section(PadGUID) + "Down2=PLAYER 1-1 STOP\r\n");
    CreateWith({{"Gamepad", PadGUID, 4}});

    QTreeWidgetItem* root = Joysticks()->topLevelItem(0);
    QTreeWidgetItem* pad = JoystickNode({"Gamepad"});
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(ChildTexts(pad), (QStringList{"Button 1", "Button 2", "Button 3", "Button 4"}));
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(pad->isExpanded());
    // The root and the device have state index -1, and every button node has 1.
    EXPECT_EQ(TPageTree::StateIndex(root), -1);
    EXPECT_EQ(TPageTree::StateIndex(pad), -1);
    for (int b = 0; b < pad->childCount(); ++b) EXPECT_EQ(TPageTree::StateIndex(pad->child(b)), 1);
    // The device class records exactly one owner, and that owner is null.
    EXPECT_EQ(FJoysticks->Owners, std::vector<QObject*>{nullptr});
    ExpectBoxesEmptyAndDisabled();

    ClickJoystick({"Gamepad", "Button 2"});
    EXPECT_EQ(DownBox()->currentText(), "PLAYER 1-1 STOP");
    EXPECT_EQ(UpBox()->currentIndex(), 0);
    EXPECT_EQ(UpBox()->currentText(), "(none)");
    EXPECT_TRUE(DownBox()->isEnabled());
    EXPECT_TRUE(UpBox()->isEnabled());

    ClickJoystick({"Gamepad", "Button 1"});
    EXPECT_EQ(DownBox()->currentIndex(), 0);
    EXPECT_EQ(UpBox()->currentIndex(), 0);
}

TEST_F(PageJoystick, RootAndDeviceNodesEmptyAndDisableTheBoxes)
{
    WriteIni(Section(PadGUID) + "Down1=PLAYER 1-1 START\r\nUp1=PLAYER 1-1 STOP\r\n");
    CreateWith({{"Gamepad", PadGUID, 2}});

    // Each pass first selects a button so the boxes hold a value, then shows that clicking the
    // root (the empty path) or the device clears and disables them.
    for (const QStringList& path : {QStringList{}, QStringList{"Gamepad"}}) {
        ClickJoystick({"Gamepad", "Button 1"});
        ASSERT_EQ(DownBox()->currentText(), "PLAYER 1-1 START");
        ClickJoystick(path);
        ExpectBoxesEmptyAndDisabled();
    }
}

TEST_F(PageJoystick, FailingJoysticksAreReportedAndTheOthersListed)
{
    const QByteArray busySection = Section(BusyGUID) + "Down1=PLAYER 1-1 START\r\nUp7=CARTWALL 1 START\r\n";
    const QByteArray lostSection = Section(LostGUID) + "Up1=PLAYER 1-1 STOP\r\n";
    const QByteArray unpluggedSection = Section(UnpluggedGUID) + "Down3=PFL PLAY\r\nComment=kept\r\n";
    WriteIni(busySection + lostSection + unpluggedSection + Section(WheelGUID) + "Up2=PLAYER 1-1 STOP\r\n");
    // Busy pad fails at creation and Lost pad when its button count is read. Both stay listed in
    // order but get no button nodes, and each causes one message rather than an error.
    CreateWith({{"Gamepad", PadGUID, 2},
                {"Busy pad", BusyGUID, 8, TFailure::Create},
                {"Lost pad", LostGUID, 8, TFailure::ButtonCount},
                {"Wheel", WheelGUID, 3}});

    EXPECT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Message),
              (QStringList{"Error initializing joystick Busy pad.", "Error initializing joystick Lost pad."}));
    EXPECT_TRUE(FDialogs.Errors().empty());
    EXPECT_EQ(ChildTexts(Joysticks()->topLevelItem(0)), (QStringList{"Gamepad", "Busy pad", "Lost pad", "Wheel"}));
    EXPECT_EQ(JoystickNode({"Busy pad"})->childCount(), 0);
    EXPECT_EQ(JoystickNode({"Lost pad"})->childCount(), 0);
    EXPECT_EQ(ChildTexts(JoystickNode({"Wheel"})), (QStringList{"Button 1", "Button 2", "Button 3"}));
    ExpectBoxesEmptyAndDisabled();

    ClickJoystick({"Wheel", "Button 2"});
    EXPECT_EQ(UpBox()->currentText(), "PLAYER 1-1 STOP");
    ClickJoystick({"Gamepad", "Button 1"});
    Choose(DownBox(), "PLAYER 1-1 START");
    Save();

    const TIniFile saved(IniPath());
    // Items are numbered by position in the tree, counting failed devices: Gamepad is Item0 and
    // Wheel is Item3, while Item1 and Item2 are absent, as the "-" default shows.
    EXPECT_EQ(saved.ReadString("Joysticks", "Item0", {}), GUIDToString(PadGUID));
    EXPECT_EQ(saved.ReadString("Joysticks", "Item3", {}), GUIDToString(WheelGUID));
    for (const char* key : {"Item1", "Item2"}) EXPECT_EQ(saved.ReadString("Joysticks", key, "-"), "-") << key;
    EXPECT_EQ(saved.ReadString("Joystick " + GUIDToString(PadGUID), "Down1", {}), "PLAYER 1-1 START");
    EXPECT_EQ(saved.ReadString("Joystick " + GUIDToString(WheelGUID), "Up2", {}), "PLAYER 1-1 STOP");
    // The sections of the joysticks that failed and of the one not attached
    // stay as they were, keys the window never read included.
    const QByteArray bytes = IniBytes();
    for (const QByteArray& section : {busySection, lostSection, unpluggedSection})
        EXPECT_TRUE(bytes.contains(section)) << section.toStdString();
}

TEST_F(PageJoystick, ChosenActionsReachTheFile)
{
    WriteIni(Section(PadGUID) + "Down1=PLAYER 1-1 START\r\nUp2=PLAYER 1-1 STOP\r\n" + Section(WheelGUID)
             + "Down1=PLAYER 1-1 START\r\n");
    CreateWith({{"Gamepad", PadGUID, 3}, {"Wheel", WheelGUID, 2}});

    ClickJoystick({"Gamepad", "Button 1"});
    // "(none)" is index 0 and clears the binding; it is saved as an empty value, as Down1 shows
    // below.
    Choose(DownBox(), "(none)");
    ClickJoystick({"Gamepad", "Button 3"});
    Choose(UpBox(), "PFL PLAY");
    Choose(DownBox(), "PLAYER 1-1 PFL ON/OFF");
    // Choosing "(none)" for the wheel's only action leaves it without any.
    ClickJoystick({"Wheel", "Button 1"});
    Choose(DownBox(), "(none)");
    ClickJoystick({"Gamepad", "Button 1"});
    EXPECT_EQ(DownBox()->currentIndex(), 0);
    ClickJoystick({"Gamepad", "Button 3"});
    EXPECT_EQ(UpBox()->currentText(), "PFL PLAY");
    Save();

    const TIniFile saved(IniPath());
    const QString pad = "Joystick " + GUIDToString(PadGUID);
    // A device with any binding gets every DownN and UpN key for all three buttons, with empty
    // values for unbound ones; the "-" default tells an empty value apart from a missing key.
    const struct {
        const char* Key;
        const char* Value;
    } expected[] = {{"Down1", ""}, {"Up1", ""}, {"Down2", ""}, {"Up2", "PLAYER 1-1 STOP"},
                    {"Down3", "PLAYER 1-1 PFL ON/OFF"}, {"Up3", "PFL PLAY"}};
    for (const auto& key : expected) EXPECT_EQ(saved.ReadString(pad, key.Key, "-"), key.Value) << key.Key;
    EXPECT_EQ(saved.ReadString("Joysticks", "Item0", {}), GUIDToString(PadGUID));
    EXPECT_EQ(saved.ReadString("Joysticks", "Item1", "-"), "-");
    // With its only binding cleared, the wheel gets neither a section nor a Joysticks item, so its
    // GUID text appears nowhere in the file.
    EXPECT_FALSE(IniBytes().contains(GUIDToString(WheelGUID).toLatin1()));
}

TEST_F(PageJoystick, UnknownStoredActionShowsNoEntryAndStaysStored)
{
    WriteIni(Section(PadGUID) + "Up1=PLAYER 9-9 START\r\nDown2=PLAYER 9-9 STOP\r\n");
    CreateWith({{"Gamepad", PadGUID, 2}});

    ClickJoystick({"Gamepad", "Button 1"});
    // PLAYER 9-9 START is not in the action list. The Up box shows no entry (index -1) yet stays
    // enabled, unlike when the root or a device is selected.
    EXPECT_EQ(UpBox()->currentIndex(), -1);
    EXPECT_TRUE(UpBox()->isEnabled());
    EXPECT_EQ(DownBox()->currentIndex(), 0);
    ClickJoystick({"Gamepad", "Button 2"});
    Choose(DownBox(), "PLAYER 1-1 START");
    Save();

    const TIniFile saved(IniPath());
    // The unknown Up1 is never touched and is written back as read, while Down2 takes the chosen
    // action.
    EXPECT_EQ(saved.ReadString("Joystick " + GUIDToString(PadGUID), "Up1", {}), "PLAYER 9-9 START");
    EXPECT_EQ(saved.ReadString("Joystick " + GUIDToString(PadGUID), "Down2", {}), "PLAYER 1-1 START");
}

TEST_F(PageJoystick, RefilledVocabularyShowsTheSelectedButtonAgain)
{
    WriteIni(Section(PadGUID) + "Down1=PLAYER 1-1 START\r\n");
    CreateWith({{"Gamepad", PadGUID, 1}});
    ClickJoystick({"Gamepad", "Button 1"});

    // Rebuilds the action list and then leaves and returns to the page; the still-selected
    // button's values must show again in the refilled boxes.
    FForm->BuildActionList();
    Click(Node({"Configuration", "Miscellaneous"}));
    ShowJoystickPage();

    EXPECT_EQ(DownBox()->currentText(), "PLAYER 1-1 START");
    EXPECT_EQ(UpBox()->currentIndex(), 0);
}

TEST_F(PageJoystick, PropertiesIsDisabledAndSaysWhy)
{
    CreateWith({{"Gamepad", PadGUID, 2}});
    ClickJoystick({"Gamepad"});
    auto* properties = Child<QPushButton>("btnJoystickProperties");
    EXPECT_EQ(properties->text(), "Properties");
    EXPECT_FALSE(properties->isEnabled());
    EXPECT_EQ(properties->toolTip(), "This system has no control panel for joysticks.");

    // Clicking the disabled button does nothing: no dialog is recorded and the selection stays on
    // the device.
    QTest::mouseClick(properties, Qt::LeftButton);

    EXPECT_TRUE(FDialogs.Calls.empty());
    EXPECT_EQ(Joysticks()->currentItem(), JoystickNode({"Gamepad"}));
}

TEST_F(PageJoystick, GermanTextsButUntranslatedButtonNodes)
{
    // The catalogues beside the program.
    SetLocaleFolder(QString());
    WriteIni("[General]\r\nLocale=de\r\n");
    CreateWith({{"Gamepad", PadGUID, 1}, {"Busy pad", BusyGUID, 1, TFailure::Create}});

    EXPECT_EQ(Joysticks()->topLevelItem(0)->text(0), "Angeschlossene Geräte");
    EXPECT_EQ(ChildTexts(JoystickNode({"Gamepad"})), QStringList{"Button 1"});
    EXPECT_EQ(FDialogs.Texts(TFakeDialogs::TKind::Message),
              QStringList{"Fehler beim Initialisieren des Joysticks Busy pad."});
    EXPECT_EQ(Child<QPushButton>("btnJoystickProperties")->text(), "Eigenschaften");
    EXPECT_EQ(Child<QPushButton>("btnJoystickProperties")->toolTip(),
              QString::fromUtf8("Dieses System hat keine Systemsteuerung für Joysticks."));
}

} // namespace

#include "support/VirtualJoysticks.h"

namespace {

// A separate suite name for the runs that use TVirtualJoysticks; FJoysticks stays empty here.
class PageJoystickSdl : public PageJoystick {};

TEST_F(PageJoystickSdl, ListsAndSavesTheAttachedJoysticks)
{
    TVirtualJoysticks devices;
    // Attaches two devices with 2 and 3 buttons. Their GUIDs are not chosen by the test, so they
    // are read back by index from JoystickInterfaceClass.
    devices.AttachAndRestart({{"Pad A", 2}, {"Pad B", 3}});
    const QString padB = GUIDToString(JoystickInterfaceClass->GetDeviceGUID(1));
    // Pad B's section is written before the form is created, so its stored Up3 is loaded and
    // shown.
    WriteIni("[Joystick " + padB.toLatin1() + "]\r\nUp3=PFL PLAY\r\n");
    CreateShown();
    ShowJoystickPage();

    EXPECT_TRUE(FDialogs.Calls.empty());
    EXPECT_EQ(ChildTexts(Joysticks()->topLevelItem(0)), (QStringList{"Pad A", "Pad B"}));
    EXPECT_EQ(ChildTexts(JoystickNode({"Pad B"})), (QStringList{"Button 1", "Button 2", "Button 3"}));
    ClickJoystick({"Pad B", "Button 3"});
    EXPECT_EQ(UpBox()->currentText(), "PFL PLAY");
    ClickJoystick({"Pad A", "Button 2"});
    Choose(DownBox(), "PLAYER 1-1 START");
    Save();

    const TIniFile saved(IniPath());
    const QString padA = GUIDToString(JoystickInterfaceClass->GetDeviceGUID(0));
    EXPECT_EQ(saved.ReadString("Joysticks", "Item0", {}), padA);
    EXPECT_EQ(saved.ReadString("Joysticks", "Item1", {}), padB);
    EXPECT_EQ(saved.ReadString("Joystick " + padA, "Down2", {}), "PLAYER 1-1 START");
    EXPECT_EQ(saved.ReadString("Joystick " + padB, "Up3", {}), "PFL PLAY");
}

} // namespace
