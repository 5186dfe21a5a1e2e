/*
 * Tests the engine's device layer against a fake backend that InstallFakeBass puts in place. Each
 * fake device is given a name, a speaker count and the result its PCM gives when opened. Each test
 * installs a fresh fake, then drives BASS_GetDeviceDescription, BASS_Init, BASS_SetDevice,
 * BASS_GetInfo and BASS_Start, and reads each call's outcome through BASS_ErrorGetCode. The fake's
 * Enumerations and Probes counters show how often the engine asked the backend to list devices or
 * to open one, and its clock shows whether the silent device 0 is running.
 */
#include "platform/bass/Bass.h"
#include "support/FakeBassBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Engine numbers 1 and 2: an 8-speaker and a 2-speaker device, both of which open.
std::vector<TFakeBassDevice> TwoDevices()
{
    return {{"Built-in Audio", 8, BASS_OK}, {"USB Audio", 2, BASS_OK}};
}

}  // namespace

TEST(BassEngine, DescribesDevicesUntilNoneIsLeftAndEnumeratesOnce)
{
    const TFakeBass fake = InstallFakeBass(TwoDevices());
    EXPECT_STREQ(BASS_GetDeviceDescription(1), "Built-in Audio");
    EXPECT_STREQ(BASS_GetDeviceDescription(2), "USB Audio");
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
    // One past the last device gives null with BASS_ERROR_DEVICE; asking again afterwards still
    // reads the list taken the first time, so Enumerations stays at 1.
    EXPECT_EQ(BASS_GetDeviceDescription(3), nullptr);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    EXPECT_STREQ(BASS_GetDeviceDescription(1), "Built-in Audio");
    EXPECT_EQ(fake.Backend->Enumerations, 1);
}

TEST(BassEngine, SecondInitIsRefusedAndTheFirstRateStays)
{
    const TFakeBass fake = InstallFakeBass(TwoDevices());
    ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
    // The refused second call does not open the device again: Probes stays 1, and GetInfo still
    // reports 44100.
    EXPECT_FALSE(BASS_Init(1, 48000, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);

    BASS_INFO info{};
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.speakers, 8u);
    EXPECT_EQ(fake.Backend->Probes, 1);
}

TEST(BassEngine, RefusedInitialisationsLeaveTheDeviceUninitialised)
{
    struct TCase {
        int Device;
        std::uint32_t Rate;
        int Error;
    };
    const TCase cases[] = {
        {3, 44100, BASS_ERROR_DEVICE},    // past the last device
        {-1, 44100, BASS_ERROR_ILLPARAM},  // never the default device
        {1, 100'000'000, BASS_ERROR_ILLPARAM},
        {2, 44100, BASS_ERROR_DRIVER},    // its PCM does not open
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Device);
        // A fresh fake for each case, so no case sees a device another case initialised.
        InstallFakeBass({{"Built-in Audio", 2, BASS_OK}, {"Busy card", 2, BASS_ERROR_DRIVER}});
        EXPECT_FALSE(BASS_Init(c.Device, c.Rate, 0, nullptr, nullptr));
        EXPECT_EQ(BASS_ErrorGetCode(), c.Error);
        if (c.Device >= 0) {
            EXPECT_FALSE(BASS_SetDevice(static_cast<std::uint32_t>(c.Device)));
            // Devices 1 and 2 exist but stayed uninitialised, giving BASS_ERROR_INIT; device 3
            // does not exist, giving BASS_ERROR_DEVICE.
            EXPECT_EQ(BASS_ErrorGetCode(), c.Device <= 2 ? BASS_ERROR_INIT : BASS_ERROR_DEVICE);
        }
    }
}

TEST(BassEngine, DeviceThatFailedToOpenIsTriedAgain)
{
    const TFakeBass fake = InstallFakeBass({{"Busy card", 2, BASS_ERROR_DRIVER}});
    EXPECT_FALSE(BASS_Init(1, 44100, 0, nullptr, nullptr));
    // A failed open is not remembered: the second call opens the device again (Probes 2) and fails
    // the same way.
    EXPECT_FALSE(BASS_Init(1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DRIVER);
    EXPECT_EQ(fake.Backend->Probes, 2);
}

TEST(BassEngine, SetDeviceChoosesWhoseInformationIsRead)
{
    InstallFakeBass(TwoDevices());
    ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
    ASSERT_TRUE(BASS_Init(2, 48000, 0, nullptr, nullptr));

    BASS_INFO info{};
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.speakers, 2u);  // the device initialised last is current

    ASSERT_TRUE(BASS_SetDevice(1));
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.speakers, 8u);
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_TRUE(BASS_Start());
}

TEST(BassEngine, CallsWithoutAnInitialisedCurrentDeviceFail)
{
    InstallFakeBass(TwoDevices());
    BASS_INFO info{};
    EXPECT_FALSE(BASS_GetInfo(&info));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_Start());
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    // A device that does not exist reports BASS_ERROR_DEVICE even before anything is initialised.
    EXPECT_FALSE(BASS_SetDevice(5));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);

    ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(BASS_GetInfo(nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
}

TEST(BassEngine, LastErrorAndCurrentDeviceArePerThread)
{
    InstallFakeBass(TwoDevices());
    ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
    // Leaves BASS_ERROR_DEVICE as this thread's error; device 1 stays current here.
    EXPECT_FALSE(BASS_SetDevice(9));

    int otherError = -100;
    bool otherInfo = true;
    std::thread other([&] {
        BASS_INFO info{};
        otherInfo = BASS_GetInfo(&info);  // this thread has no current device
        otherError = BASS_ErrorGetCode();
    });
    other.join();

    EXPECT_FALSE(otherInfo);
    EXPECT_EQ(otherError, BASS_ERROR_INIT);
    // The other thread's failure did not overwrite this thread's error.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    BASS_INFO info{};
    EXPECT_TRUE(BASS_GetInfo(&info));
    // A successful call sets the error back to BASS_OK.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
}

TEST(BassEngine, SilentDeviceInitialisesWithoutTheBackendAndRunsItsClock)
{
    // No backend devices at all; device 0 still exists.
    const TFakeBass fake = InstallFakeBass({});
    EXPECT_EQ(BASS_GetDeviceDescription(1), nullptr);
    EXPECT_FALSE(fake.Clock->Running());

    ASSERT_TRUE(BASS_Init(0, 48000, 0, nullptr, nullptr));
    EXPECT_TRUE(fake.Clock->Running());
    BASS_INFO info{};
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.speakers, 2u);
    EXPECT_EQ(info.freq, 48000u);
    EXPECT_TRUE(BASS_Start());
    // Device 0 never goes through the backend: no probe, two speakers and the requested rate.
    EXPECT_EQ(fake.Backend->Probes, 0);

    EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
}
