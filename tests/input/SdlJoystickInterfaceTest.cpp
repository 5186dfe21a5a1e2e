/*
 * Exercises the SDL joystick unit against virtual SDL joysticks: listing devices, their GUIDs,
 * opening one, and polling its buttons. The JoystickDevices fixture attaches virtual pads and
 * restarts the unit so its device list is built from them; GUIDs read from that list are what
 * Create takes to open a device. JoystickPolling builds a TSdlJoystickInterface on a manual timer
 * factory, keeps the single timer it creates and fires it by hand, so each Poll call is one
 * polling step. Its handlers append one text line per event to FEvents and each error message to
 * FErrors, and Poll returns only the lines produced by that step.
 */
#include "input/SdlJoystickInterface.h"
#include "platform/core/Errors.h"
#include "platform/text/Guid.h"
#include "support/ManualTimer.h"
#include "support/VirtualJoysticks.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <vector>

namespace {

// The joysticks a test attaches before the joystick unit starts again.
class JoystickDevices : public ::testing::Test {
protected:
    void AttachAndRestart(const std::vector<TVirtualJoysticks::TJoystick>& joysticks)
    {
        FDevices.AttachAndRestart(joysticks);
    }

    // Stopping and starting again rebuilds the device list, which is how the tests check what
    // survives a restart.
    static void Restart()
    {
        StopSdlJoystickInterface();
        StartSdlJoystickInterface();
    }

    void SetButton(int joystick, int button, bool pressed)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(FDevices.Handle(joystick), button, pressed ? 1 : 0), 0)
            << SDL_GetError();
    }

    void Unplug(int joystick)
    {
        // The virtual detach call takes a current device index, not the handle, so the pad's
        // instance ID is looked up among the devices attached now; indices shift once an earlier
        // pad is gone.
        const SDL_JoystickID id = SDL_JoystickInstanceID(FDevices.Handle(joystick));
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                ASSERT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
                return;
            }
        }
        ADD_FAILURE() << "joystick " << joystick << " is not attached";
    }

    // GUIDs come from the device list made at the last start, so after an unplug they still name
    // the pads found then.
    static QUuid GUIDOf(int index) { return JoystickInterfaceClass->GetDeviceGUID(index); }

    static std::unique_ptr<TAbstractJoystickInterface> Create(int index)
    {
        // Create hands back a raw pointer; the unique_ptr takes ownership so each test frees the
        // opened joystick.
        return std::unique_ptr<TAbstractJoystickInterface>(JoystickInterfaceClass->Create(nullptr, GUIDOf(index)));
    }

private:
    TVirtualJoysticks FDevices;
};

// Creating devices goes through the global class reference, which must be the SDL implementation
// for these tests to reach SDL at all.
TEST(JoystickStartup, ClassReferenceIsTheSdlImplementation)
{
    EXPECT_EQ(JoystickInterfaceClass, SdlJoystickInterfaceClass());
}

TEST_F(JoystickDevices, ListsTheAttachedJoysticksInOrderAndOpensThem)
{
    AttachAndRestart({{"Pad A", 4}, {"Pad B", 12}});

    ASSERT_EQ(JoystickInterfaceClass->GetDeviceCount(), 2);
    EXPECT_EQ(JoystickInterfaceClass->GetDeviceName(0), "Pad A");
    EXPECT_EQ(JoystickInterfaceClass->GetDeviceName(1), "Pad B");
    // Indices are checked against the device count: 2 and -1 both raise instead of reading past
    // the list.
    EXPECT_THROW(JoystickInterfaceClass->GetDeviceName(2), EBrondalo);
    EXPECT_THROW(JoystickInterfaceClass->GetDeviceGUID(-1), EBrondalo);

    const std::unique_ptr<TAbstractJoystickInterface> padB = Create(1);
    EXPECT_EQ(padB->ButtonCount(), 12);
    EXPECT_EQ(padB->DeviceGUID(), GUIDOf(1));
    // A newly created joystick starts inactive until SetActive(true).
    EXPECT_FALSE(padB->Active());
    padB->SetActive(true);
    EXPECT_TRUE(padB->Active());
}

