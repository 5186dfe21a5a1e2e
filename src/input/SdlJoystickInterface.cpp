#include "input/SdlJoystickInterface.h"

#include "platform/core/Errors.h"
#include "platform/joystick/SdlJoysticks.h"

#include <QtGlobal>
#include <algorithm>
#include <exception>

namespace {

// The unit's hold on SDL and the one device list, from start-up to shut-down.
std::unique_ptr<TSdlJoystickSubsystem> Subsystem;
TSdlJoystickList DeviceList;

// Runs one step of opening a joystick; its failure is reported as
// "<step>: <reason>".
template <typename Step>
auto RunStep(const char* name, Step step)
{
    try {
        return step();
    } catch (const EBrondalo& error) {
        throw EBrondalo(QString::fromLatin1(name) + QStringLiteral(": ") + error.Message());
    }
}

class TSdlJoystickInterfaceType final : public TJoystickInterfaceType {
public:
    int GetDeviceCount() const override { return DeviceList.Count(); }
    QString GetDeviceName(int index) const override { return DeviceList.Get(index).InstanceName; }
    QUuid GetDeviceGUID(int index) const override { return DeviceList.Get(index).GUID; }
    TAbstractJoystickInterface* Create(QObject* owner, const QUuid& guid) const override
    {
        return new TSdlJoystickInterface(owner, guid, QtTimerFactory());
    }
};

const TSdlJoystickInterfaceType SdlJoystickInterfaceType;

// Clears the polling mark however the poll ends, so that one failure does
// not stop the joystick for good.
class TPollingMark {
public:
    explicit TPollingMark(bool& mark) : FMark(mark) { FMark = true; }
    ~TPollingMark() { FMark = false; }
    TPollingMark(const TPollingMark&) = delete;
    TPollingMark& operator=(const TPollingMark&) = delete;

private:
    bool& FMark;
};

}  // namespace

const TSdlJoystickData& TSdlJoystickList::Get(int index) const
{
    if (index < 0 || index >= Count())
        throw EBrondalo(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[static_cast<size_t>(index)];
}

const TSdlJoystickData* TSdlJoystickList::Find(const QUuid& guid) const
{
    const auto found =
        std::find_if(FItems.begin(), FItems.end(), [&](const TSdlJoystickData& item) { return item.GUID == guid; });
    return found == FItems.end() ? nullptr : &*found;
}

TSdlJoystickInterface::TSdlJoystickInterface(QObject* owner, const QUuid& guid, const TTimerFactory& timers)
    : TAbstractJoystickInterface(owner, guid)
{
    FDevice = RunStep("Create", [&] {
        const TSdlJoystickData* item = DeviceList.Find(guid);
        if (!item) throw EBrondalo(QStringLiteral("No attached joystick has this identifier."));
        return std::make_unique<TSdlJoystick>(item->InstanceId);
    });
    FButtonCount = RunStep("DIDevice.GetCapabilities", [&] { return FDevice->ButtonCount(); });

    FPollTimer = timers();
    FPollTimer->SetInterval(PollInterval);
    FPollTimer->SetOnTimer([this] { Poll(); });
    FPollTimer->SetEnabled(true);
}

TSdlJoystickInterface::~TSdlJoystickInterface() = default;

int TSdlJoystickInterface::ButtonCount() const
{
    return FButtonCount;
}

void TSdlJoystickInterface::SetActive(bool active)
{
    FActive = active;
}

void TSdlJoystickInterface::ShowControlPanel()
{
}

void TSdlJoystickInterface::SendButtonStates()
{
    const int count = std::min(FButtonCount, ReportedButtons);
    for (int button = 0; button < count; ++button) ReportButton(button, FCurrentState[static_cast<size_t>(button)]);
}

void TSdlJoystickInterface::Poll()
{
    // A handler that runs a message loop must not start a second poll.
    if (FPolling) return;
    TPollingMark mark(FPolling);
    try {
        ReadState();
        ReportChanges();
    } catch (const EBrondalo& error) {
        ReportFailure(error.Message());
    } catch (const std::exception& error) {
        ReportFailure(QString::fromUtf8(error.what()));
    }
}

void TSdlJoystickInterface::ReadState()
{
    TSdlJoystick::Update();
    if (!FDevice->Attached()) return;
    const int count = std::min(FButtonCount, ReportedButtons);
    for (int button = 0; button < count; ++button)
        FCurrentState[static_cast<size_t>(button)] = FDevice->ButtonPressed(button);
}

void TSdlJoystickInterface::ReportChanges()
{
    for (size_t button = 0; button < FCurrentState.size(); ++button) {
        const bool pressed = FCurrentState[button];
        if (pressed == FPreviousState[button]) continue;
        // Taken as seen before the handlers run: a handler that fails is
        // reported once, not again at every poll for the same change, and
        // the buttons after it are reported by the next poll.
        FPreviousState[button] = pressed;
        ReportButton(static_cast<int>(button), pressed);
    }
}

void TSdlJoystickInterface::ReportButton(int button, bool pressed)
{
    // Copies, since a handler may assign the events anew while it runs.
    if (pressed) {
        if (const TJoystickButtonEvent handler = OnButtonDown) handler(this, button);
    } else {
        if (const TJoystickButtonEvent handler = OnButtonUp) handler(this, button);
    }
    if (const TJoystickButtonChangeEvent handler = OnButtonChange) handler(this, button, pressed);
}

void TSdlJoystickInterface::ReportFailure(const QString& message)
{
    if (const TJoystickErrorEvent handler = OnError)
        handler(this, message);
    else
        qWarning("%s", qUtf8Printable(message));
}

TJoystickInterfaceClass SdlJoystickInterfaceClass()
{
    return &SdlJoystickInterfaceType;
}

void StartSdlJoystickInterface()
{
    JoystickInterfaceClass = SdlJoystickInterfaceClass();
    DeviceList = TSdlJoystickList();
    try {
        Subsystem = std::make_unique<TSdlJoystickSubsystem>();
    } catch (const EBrondalo& error) {
        qWarning("SDL joystick subsystem: %s", qUtf8Printable(error.Message()));
        throw EBrondalo(QStringLiteral("Could not initialize DirectInput."));
    }
    for (const TSdlJoystickInfo& joystick : EnumerateSdlJoysticks())
        DeviceList.Add({joystick.GUID, joystick.Name, joystick.Name, joystick.InstanceId});
}

void StopSdlJoystickInterface()
{
    DeviceList = TSdlJoystickList();
    Subsystem.reset();
}
