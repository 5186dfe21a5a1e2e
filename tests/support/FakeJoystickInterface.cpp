/*
 * Fake joysticks are built from the test's device list. Create finds the device by GUID, records
 * the owner and wraps a copy of that device. The copy's scripted failure then decides whether
 * opening it or asking for its buttons throws.
 */
#include "support/FakeJoystickInterface.h"

#include "platform/core/Errors.h"

TFakeJoystick::TFakeJoystick(QObject* owner, const TFakeJoystickDevice& device)
    : TAbstractJoystickInterface(owner, device.GUID), FDevice(device)
{
}

int TFakeJoystick::ButtonCount() const
{
    if (FDevice.Failure == TFakeJoystickDevice::TFailure::ButtonCount)
        throw EBrondalo(QStringLiteral("GetCapabilities: device lost"));
    return FDevice.Buttons;
}

TAbstractJoystickInterface* TFakeJoystickClass::Create(QObject* owner, const QUuid& guid) const
{
    // The first device with a matching GUID is used. Owners grows only when an object is made; an
    // unknown GUID throws.
    for (const TFakeJoystickDevice& device : FDevices) {
        if (device.GUID != guid) continue;
        if (device.Failure == TFakeJoystickDevice::TFailure::Create)
            throw EBrondalo(QStringLiteral("CreateDevice: device busy"));
        Owners.push_back(owner);
        return new TFakeJoystick(owner, device);
    }
    throw EBrondalo(QStringLiteral("CreateDevice: no such device"));
}

const TFakeJoystickDevice& TFakeJoystickClass::Device(int index) const
{
    if (index < 0 || index >= GetDeviceCount()) throw EBrondalo(QStringLiteral("Joystick index out of range"));
    return FDevices[static_cast<size_t>(index)];
}
