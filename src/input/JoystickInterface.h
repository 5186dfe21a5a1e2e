#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>

class TAbstractJoystickInterface;

// Buttons are numbered from 0.
using TJoystickButtonEvent = std::function<void(TAbstractJoystickInterface* sender, int button)>;
using TJoystickButtonChangeEvent =
    std::function<void(TAbstractJoystickInterface* sender, int button, bool pressed)>;
using TJoystickErrorEvent = std::function<void(TAbstractJoystickInterface* sender, const QString& message)>;

// One opened joystick or game port: it counts its buttons and reports their
// presses and releases as events on the main thread. Objects are created
// through JoystickInterfaceClass, owned by their owner or, without one, by
// the caller. An event handler must not destroy the object it is called by
// (deleteLater does).
class TAbstractJoystickInterface : public QObject {
    Q_OBJECT
public:
    // False after creation; the control panel opens only while it is true.
    bool Active() const { return FActive; }
    // The identifier the object was opened with.
    const QUuid& DeviceGUID() const { return FDeviceGUID; }

    virtual int ButtonCount() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual void ShowControlPanel() = 0;

    // Assigned by the user of the object at any time. For one button the
    // down or up event comes first, then the change event.
    TJoystickButtonEvent OnButtonDown;
    TJoystickButtonEvent OnButtonUp;
    TJoystickButtonChangeEvent OnButtonChange;
    // A failure while the object reads its device on its own, such as an
    // event handler that raised: reading runs from a timer, which no
    // exception may leave. Without a handler the message goes to the
    // warning log. The handler itself must not raise.
    TJoystickErrorEvent OnError;

protected:
    TAbstractJoystickInterface(QObject* owner, const QUuid& guid);

    bool FActive = false;

private:
    QUuid FDeviceGUID;
};

// A joystick implementation as a class: the device list that it enumerated
// once at start-up, and the construction of its objects. Each
// implementation is one immutable object whose address is the class
// reference.
class TJoystickInterfaceType {
public:
    virtual ~TJoystickInterfaceType() = default;

    virtual int GetDeviceCount() const = 0;
    // Raise EBrondalo for an index outside the device list.
    virtual QString GetDeviceName(int index) const = 0;
    virtual QUuid GetDeviceGUID(int index) const = 0;
    // Opens the joystick with that identifier and starts reading it. The
    // object belongs to owner, or to the caller when owner is null. Raises
    // EBrondalo "<step>: <reason>" when the joystick cannot be opened.
    virtual TAbstractJoystickInterface* Create(QObject* owner, const QUuid& guid) const = 0;
};

using TJoystickInterfaceClass = const TJoystickInterfaceType*;

// The implementation in use. Until the start-up of the joystick unit sets
// it, every operation raises "Abstract Error".
extern TJoystickInterfaceClass JoystickInterfaceClass;
