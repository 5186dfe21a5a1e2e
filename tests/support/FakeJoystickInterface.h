#pragma once

#include "input/JoystickInterface.h"

#include <QString>
#include <QUuid>
#include <vector>

// A joystick class without hardware: a device list the test writes, whose
// devices can be made to fail when opened or when asked for their buttons.
struct TFakeJoystickDevice {
    enum class TFailure { None, Create, ButtonCount };

    QString Name;
    QUuid GUID;
    int Buttons = 0;
    TFailure Failure = TFailure::None;
};

class TFakeJoystick : public TAbstractJoystickInterface {
public:
    TFakeJoystick(QObject* owner, const TFakeJoystickDevice& device);

    int ButtonCount() const override;
    void SetActive(bool active) override { FActive = active; }
    void ShowControlPanel() override {}

private:
    TFakeJoystickDevice FDevice;
};

class TFakeJoystickClass : public TJoystickInterfaceType {
public:
    explicit TFakeJoystickClass(std::vector<TFakeJoystickDevice> devices) : FDevices(std::move(devices)) {}

    int GetDeviceCount() const override { return static_cast<int>(FDevices.size()); }
    QString GetDeviceName(int index) const override { return Device(index).Name; }
    QUuid GetDeviceGUID(int index) const override { return Device(index).GUID; }
    TAbstractJoystickInterface* Create(QObject* owner, const QUuid& guid) const override;

    // The owner of every object created, in order.
    mutable std::vector<QObject*> Owners;

private:
    const TFakeJoystickDevice& Device(int index) const;

    std::vector<TFakeJoystickDevice> FDevices;
};
