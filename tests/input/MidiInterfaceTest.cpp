/*
 * Checks how PackMidiEventCode packs a device index and three MIDI bytes into one 32-bit event
 * code, and that a device index outside one byte raises a range error.
 */
#include "input/MidiInterface.h"
#include "platform/core/Errors.h"

#include <gtest/gtest.h>

namespace {

struct TPackCase {
    int Device;
    std::uint8_t Status, Data1, Data2;
    MidiEventCode Code;
};

TEST(MidiEventCode, PacksDeviceStatusAndDataHighestFirst)
{
    // The device takes the top byte, then status, Data1 and Data2 in turn, so device 1 with 0x90,
    // 0x3C, 0x64 gives 0x01903C64.
    const TPackCase cases[] = {
        {0, 0x90, 0x3C, 0x64, 0x00903C64},
        {1, 0x90, 0x3C, 0x64, 0x01903C64},
        {255, 0xF0, 0x00, 0x00, 0xFFF00000},
        {7, 0xFF, 0x7F, 0x7F, 0x07FF7F7F},
    };
    for (const TPackCase& c : cases)
        EXPECT_EQ(PackMidiEventCode(c.Device, c.Status, c.Data1, c.Data2), c.Code) << c.Device;
}

TEST(MidiEventCode, ADeviceIndexBeyondOneByteIsARangeError)
{
    for (int device : {256, -1}) {
        try {
            PackMidiEventCode(device, 0x90, 0, 0);
            ADD_FAILURE() << device;
        } catch (const EBrondalo& error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Range check error"));
        }
    }
}

}  // namespace
