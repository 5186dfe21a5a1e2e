/*
 * Supplies a placeholder descriptor whose operations all throw, the packing of received messages
 * into one 32-bit code, and the notification step shared by MIDI inputs.
 */
#include "input/MidiInterface.h"

#include "platform/core/Errors.h"

namespace {

class TAbstractMidiInterfaceDescriptor final : public TMidiInterfaceDescriptor {
public:
    int GetDeviceCount() const override { throw AbstractError(); }
    QString GetDeviceName(int) const override { throw AbstractError(); }
    TAbstractMidiInterface* Create(QObject*, int) const override { throw AbstractError(); }

private:
    static EBrondalo AbstractError() { return EBrondalo(QStringLiteral("Abstract Error")); }
};

const TAbstractMidiInterfaceDescriptor AbstractDescriptor;

}  // namespace

TMidiInterfaceClass MidiInterfaceClass = &AbstractDescriptor;

TMidiInterfaceClass AbstractMidiInterfaceClass()
{
    return &AbstractDescriptor;
}

MidiEventCode PackMidiEventCode(int deviceIndex, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    if (deviceIndex < 0 || deviceIndex > 255) throw EBrondalo(QStringLiteral("Range check error"));
    // Device 2, status 0x90, data 60 and 100 give 0x02903C64.
    return static_cast<MidiEventCode>(deviceIndex) << 24 | static_cast<MidiEventCode>(status) << 16
         | static_cast<MidiEventCode>(data1) << 8 | data2;
}

TAbstractMidiInterface::TAbstractMidiInterface(QObject* owner, int deviceIndex)
    : QObject(owner), FDeviceIndex(deviceIndex)
{
}

void TAbstractMidiInterface::NotifyMessages()
{
    // Returns when no handler is set or nothing is waiting, and waiting messages stay queued.
    if (!FOnMessage || MessageCount() < 1) return;
    // A copy, since the handler may assign another handler or free this object.
    const TMessageEvent handler = FOnMessage;
    handler(this);
}
