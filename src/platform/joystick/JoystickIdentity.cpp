/*
 * Derives lasting joystick identifiers. JoystickLocation reads a device's sysfs attributes into a
 * location string, and JoystickGUIDs hashes each key, location included, into a version 5 UUID,
 * adding an ordinal where keys repeat.
 */
#include "platform/joystick/JoystickIdentity.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The namespace of all joystick identifiers; changing it would orphan every
// stored joystick section.
const QUuid JoystickNamespace(QStringLiteral("{ad93ac0f-1ca8-4492-a88c-7afb8c30219d}"));

QString ReadAttribute(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // An attribute that cannot be opened reads as empty; trimming drops surrounding whitespace
    // such as a line end after the value.
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString Hex4(std::uint16_t value)
{
    // Four lowercase hex digits, zero padded: 0x45E gives "045e", so equal fields always produce
    // the same name.
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

QUuid IdentityOf(const TJoystickIdentityKey& key, int ordinal)
{
    QString name = QStringLiteral("bus=") + Hex4(key.Bus) + QStringLiteral(";vendor=") + Hex4(key.Vendor)
                 + QStringLiteral(";product=") + Hex4(key.Product) + QStringLiteral(";version=")
                 + Hex4(key.Version) + QStringLiteral(";location=") + key.Location;
    // Ordinal 1 adds nothing, so a key's first identifier does not depend on whether duplicates
    // exist.
    if (ordinal > 1) name += QStringLiteral(";ordinal=") + QString::number(ordinal);
    return QUuid::createUuidV5(JoystickNamespace, name.toUtf8());
}

}  // namespace

QString JoystickLocation(const QString& deviceNode, const QString& sysfsRoot)
{
    // Only a plain node name may reach the sysfs path.
    static const QRegularExpression inputNode(QStringLiteral("^/dev/input/([a-z]+[0-9]+)$"));
    const QRegularExpressionMatch match = inputNode.match(deviceNode);
    // The pattern takes lowercase letters followed by digits, so "/dev/input/event5" gives
    // "event5", while a path with "/" or ".." after the folder matches nothing.
    if (!match.hasMatch()) return {};

    const QString device = sysfsRoot + QStringLiteral("/class/input/") + match.captured(1) + QStringLiteral("/device/");
    const QString phys = ReadAttribute(device + QStringLiteral("phys"));
    const QString uniq = ReadAttribute(device + QStringLiteral("uniq"));
    if (uniq.isEmpty()) return phys;
    // phys "p" and uniq "u" give "p#u"; an unreadable phys with a uniq gives "#u".
    return phys + QLatin1Char('#') + uniq;
}

std::vector<QUuid> JoystickGUIDs(const std::vector<TJoystickIdentityKey>& keys)
{
    std::vector<QUuid> guids;
    guids.reserve(keys.size());
    for (const TJoystickIdentityKey& key : keys) {
        int ordinal = 1;
        QUuid guid = IdentityOf(key, ordinal);
        while (std::find(guids.begin(), guids.end(), guid) != guids.end()) guid = IdentityOf(key, ++ordinal);
        guids.push_back(guid);
    }
    return guids;
}