TEST_F(JoystickDevices, GUIDTextIsTheRegistryForm)
{
    AttachAndRestart({{"Pad", 4}});

    static const QRegularExpression registryForm(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString text = GUIDToString(GUIDOf(0));
    // 38 characters are 32 upper-case hex digits, four dashes and the two braces.
    EXPECT_EQ(text.size(), 38);
    EXPECT_TRUE(registryForm.match(text).hasMatch()) << text.toStdString();
}

TEST_F(JoystickDevices, GUIDsStayTheSameAtTheNextStart)
{
    AttachAndRestart({{"Pad A", 4}, {"Pad B", 8}});
    const QUuid first = GUIDOf(0);
    const QUuid second = GUIDOf(1);

    // Both pads keep their GUIDs across a stop and start, so a GUID saved earlier opens the same
    // pad again.
    Restart();

    EXPECT_EQ(GUIDOf(0), first);
    EXPECT_EQ(GUIDOf(1), second);
}

TEST_F(JoystickDevices, IdenticalJoysticksGetDistinctGUIDs)
{
    // Three pads with the same name and button count must still get three different GUIDs, both
    // from the list and on the opened interfaces.
    AttachAndRestart({{"Pad", 4}, {"Pad", 4}, {"Pad", 4}});

    EXPECT_NE(GUIDOf(0), GUIDOf(1));
    EXPECT_NE(GUIDOf(0), GUIDOf(2));
    EXPECT_NE(GUIDOf(1), GUIDOf(2));
    EXPECT_NE(Create(0)->DeviceGUID(), Create(1)->DeviceGUID());
}

TEST_F(JoystickDevices, OpensByTheInstanceFoundAtStartWhenAnEarlierOneWasUnplugged)
{
    AttachAndRestart({{"Pad A", 4}, {"Pad B", 12}});
    const QUuid padB = GUIDOf(1);
    // With Pad A gone Pad B now sits at device index 0, yet its GUID must still open the pad with
    // 12 buttons.
    Unplug(0);

    const std::unique_ptr<TAbstractJoystickInterface> joystick(JoystickInterfaceClass->Create(nullptr, padB));
    EXPECT_EQ(joystick->ButtonCount(), 12);
}

TEST_F(JoystickDevices, OpeningFailsWithTheStepName)
{
    AttachAndRestart({{"Pad A", 4}});
    const QUuid unplugged = GUIDOf(0);
    Unplug(0);

    // A random GUID names no device and the unplugged pad's GUID names one that can no longer
    // open; both must fail.
    for (const QUuid& guid : {QUuid::createUuid(), unplugged}) {
        try {
            // If Create unexpectedly succeeds the object is deleted here so the failure is
            // recorded without a leak.
            delete JoystickInterfaceClass->Create(nullptr, guid);
            ADD_FAILURE() << "opened " << GUIDToString(guid).toStdString();
        } catch (const EBrondalo& error) {
            EXPECT_TRUE(error.Message().startsWith("Create: ")) << error.what();
            // "Create: " is 8 characters, so a longer message carries a reason after the step
            // name.
            EXPECT_GT(error.Message().size(), 8) << "no reason given";
        }
    }
}

// One opened joystick, polled by hand, with every event recorded.
class JoystickPolling : public JoystickDevices {
protected:
    // Attaches a single pad with the given button count and opens it.
    void Open(int buttons)
    {
        AttachAndRestart({{"Pad", buttons}});
        OpenFirst();
    }

    void OpenFirst()
    {
        FJoystick = std::make_unique<TSdlJoystickInterface>(nullptr, GUIDOf(0), FTimers);
        // Opening must create exactly one timer, the polling timer this fixture fires by hand.
        ASSERT_EQ(FTimers.Timers().size(), 1u);
        FTimer = FTimers.Timers().front();
        // Handler errors are collected instead of propagating, so a test can check how often one
        // was reported.
        FJoystick->OnError = [this](TAbstractJoystickInterface*, const QString& message) { FErrors << message; };
        RecordAll();
    }

    // Installs all three button handlers; tests that clear some of them call this again to restore
    // the full set.
    void RecordAll()
    {
        FJoystick->OnButtonDown = [this](TAbstractJoystickInterface* sender, int button) {
            EXPECT_EQ(sender, FJoystick.get());
            FEvents << QStringLiteral("down %1").arg(button);
        };
        FJoystick->OnButtonUp = [this](TAbstractJoystickInterface*, int button) {
            FEvents << QStringLiteral("up %1").arg(button);
        };
        FJoystick->OnButtonChange = [this](TAbstractJoystickInterface*, int button, bool pressed) {
            FEvents << QStringLiteral("change %1 %2").arg(button).arg(pressed);
        };
    }

    QStringList Poll()
    {
        FEvents.clear();
        // Trigger must report that the timer fired; FEvents is cleared first so the result holds
        // this step's events only.
        EXPECT_TRUE(FTimer->Trigger());
        return FEvents;
    }

    TManualTimerFactory FTimers;
    std::unique_ptr<TSdlJoystickInterface> FJoystick;
    TManualTimer* FTimer = nullptr;
    QStringList FEvents;
    QStringList FErrors;
};

TEST_F(JoystickPolling, PollsEveryTenMilliseconds)
{
    Open(4);
    // Polling runs every 10 ms on an enabled timer from the moment the joystick is opened.
    EXPECT_EQ(FTimer->Interval(), 10);
    EXPECT_TRUE(FTimer->Enabled());
}

TEST_F(JoystickPolling, HeldButtonIsReportedDownAndItsReleaseUp)
{
    Open(4);
    // With nothing pressed, a poll reports nothing.
    EXPECT_EQ(Poll(), QStringList());

    SetButton(0, 3, true);
    // A press gives a down event then a change event with pressed 1; polling again while it is
    // still held reports nothing.
    EXPECT_EQ(Poll(), QStringList({"down 3", "change 3 1"}));
    EXPECT_EQ(Poll(), QStringList());

    SetButton(0, 3, false);
    EXPECT_EQ(Poll(), QStringList({"up 3", "change 3 0"}));
}

TEST_F(JoystickPolling, PressAndReleaseBetweenTwoPollsGoUnnoticed)
{
    Open(4);
    Poll();
    SetButton(0, 3, true);
    SetButton(0, 3, false);
    // Only the state seen at each poll counts, so a press released before the next poll leaves no
    // events.
    EXPECT_EQ(Poll(), QStringList());
}

TEST_F(JoystickPolling, ButtonHeldWhenOpenedIsReportedAtTheFirstPoll)
{
    AttachAndRestart({{"Pad", 4}});
    SetButton(0, 1, true);
    OpenFirst();

    // The stored state starts with every button released, so a button already held at opening is
    // reported as a new press by the first poll.
    EXPECT_EQ(Poll(), QStringList({"down 1", "change 1 1"}));
}

TEST_F(JoystickPolling, ButtonsChangingTogetherComeInAscendingOrder)
{
    Open(8);
    SetButton(0, 5, true);
    SetButton(0, 2, true);
    // Within one poll, events go by button number rather than by the order of presses: 2 before 5,
    // and press of 0 before release of 2.
    EXPECT_EQ(Poll(), QStringList({"down 2", "change 2 1", "down 5", "change 5 1"}));

    SetButton(0, 2, false);
    SetButton(0, 0, true);
    EXPECT_EQ(Poll(), QStringList({"down 0", "change 0 1", "up 2", "change 2 0"}));
}

TEST_F(JoystickPolling, OnlyTheAssignedEventsAreCalled)
{
    Open(4);
    // A null handler is skipped while the others still fire: with only OnButtonUp set, the press
    // is silent and the release gives "up 1".
    FJoystick->OnButtonDown = nullptr;
    FJoystick->OnButtonChange = nullptr;
    SetButton(0, 1, true);
    EXPECT_EQ(Poll(), QStringList());
    SetButton(0, 1, false);
    EXPECT_EQ(Poll(), QStringList({"up 1"}));

    RecordAll();
    FJoystick->OnButtonDown = nullptr;
    FJoystick->OnButtonUp = nullptr;
    SetButton(0, 2, true);
    EXPECT_EQ(Poll(), QStringList({"change 2 1"}));
    SetButton(0, 2, false);
    EXPECT_EQ(Poll(), QStringList({"change 2 0"}));
}

TEST_F(JoystickPolling, OnlyButtons0To31AreReported)
{
    // The pad reports 40 buttons, but buttons 32 and 39 never produce events; only button 31 does.
    Open(40);
    EXPECT_EQ(FJoystick->ButtonCount(), 40);

    SetButton(0, 31, true);
    SetButton(0, 32, true);
    SetButton(0, 39, true);
    EXPECT_EQ(Poll(), QStringList({"down 31", "change 31 1"}));

    FEvents.clear();
    FJoystick->SendButtonStates();
    // SendButtonStates reports every button 0 to 31 with two events each, 32 times 2 giving 64,
    // starting with released button 0 and ending with held button 31.
    ASSERT_EQ(FEvents.size(), 64);
    EXPECT_EQ(FEvents.first(), "up 0");
    EXPECT_EQ(FEvents.last(), "change 31 1");
}

TEST_F(JoystickPolling, SendButtonStatesReportsTheLastPollWithoutPolling)
{
    Open(3);
    SetButton(0, 1, true);
    Poll();
    SetButton(0, 2, true);

    FEvents.clear();
    FJoystick->SendButtonStates();
    // The replay uses the state stored at the last poll, so button 2, pressed afterwards, still
    // shows as released.
    EXPECT_EQ(FEvents, QStringList({"up 0", "change 0 0", "down 1", "change 1 1", "up 2", "change 2 0"}));

    // The replay leaves the stored state alone, so the next poll still sees button 2 as a new
    // press.
    EXPECT_EQ(Poll(), QStringList({"down 2", "change 2 1"}));
}

TEST_F(JoystickPolling, UnpluggedJoystickIsNotRead)
{
    Open(4);
    SetButton(0, 3, true);
    Poll();
    Unplug(0);

    // Polls after the unplug read nothing and report nothing.
    EXPECT_EQ(Poll(), QStringList());
    EXPECT_EQ(Poll(), QStringList());
    FEvents.clear();
    FJoystick->SendButtonStates();
    // The stored state is kept, so a replay still shows button 3 held as it was at the last poll.
    EXPECT_TRUE(FEvents.contains("down 3"));
}

TEST_F(JoystickPolling, FailingHandlerIsReportedOnceAndPollingGoesOn)
{
    Open(4);
    FJoystick->OnButtonDown = [this](TAbstractJoystickInterface*, int button) {
        if (button == 1) throw EBrondalo("Handler failed");
        FEvents << QStringLiteral("down %1").arg(button);
    };
    SetButton(0, 1, true);
    SetButton(0, 2, true);

    // The throwing handler for button 1 ends this poll before any event is recorded, including
    // button 2's.
    EXPECT_EQ(Poll(), QStringList());
    // Button 2 is reported at the next poll while button 1 is not reported again, so its press
    // counts as already handled.
    EXPECT_EQ(Poll(), QStringList({"down 2", "change 2 1"}));
    EXPECT_EQ(Poll(), QStringList());
    EXPECT_EQ(FErrors, QStringList({"Handler failed"}));

    SetButton(0, 1, false);
    // Button 1's release is then reported normally, and the error was passed to OnError only once.
    EXPECT_EQ(Poll(), QStringList({"up 1", "change 1 0"}));
}

TEST_F(JoystickPolling, PollStartedByAHandlerDoesNothing)
{
    Open(4);
    FJoystick->OnButtonDown = [this](TAbstractJoystickInterface*, int button) {
        FEvents << QStringLiteral("down %1").arg(button);
        SetButton(0, 2, true);
        // This nested trigger runs while a poll is still in progress and must do nothing, so the
        // press of button 2 waits for the next poll.
        FTimer->Trigger();
    };
    SetButton(0, 1, true);

    EXPECT_EQ(Poll(), QStringList({"down 1", "change 1 1"}));
    EXPECT_EQ(Poll(), QStringList({"down 2", "change 2 1"}));
}

}  // namespace
