/*
 * Keeps the registry of audio interfaces, a bounds-checked list whose entry 0 is the default. Also
 * builds the text form of that default interface's default device.
 */
#include "audio/AudioInterface.h"

#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"

TAudioInterfaceClass TAudioInterfaceList::Get(int index) const
{
    if (index < 0 || index >= Count())
        throw EBrondalo(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[static_cast<size_t>(index)];
}

void TAudioInterfaceList::Insert(int index, TAudioInterfaceClass item)
{
    // Count itself is a valid index here, and inserting there appends; Get accepts only 0 to Count
    // - 1.
    if (index < 0 || index > Count())
        throw EBrondalo(QStringLiteral("List index out of bounds (%1)").arg(index));
    FItems.insert(FItems.begin() + index, item);
}

TAudioInterfaceList& AudioInterfaceClasses()
{
    static TAudioInterfaceList registry;
    return registry;
}

QString DefaultAudioDevice()
{
    const TAudioInterfaceList& registry = AudioInterfaceClasses();
    if (registry.Count() == 0)
        throw EBrondalo(QStringLiteral("DefaultAudioDevice: No audio interface registered."));
    const TAudioInterfaceClass defaultInterface = registry.Get(0);
    // With the engine interface registered first, English gives BASS::"1"::"Default
    // Device"::0::44100.
    return defaultInterface->GetName() + QStringLiteral("::\"")
         + QString::number(defaultInterface->GetDefaultDevice()) + QStringLiteral("\"::\"")
         + _("Default Device") + QStringLiteral("\"::0::44100");
}
