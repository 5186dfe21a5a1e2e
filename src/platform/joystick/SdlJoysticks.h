#pragma once

#include <QString>
#include <QUuid>
#include <cstdint>
#include <vector>

struct _SDL_Joystick;

// SDL's joystick subsystem as the joystick input uses it. Everything here
// runs on the main thread.

// One reference on the subsystem. The first one starts it with the settings
// this program needs: no signal handlers of SDL's own (they would stop
// Ctrl+C and SIGTERM from ending the program), the kernel's event devices
// rather than HIDAPI (whose names, identifiers and button numbers differ
// between library versions), buttons read in the background whatever
// window has the focus, and no joystick events queued, since nothing takes
// them out of the queue: the state is polled instead. Raises EBrondalo with
// SDL's message when the subsystem cannot start.
class TSdlJoystickSubsystem {
public:
    TSdlJoystickSubsystem();
    ~TSdlJoystickSubsystem();
    TSdlJoystickSubsystem(const TSdlJoystickSubsystem&) = delete;
    TSdlJoystickSubsystem& operator=(const TSdlJoystickSubsystem&) = delete;
};

struct TSdlJoystickInfo {
    // SDL's number for the device while it stays attached; device indices
    // shift when another device goes away, instance ids do not.
    std::int32_t InstanceId = -1;
    QString Name;
    // Stable across runs and distinct among the attached devices.
    QUuid GUID;
};

// The joysticks attached now, in SDL's order. Needs a subsystem reference.
std::vector<TSdlJoystickInfo> EnumerateSdlJoysticks();

// One opened joystick. It holds a subsystem reference of its own, so it
// stays valid when the unit that enumerated it has shut down.
class TSdlJoystick {
public:
    // Raises EBrondalo with SDL's message when the device is not attached
    // any more or cannot be opened.
    explicit TSdlJoystick(std::int32_t instanceId);
    ~TSdlJoystick();
    TSdlJoystick(const TSdlJoystick&) = delete;
    TSdlJoystick& operator=(const TSdlJoystick&) = delete;

    // Takes in what the devices reported since the last call; the states
    // read afterwards are the new ones.
    static void Update();

    // Raises EBrondalo with SDL's message.
    int ButtonCount() const;
    // False once the device was unplugged. SDL then gives every button as
    // released, which the device never reported, so a detached device must
    // not be read.
    bool Attached() const;
    bool ButtonPressed(int button) const;

private:
    TSdlJoystickSubsystem FSubsystem;
    _SDL_Joystick* FJoystick = nullptr;
};
