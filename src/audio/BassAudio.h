#pragma once

#include "audio/AudioInterface.h"
#include "platform/text/SortedStringList.h"

// The audio interface on our BASS-shaped engine: device 0 is the silent
// device, 1 and up the engine's output devices, 1 the default.
class TBassAudioInterface final : public TAudioInterface {
public:
    // The one descriptor object, which serves as the class reference.
    static TAudioInterfaceClass Class();

    QString GetDescription() const override;
    QString GetName() const override;
    int GetDeviceCount() const override;
    QString GetDeviceName(int index) const override;
    int GetDefaultDevice() const override;
    // Initialises the device at 44100 Hz to read its speakers (a device
    // initialised already keeps its first rate); 1 for device 0 and for a
    // device that cannot be initialised.
    int GetChannelCount(int device) const override;
    QString GetChannelName(int device, int channel) const override;
    TBrondaloSourcePtr CreateSource(const TOutputDevice& device, const QString& location) const override;

private:
    TBassAudioInterface() = default;
};

// Puts the interface at the front of the registry, making it the default,
// and adds the file extensions it plays. Opens no device.
void StartBassAudio(TSortedStringList& supportedFileExtensions);
