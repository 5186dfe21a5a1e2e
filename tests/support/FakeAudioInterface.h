#pragma once

#include "audio/AudioInterface.h"
#include "platform/core/Errors.h"

#include <QStringList>
#include <utility>
#include <vector>

// An audio interface without a library behind it: fixed devices, each with
// its number of channel choices, and channel names shared by all devices.
// A device with a negative channel count fails when asked for its channels,
// as a busy card does.
class TFakeAudioInterface : public TAudioInterface {
public:
    struct TDevice {
        QString Name;
        int Channels;
    };

    TFakeAudioInterface(QString name, QString description, std::vector<TDevice> devices, int defaultDevice,
                        QStringList channelNames)
        : FName(std::move(name)), FDescription(std::move(description)), FDevices(std::move(devices)),
          FDefault(defaultDevice), FChannelNames(std::move(channelNames))
    {
    }

    QString GetDescription() const override { return FDescription; }
    QString GetName() const override { return FName; }
    int GetDeviceCount() const override { return static_cast<int>(FDevices.size()); }
    QString GetDeviceName(int index) const override { return FDevices.at(static_cast<size_t>(index)).Name; }
    int GetDefaultDevice() const override { return FDefault; }
    int GetChannelCount(int device) const override
    {
        const int count = FDevices.at(static_cast<size_t>(device)).Channels;
        if (count < 0) throw EBrondalo(QStringLiteral("Device busy"));
        return count;
    }
    QString GetChannelName(int, int channel) const override { return FChannelNames.value(channel, QStringLiteral("?")); }
    TBrondaloSourcePtr CreateSource(const TOutputDevice&, const QString&) const override
    {
        throw EBrondalo(QStringLiteral("no sources"));
    }

private:
    QString FName;
    QString FDescription;
    std::vector<TDevice> FDevices;
    int FDefault;
    QStringList FChannelNames;
};

// Replaces the process's interface registry for the life of the object and
// puts the registered interfaces back afterwards.
class TAudioRegistryScope {
public:
    explicit TAudioRegistryScope(const std::vector<TAudioInterfaceClass>& interfaces)
    {
        TAudioInterfaceList& registry = AudioInterfaceClasses();
        for (int i = 0; i < registry.Count(); ++i) FSaved.push_back(registry.Get(i));
        Fill(interfaces);
    }
    ~TAudioRegistryScope() { Fill(FSaved); }
    TAudioRegistryScope(const TAudioRegistryScope&) = delete;
    TAudioRegistryScope& operator=(const TAudioRegistryScope&) = delete;

private:
    static void Fill(const std::vector<TAudioInterfaceClass>& interfaces)
    {
        TAudioInterfaceList& registry = AudioInterfaceClasses();
        registry.Clear();
        for (size_t i = 0; i < interfaces.size(); ++i) registry.Insert(static_cast<int>(i), interfaces[i]);
    }

    std::vector<TAudioInterfaceClass> FSaved;
};
