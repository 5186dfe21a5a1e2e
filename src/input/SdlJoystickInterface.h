#pragma once

#include "input/JoystickInterface.h"
#include "platform/core/Timer.h"

#include <QString>
#include <QUuid>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TSdlJoystick;

// One attached joystick as the start-up found it.
struct TSdlJoystickData {
    QUuid GUID;
    QString InstanceName;
    QString ProductName;
    // SDL's instance id: the device is opened by it, never by its index.
    std::int32_t InstanceId = -1;
};

// The attached joysticks in SDL's order, enumerated once at start-up:
// joysticks plugged in later are not seen until the program starts again.
class TSdlJoystickList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EBrondalo for an index outside the list.
    const TSdlJoystickData& Get(int index) const;
    // Null when no item has that identifier.
    const TSdlJoystickData* Find(const QUuid& guid) const;
    void Add(TSdlJoystickData item) { FItems.push_back(std::move(item)); }

private:
    std::vector<TSdlJoystickData> FItems;
};

// A joystick read through SDL. From the end of its construction until it is
// destroyed, it polls the device every 10 ms on the main thread and reports
// each button from 0 to 31 whose state changed since the previous poll, in
// ascending order. A press and a release between two polls go unnoticed. A
// device that was unplugged is not read any more: its buttons keep their
// last state and raise no events.
class TSdlJoystickInterface : public TAbstractJoystickInterface {
    Q_OBJECT
public:
    // Buttons above this number are counted but never reported.
    static constexpr int ReportedButtons = 32;
    static constexpr int PollInterval = 10;

    // Opens the listed joystick with that identifier and starts the poll
    // timer made by timers. Raises EBrondalo "<step>: <reason>".
    TSdlJoystickInterface(QObject* owner, const QUuid& guid, const TTimerFactory& timers);
    ~TSdlJoystickInterface() override;

    int ButtonCount() const override;
    void SetActive(bool active) override;
    // There is no control panel on this system: it does nothing, as it does
    // while the joystick is not active.
    void ShowControlPanel() override;

    // Reports the last polled state of every button once, pressed ones as
    // down and released ones as up, each followed by its change event;
    // neither polls nor changes what the next poll compares with.
    virtual void SendButtonStates();

private:
    void Poll();
    void ReadState();
    void ReportChanges();
    void ReportButton(int button, bool pressed);
    void ReportFailure(const QString& message);

    std::unique_ptr<TSdlJoystick> FDevice;
    int FButtonCount = 0;
    std::array<bool, ReportedButtons> FCurrentState{};
    std::array<bool, ReportedButtons> FPreviousState{};
    bool FPolling = false;
    // Declared last so that it goes first: no poll runs on a half-destroyed
    // object.
    std::unique_ptr<ITimer> FPollTimer;
};

// The class reference of the SDL implementation.
TJoystickInterfaceClass SdlJoystickInterfaceClass();

// Sets JoystickInterfaceClass, starts SDL's joystick subsystem and
// enumerates the attached joysticks. Raises EBrondalo "Could not initialize
// DirectInput." when the subsystem cannot start. A second start after a
// shut-down enumerates again.
void StartSdlJoystickInterface();
// Frees the device list and the unit's hold on the subsystem; open joystick
// objects keep their own.
void StopSdlJoystickInterface();
