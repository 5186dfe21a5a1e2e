#pragma once

#include <QString>
#include <QUuid>
#include <cstdint>
#include <vector>

// What tells one joystick from another across runs: the kind of device and
// where it is plugged in. Assignments are stored under the identifier made
// from it, so it must not change when the program restarts or the device is
// plugged into the same port again.
struct TJoystickIdentityKey {
    std::uint16_t Bus = 0;
    std::uint16_t Vendor = 0;
    std::uint16_t Product = 0;
    std::uint16_t Version = 0;
    // Empty where the device has no physical place (a virtual joystick).
    QString Location;
};

// The physical place of an input device node such as "/dev/input/event5":
// the kernel's "phys" of its input device (bus topology, the same for the
// same port) and its "uniq" (a serial number or address, where the device
// has one), read below sysfsRoot. The node's own number is handed out anew
// at every plug and cannot serve. Empty for a path that is not an input
// node, or when sysfs does not know it.
QString JoystickLocation(const QString& deviceNode, const QString& sysfsRoot = QStringLiteral("/sys"));

// One identifier per key, in order: a name-based UUID (version 5, SHA-1) of
// the key. A key equal to an earlier one, as two virtual joysticks give, is
// hashed with its ordinal added, so no two devices share an identifier and
// the first keeps the one it has when it is alone.
std::vector<QUuid> JoystickGUIDs(const std::vector<TJoystickIdentityKey>& keys);
