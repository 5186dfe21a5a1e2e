/*
 * Tests the process-wide audio interface registry and DefaultAudioDevice, using a minimal
 * interface whose name and default device decide the result. The fixture empties the registry
 * before each test and restores the saved entries in their order afterwards, so each test sees
 * only the interfaces it inserts. DefaultAudioDevice takes the interface at index 0 and builds
 * NAME::"device"::"Default Device"::0::44100, with the device name translated.
 * TOutputDevice::SetText splits that string back into its fields.
 */
#include "audio/AudioInterface.h"
#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fixed answers apart from name and default device; CreateSource throws, so no test can get a
// source from this interface.
class TNamedInterface : public TAudioInterface {
public:
    TNamedInterface(QString name, int defaultDevice) : FName(std::move(name)), FDefault(defaultDevice) {}
    QString GetDescription() const override { return FName + ".DLL"; }
    QString GetName() const override { return FName; }
    int GetDeviceCount() const override { return 2; }
    QString GetDeviceName(int) const override { return {}; }
    int GetDefaultDevice() const override { return FDefault; }
    int GetChannelCount(int) const override { return 1; }
    QString GetChannelName(int, int) const override { return {}; }
    TBrondaloSourcePtr CreateSource(const TOutputDevice&, const QString&) const override
    {
        throw EBrondalo("no sources");
    }

private:
    QString FName;
    int FDefault;
};

// Empties the process's registry for a test and restores it afterwards.
class AudioInterfaceRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copies every entry before clearing, so TearDown can put back whatever was registered
        // before the test.
        for (int i = 0; i < AudioInterfaceClasses().Count(); ++i) FSaved.push_back(AudioInterfaceClasses().Get(i));
        AudioInterfaceClasses().Clear();
    }
    void TearDown() override
    {
        AudioInterfaceClasses().Clear();
        // Inserting at 0, 1, 2 and so on puts the entries back in their saved order.
        for (size_t i = 0; i < FSaved.size(); ++i)
            AudioInterfaceClasses().Insert(static_cast<int>(i), FSaved[i]);
        // Tests may switch to German, and later tests expect the C texts.
        UseLanguage("C");
    }

private:
    std::vector<TAudioInterfaceClass> FSaved;
};

TEST_F(AudioInterfaceRegistry, DefaultDeviceNeedsAnInterface)
{
    try {
        DefaultAudioDevice();
        ADD_FAILURE() << "no exception";
    } catch (const EBrondalo& error) {
        EXPECT_EQ(error.Message(), "DefaultAudioDevice: No audio interface registered.");
    }
}

TEST_F(AudioInterfaceRegistry, TheInterfaceRegisteredLastIsTheDefault)
{
    const TNamedInterface first("FIRST", 3);
    const TNamedInterface second("BASS", 1);
    AudioInterfaceClasses().Insert(0, &first);
    EXPECT_EQ(DefaultAudioDevice(), R"(FIRST::"3"::"Default Device"::0::44100)");

    // Inserting at index 0 pushes FIRST to index 1. DefaultAudioDevice follows index 0, which is
    // now BASS with its default device 1.
    AudioInterfaceClasses().Insert(0, &second);
    EXPECT_EQ(AudioInterfaceClasses().Count(), 2);
    EXPECT_EQ(AudioInterfaceClasses().Get(1), &first);
    EXPECT_EQ(DefaultAudioDevice(), R"(BASS::"1"::"Default Device"::0::44100)");

    TOutputDevice device;
    device.SetText(DefaultAudioDevice());
    EXPECT_EQ(device.InterfaceName, "BASS");
    EXPECT_EQ(device.DeviceID, "1");
    EXPECT_EQ(device.DeviceName, "Default Device");
    EXPECT_EQ(device.Channel, 0);
    EXPECT_EQ(device.SampleRate, 44100);
}

TEST_F(AudioInterfaceRegistry, DeviceNameFollowsTheLanguageOfTheCall)
{
    const TNamedInterface bass("BASS", 1);
    AudioInterfaceClasses().Insert(0, &bass);
    UseLanguage("de");
    // The device name is translated when DefaultAudioDevice is called, not when the interface was
    // inserted. fromUtf8 is needed because the expected text has a non-ASCII letter.
    EXPECT_EQ(DefaultAudioDevice(), QString::fromUtf8(R"(BASS::"1"::"Standardgerät"::0::44100)"));
    UseLanguage("C");
    EXPECT_EQ(DefaultAudioDevice(), R"(BASS::"1"::"Default Device"::0::44100)");
}

TEST_F(AudioInterfaceRegistry, BadIndexRaises)
{
    // With the registry empty, index 0 is out of range, and inserting at 1 is past the end, where
    // only 0 is allowed.
    EXPECT_THROW(AudioInterfaceClasses().Get(0), EBrondalo);
    EXPECT_THROW(AudioInterfaceClasses().Insert(1, nullptr), EBrondalo);
}

}  // namespace
