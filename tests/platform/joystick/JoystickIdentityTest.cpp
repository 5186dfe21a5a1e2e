/*
 * Tests how joysticks get stable identifiers. JoystickGUIDs turns a list of identity keys (bus,
 * vendor, product, version and location) into one UUID per key, and GUIDToString formats those
 * UUIDs. JoystickLocation reads a device node's physical place from a sysfs tree. The location
 * tests build their own sysfs under a temporary folder, so the lookups never read the system's.
 */
#include "platform/joystick/JoystickIdentity.h"
#include "platform/text/Guid.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <set>

namespace {

// A fixed key whose identifier is pinned below; a change to any of its five fields gives a
// different identifier.
const TJoystickIdentityKey Wingman{3, 0x046d, 0xc216, 0x0110, QStringLiteral("usb-0000:00:14.0-2/input0")};

// Stored sections are named after these identifiers: the value for a given
// device must never change between versions of the program.
TEST(JoystickIdentity, KnownDeviceKeepsItsIdentifier)
{
    EXPECT_EQ(GUIDToString(JoystickGUIDs({Wingman}).at(0)), "{FF6C9D81-B16B-5A1C-BB5E-CEB1D0968317}");
}

TEST(JoystickIdentity, EqualKeysGetDistinctIdentifiersAndTheFirstKeepsItsOwn)
{
    // Three equal keys in one call: the first must get the same identifier as the key alone, and
    // the others must differ from it and from each other.
    const std::vector<QUuid> guids = JoystickGUIDs({Wingman, Wingman, Wingman});
    ASSERT_EQ(guids.size(), 3u);
    EXPECT_EQ(guids[0], JoystickGUIDs({Wingman})[0]);
    EXPECT_EQ(GUIDToString(guids[1]), "{22CEB06B-F6AA-558A-B27B-29B852BE217E}");
    EXPECT_EQ(std::set<QUuid>(guids.begin(), guids.end()).size(), 3u);
}

TEST(JoystickIdentity, EveryPartOfTheKeyTellsDevicesApart)
{
    // Six copies of the key, where each copy from index 1 on differs in exactly one field; a field
    // left out of the identifier would produce a duplicate and a set smaller than six.
    std::vector<TJoystickIdentityKey> keys(6, Wingman);
    keys[1].Bus = 5;
    keys[2].Vendor = 0x046e;
    keys[3].Product = 0xc217;
    keys[4].Version = 0x0111;
    keys[5].Location = QStringLiteral("usb-0000:00:14.0-3/input0");
    std::set<QUuid> distinct;
    for (const TJoystickIdentityKey& key : keys) distinct.insert(JoystickGUIDs({key})[0]);
    EXPECT_EQ(distinct.size(), keys.size());
}

TEST(JoystickGUIDText, IsTheUpperCaseRegistryForm)
{
    // The fields come out in the order given, wrapped in braces and in upper-case hex.
    EXPECT_EQ(GUIDToString(QUuid(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"))),
              "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
}

// A sysfs tree of its own, holding the input devices a test declares.
class JoystickLocationTest : public ::testing::Test {
protected:
    void AddNode(const QString& node, const QByteArray& phys, const QByteArray& uniq)
    {
        // Mirrors the sysfs layout class/input/<node>/device, which holds the phys and uniq
        // attributes read for the location.
        const QString device = FSys.Path() + QStringLiteral("/class/input/") + node + QStringLiteral("/device");
        ASSERT_TRUE(QDir().mkpath(device));
        WriteFileBytes(device + QStringLiteral("/phys"), phys);
        WriteFileBytes(device + QStringLiteral("/uniq"), uniq);
    }

    // Resolves a device path against the fake sysfs root rather than the real one.
    QString Location(const QString& path) const { return JoystickLocation(path, FSys.Path()); }

    TTempDir FSys;
};

TEST_F(JoystickLocationTest, IsThePhysicalPlaceWhateverTheNodeNumber)
{
    // Trailing newlines as sysfs writes them; the expected location has them trimmed, and event9
    // matches event5 because only the physical place counts.
    AddNode("event5", "usb-0000:00:14.0-2/input0\n", "\n");
    AddNode("event9", "usb-0000:00:14.0-2/input0\n", "\n");
    AddNode("event6", "usb-0000:00:14.0-3/input0\n", "\n");

    EXPECT_EQ(Location("/dev/input/event5"), "usb-0000:00:14.0-2/input0");
    EXPECT_EQ(Location("/dev/input/event9"), Location("/dev/input/event5"));
    EXPECT_NE(Location("/dev/input/event6"), Location("/dev/input/event5"));
}

TEST_F(JoystickLocationTest, IncludesTheDevicesOwnSerial)
{
    AddNode("event7", "5c:f3:70:00:00:01\n", "e4:17:d8:00:00:02\n");
    AddNode("event8", "5c:f3:70:00:00:01\n", "e4:17:d8:00:00:03\n");

    // A non-empty uniq is appended after '#', so two devices at the same phys place but with
    // different serials get different locations.
    EXPECT_EQ(Location("/dev/input/event7"), "5c:f3:70:00:00:01#e4:17:d8:00:00:02");
    EXPECT_NE(Location("/dev/input/event8"), Location("/dev/input/event7"));
}

TEST_F(JoystickLocationTest, IsEmptyForAnythingButAKnownInputNode)
{
    AddNode("event5", "usb-0000:00:14.0-2/input0", "");
    // An empty path, a node missing from the tree, a path through '..', a non-input node, a
    // trailing slash and a bare node name all give an empty location.
    for (const char* path : {"", "/dev/input/event6", "/dev/input/../input/event5", "/dev/hidraw0",
                             "/dev/input/event5/", "event5"})
        EXPECT_EQ(Location(path), QString()) << path;
}

}  // namespace
