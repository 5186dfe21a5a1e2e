/*
 * Tests the BASS audio interface against a fake engine, installed per test with a list of devices.
 * Each device has a name, a speaker count and the result of making it current. Device numbers
 * follow the engine's, with an extra silent device 0 in front. Channel choices come from speaker
 * pairs, and the names of device 0 and of the channels are translated. Several tests also check
 * what the interface did not do: probe and enumeration counts, the clock and the engine's last
 * error show whether a library call happened.
 */
#include "audio/BassAudio.h"
#include "model/BrondaloGlobals.h"
#include "platform/bass/Bass.h"
#include "platform/i18n/Gettext.h"
#include "support/FakeBassBackend.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The registered BASS interface object, used through its base class.
const TAudioInterface& Bass()
{
    return *TBassAudioInterface::Class();
}

// Copies the sorted list, in its order, into a QStringList for comparison.
QStringList Texts(const TSortedStringList& list)
{
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i) texts << list.Get(i);
    return texts;
}

}  // namespace

TEST(BassAudio, NamesItselfAndDefaultsToDeviceOne)
{
    EXPECT_EQ(Bass().GetDescription(), QStringLiteral("BASS.DLL"));
    EXPECT_EQ(Bass().GetName(), QStringLiteral("BASS"));
    EXPECT_EQ(Bass().GetDefaultDevice(), 1);
}

TEST(BassAudio, ListsTheSilentDeviceThenTheEngineDevices)
{
    UseLanguage(QStringLiteral("C"));
    InstallFakeBass({{"Built-in Audio", 2, BASS_OK}, {"USB Audio", 2, BASS_OK}});
    // Three devices: silent device 0, plus the two engine devices, which keep their order as 1 and
    // 2. Indexes outside 0..2 give an empty name.
    ASSERT_EQ(Bass().GetDeviceCount(), 3);
    EXPECT_EQ(Bass().GetDeviceName(0), QStringLiteral("Dummy (no sound output)"));
    EXPECT_EQ(Bass().GetDeviceName(1), QStringLiteral("Built-in Audio"));
    EXPECT_EQ(Bass().GetDeviceName(2), QStringLiteral("USB Audio"));
    EXPECT_EQ(Bass().GetDeviceName(3), QString());
    EXPECT_EQ(Bass().GetDeviceName(-1), QString());
}

TEST(BassAudio, CountsOnlyTheSilentDeviceWithoutOutputs)
{
    InstallFakeBass({});
    EXPECT_EQ(Bass().GetDeviceCount(), 1);
}

TEST(BassAudio, ChannelChoicesAreSpeakerPairsPlusDefault)
{
    // Pairs of speaker count and expected choices: one per stereo pair plus the default, so 6
    // speakers give 3 + 1 = 4. One speaker and zero speakers still give the default alone.
    const std::pair<int, int> cases[] = {{2, 2}, {4, 3}, {6, 4}, {8, 5}, {10, 6}, {12, 7}, {1, 1}, {0, 1}};
    for (const auto& [speakers, choices] : cases) {
        InstallFakeBass({{"Card", speakers, BASS_OK}});
        EXPECT_EQ(Bass().GetChannelCount(1), choices) << speakers << " speakers";
    }
}

TEST(BassAudio, ChannelNamesComeFromTheTableWhateverTheDevice)
{
    UseLanguage(QStringLiteral("C"));
    const std::pair<int, const char*> cases[] = {
        {0, "default"}, {1, "1/2 (front)"}, {2, "3/4 (rear)"}, {3, "5/6 (sub, center)"},
        {4, "7/8"},     {5, "9/10"},        {6, "?"},          {-1, "?"},
    };
    for (const auto& [channel, name] : cases) {
        // Device 1 exists and device 7 does not, yet both give the same names, so the table
        // ignores the device.
        EXPECT_EQ(Bass().GetChannelName(1, channel), QString::fromUtf8(name)) << channel;
        EXPECT_EQ(Bass().GetChannelName(7, channel), QString::fromUtf8(name)) << channel;
    }
}

