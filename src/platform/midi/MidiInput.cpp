#include "platform/midi/MidiInput.h"

#include "platform/core/Errors.h"

#include <utility>

TMidiInput::TMidiInput(IMidiDriver& driver, int index, std::function<void()> onStored)
    : FOnStored(std::move(onStored)), FAssembler([this](TMidiShortMessage message) { Store(message); })
{
    if (index < 0 || index >= driver.DeviceCount())
        throw EBrondalo(QStringLiteral("Invalid device ID"));
    FConnection = driver.Open(index, *this);
}

TMidiInput::~TMidiInput()
{
    FConnection.reset();
}

int TMidiInput::MessageCount() const
{
    return static_cast<int>(FQueue.Count());
}

bool TMidiInput::TakeMessage(TMidiShortMessage& message)
{
    return FQueue.Pop(message);
}

void TMidiInput::ReceiveMidiBytes(const std::uint8_t* bytes, std::size_t count)
{
    FAssembler.Feed(bytes, count);
}

void TMidiInput::Store(TMidiShortMessage message)
{
    // A full buffer loses the new message; nobody is told, and the waiting
    // messages stay as they are.
    if (FQueue.Push(message) && FOnStored) FOnStored();
}
