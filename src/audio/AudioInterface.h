#pragma once

#include "audio/BrondaloSource.h"
#include "audio/OutputDevice.h"

#include <QString>
#include <vector>

// One audio library as the system sees it. An interface is a class, not an
// object, in the design this follows: each implementation is one immutable
// descriptor object whose address serves as the class reference.
class TAudioInterface {
public:
    virtual ~TAudioInterface() = default;

    virtual QString GetDescription() const = 0;
    // The key stored in TOutputDevice::InterfaceName; no white space.
    virtual QString GetName() const = 0;
    virtual int GetDeviceCount() const = 0;
    virtual QString GetDeviceName(int index) const = 0;
    virtual int GetDefaultDevice() const = 0;
    // At least 1; choice 0 is the device's default output.
    virtual int GetChannelCount(int device) const = 0;
    virtual QString GetChannelName(int device, int channel) const = 0;
    // A new source, opened on device at location ("file://" + path, or a
    // URL); raises with the library's message when it cannot be opened.
    virtual TBrondaloSourcePtr CreateSource(const TOutputDevice& device, const QString& location) const = 0;
};

using TAudioInterfaceClass = const TAudioInterface*;

// The registered interfaces in order; entry 0 is the default. Filled during
// start-up only, read afterwards.
class TAudioInterfaceList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TAudioInterfaceClass Get(int index) const;  // raises on a bad index
    void Insert(int index, TAudioInterfaceClass item);
    void Clear() { FItems.clear(); }

private:
    std::vector<TAudioInterfaceClass> FItems;
};

TAudioInterfaceList& AudioInterfaceClasses();

// The text form of the default device of the default interface, with the
// device name "Default Device" in the current language.
QString DefaultAudioDevice();