TEST(BassAudio, SilentDeviceHasOneChoiceWithoutAnyLibraryCall)
{
    const TFakeBass fake = InstallFakeBass({{"Card", 8, BASS_OK}});
    EXPECT_FALSE(BASS_SetDevice(42));  // leaves an error code that any call would replace

    EXPECT_EQ(Bass().GetChannelCount(0), 1);

    // Device 0 is answered without the engine: its last error, the probe count, the clock and
    // device 0's uninitialised state all stay as they were.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
    EXPECT_EQ(fake.Backend->Probes, 0);
    EXPECT_FALSE(fake.Clock->Running());
    EXPECT_FALSE(BASS_SetDevice(0));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

TEST(BassAudio, DeviceThatCannotBeMadeCurrentHasOneChoice)
{
    InstallFakeBass({{"Surround card", 8, BASS_OK}, {"Busy card", 8, BASS_ERROR_DRIVER}});
    // Device 1 reports 8 speakers, which is 4 pairs, so 5 choices. Device 2 fails to become
    // current, and devices 3 and -1 do not exist; each of these falls back to one choice.
    ASSERT_EQ(Bass().GetChannelCount(1), 5);  // now the current device

    EXPECT_EQ(Bass().GetChannelCount(2), 1);
    EXPECT_EQ(Bass().GetChannelCount(3), 1);
    EXPECT_EQ(Bass().GetChannelCount(-1), 1);
}

TEST(BassAudio, ListingLeavesTheDeviceInitialisedAtItsRate)
{
    const TFakeBass fake = InstallFakeBass({{"Card", 6, BASS_OK}});
    EXPECT_EQ(Bass().GetChannelCount(1), 4);
    EXPECT_EQ(Bass().GetChannelCount(1), 4);
    // The second call for the same device reuses what the first probe found.
    EXPECT_EQ(fake.Backend->Probes, 1);

    // A second BASS_Init fails as already done, and the device runs at 44100, the rate the listing
    // initialised it with.
    EXPECT_FALSE(BASS_Init(1, 48000, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    BASS_INFO info{};
    ASSERT_TRUE(BASS_SetDevice(1));
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.freq, 44100u);
}

TEST(BassAudio, StartUpMadeItTheDefaultInterfaceWithoutTouchingDevices)
{
    const TFakeBass fake = InstallFakeBass({{"Card", 2, BASS_OK}});
    UseLanguage(QStringLiteral("C"));
    ASSERT_GE(AudioInterfaceClasses().Count(), 1);
    EXPECT_EQ(AudioInterfaceClasses().Get(0), TBassAudioInterface::Class());
    EXPECT_EQ(DefaultAudioDevice(), QStringLiteral("BASS::\"1\"::\"Default Device\"::0::44100"));
    // No enumeration means registering at start-up did not list devices; the default device string
    // uses the fixed default device 1.
    EXPECT_EQ(fake.Backend->Enumerations, 0);
}

TEST(BassAudioAlone, StartUpAddsItsExtensionsToTheSharedList)
{
    // Only the program's start-up fills this shared list; the six expected extensions are in
    // sorted order.
    ASSERT_NE(SupportedFileExtensions, nullptr);
    EXPECT_EQ(Texts(*SupportedFileExtensions),
              (QStringList{".mp2", ".mp3", ".mpa", ".ogg", ".wav", ".wma"}));
}

TEST(BassAudio, ExtensionsJoinAListThatHoldsOthersAlready)
{
    TSortedStringList extensions;
    extensions.Add(QStringLiteral(".MP3"));
    extensions.Add(QStringLiteral(".flac"));
    const TFakeBass fake = InstallFakeBass({{"Card", 2, BASS_OK}});

    // The list already holds .MP3 in capitals and .flac. The result keeps .MP3 as it was, adds no
    // lowercase .mp3 and sorts without regard to case.
    StartBassAudio(extensions);
    // The registry's state of the program's start-up comes back.
    AudioInterfaceClasses().Clear();
    AudioInterfaceClasses().Insert(0, TBassAudioInterface::Class());

    EXPECT_EQ(Texts(extensions), (QStringList{".flac", ".mp2", ".MP3", ".mpa", ".ogg", ".wav", ".wma"}));
    EXPECT_EQ(fake.Backend->Enumerations, 0);
}

TEST(BassAudio, GermanNamesOfDeviceZeroAndTheChannels)
{
    UseLanguage(QStringLiteral("de"));
    InstallFakeBass({{"Card", 2, BASS_OK}});
    EXPECT_EQ(Bass().GetDeviceName(0), QStringLiteral("Dummy (keine Tonausgabe)"));
    EXPECT_EQ(Bass().GetDeviceName(1), QStringLiteral("Card"));
    EXPECT_EQ(Bass().GetChannelName(1, 0), QStringLiteral("Standard"));
    EXPECT_EQ(Bass().GetChannelName(1, 1), QStringLiteral("1/2 (vorne)"));
    EXPECT_EQ(Bass().GetChannelName(1, 2), QStringLiteral("3/4 (hinten)"));
    EXPECT_EQ(Bass().GetChannelName(1, 3), QStringLiteral("5/6 (Subwoofer, Mitte)"));
    EXPECT_EQ(Bass().GetChannelName(1, 6), QStringLiteral("?"));
    // Back to C for the tests that run after this one.
    UseLanguage(QStringLiteral("C"));
}
