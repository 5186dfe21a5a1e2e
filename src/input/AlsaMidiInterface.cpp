/*
 * Connects a MIDI driver's input to the main thread. The driver's thread only posts a notification
 * to a message target by its id, and the target's handler then runs NotifyMessages. Messages are
 * taken from the TMidiInput one by one and packed with the device index. The descriptor lists the
 * driver's devices and creates inputs, and its single static instance becomes the MIDI class at
 * start-up.
 */
#include "input/AlsaMidiInterface.h"

#include "platform/core/Errors.h"
#include "platform/midi/AlsaSequencerDriver.h"

namespace {

// The notification the driver's thread posts for each stored message.
constexpr unsigned MidiDataMessage = 1201;
// The error number of a bad device number, in the text operators know.
constexpr int BadDeviceIdCode = 2;

}  // namespace

TAlsaMidiInterface::TAlsaMidiInterface(QObject* owner, int deviceIndex, IMidiDriver& driver)
    : TAbstractMidiInterface(owner, deviceIndex),
      FTarget(std::make_unique<TMessageTarget>([this](unsigned, std::intptr_t, std::intptr_t) { MidiInputHandler(); }))
{
    // The lambda captures the target's id, not the object, so the driver thread touches nothing of
    // this object.
    const TMessageTargetId target = FTarget->Id();
    FInput = std::make_unique<TMidiInput>(driver, deviceIndex,
                                          [target] { TMessageTarget::Post(target, MidiDataMessage); });
}

TAlsaMidiInterface::~TAlsaMidiInterface()
{
    // The input goes first, so that the driver stops posting before the target that receives the
    // posts is destroyed.
    FInput.reset();
    FTarget.reset();
}

int TAlsaMidiInterface::MessageCount()
{
    return FInput->MessageCount();
}

MidiEventCode TAlsaMidiInterface::GetMessage()
{
    TMidiShortMessage message;
    // Empty queue: GetMessage is only valid while MessageCount is at least 1.
    if (!FInput->TakeMessage(message)) throw EBrondalo(QStringLiteral("No MIDI message is waiting"));
    return PackMidiEventCode(DeviceIndex(), message.Status, message.Data1, message.Data2);
}

void TAlsaMidiInterface::MidiInputHandler()
{
    NotifyMessages();
}

int TAlsaMidiInterfaceDescriptor::GetDeviceCount() const
{
    return FDriver.DeviceCount();
}

QString TAlsaMidiInterfaceDescriptor::GetDeviceName(int index) const
{
    if (index < 0 || index >= FDriver.DeviceCount())
        throw EBrondalo(QStringLiteral("WindowsMidiInterface: Error %1").arg(BadDeviceIdCode));
    return QString::fromStdString(FDriver.DeviceName(index));
}

TAbstractMidiInterface* TAlsaMidiInterfaceDescriptor::Create(QObject* owner, int deviceIndex) const
{
    return new TAlsaMidiInterface(owner, deviceIndex, FDriver);
}

TMidiInterfaceClass AlsaMidiInterfaceClass()
{
    // Created on its first call and kept for the rest of the program; its address serves as the
    // class reference.
    static const TAlsaMidiInterfaceDescriptor descriptor(AlsaSequencerDriver());
    return &descriptor;
}

void StartAlsaMidiInterface()
{
    MidiInterfaceClass = AlsaMidiInterfaceClass();
}
