/*
 * Wraps SDL's joystick subsystem. Each TSdlJoystickSubsystem pairs one init with one quit.
 * EnumerateSdlJoysticks lists the attached devices with identifiers built from their identity
 * keys, and TSdlJoystick opens one device by instance id and reads its buttons after Update polls
 * the devices.
 */
#include "platform/joystick/SdlJoysticks.h"

#include "platform/core/Errors.h"
#include "platform/joystick/JoystickIdentity.h"

#include <SDL.h>

namespace {

EBrondalo SdlError()
{
    return EBrondalo(QString::fromUtf8(SDL_GetError()));
}

QString FromSdl(const char* text)
{
    // SDL gives null where it has no name or path; the resulting empty string makes
    // JoystickLocation return an empty location.
    return text ? QString::fromUtf8(text) : QString();
}

TJoystickIdentityKey IdentityKeyOf(int deviceIndex)
{
    const SDL_JoystickGUID sdlGuid = SDL_JoystickGetDeviceGUID(deviceIndex);
    TJoystickIdentityKey key;
    // The first two bytes of SDL's GUID are the bus type, little-endian.
    key.Bus = static_cast<std::uint16_t>(sdlGuid.data[0] | (sdlGuid.data[1] << 8));
    key.Vendor = SDL_JoystickGetDeviceVendor(deviceIndex);
    key.Product = SDL_JoystickGetDeviceProduct(deviceIndex);
    key.Version = SDL_JoystickGetDeviceProductVersion(deviceIndex);
    key.Location = JoystickLocation(FromSdl(SDL_JoystickPathForIndex(deviceIndex)));
    return key;
}

}  // namespace

TSdlJoystickSubsystem::TSdlJoystickSubsystem()
{
    // The hints are set before the subsystem starts, since initialisation is when SDL reads them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) throw SdlError();
    SDL_JoystickEventState(SDL_IGNORE);
}

TSdlJoystickSubsystem::~TSdlJoystickSubsystem()
{
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

std::vector<TSdlJoystickInfo> EnumerateSdlJoysticks()
{
    const int count = SDL_NumJoysticks();
    std::vector<TSdlJoystickInfo> joysticks;
    std::vector<TJoystickIdentityKey> keys;
    // All keys are gathered before any identifier is made, because a duplicate key's ordinal
    // depends on the keys before it in the list.
    for (int i = 0; i < count; ++i) {
        TSdlJoystickInfo info;
        info.InstanceId = SDL_JoystickGetDeviceInstanceID(i);
        info.Name = FromSdl(SDL_JoystickNameForIndex(i));
        joysticks.push_back(info);
        keys.push_back(IdentityKeyOf(i));
    }
    const std::vector<QUuid> guids = JoystickGUIDs(keys);
    for (size_t i = 0; i < joysticks.size(); ++i) joysticks[i].GUID = guids[i];
    return joysticks;
}

TSdlJoystick::TSdlJoystick(std::int32_t instanceId)
{
    // The FSubsystem member has already started by this point. Opening needs the current device
    // index, so the instance id is searched for among the indices.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instanceId) {
            FJoystick = SDL_JoystickOpen(i);
            if (!FJoystick) throw SdlError();
            return;
        }
    }
    throw EBrondalo(QStringLiteral("The joystick is not attached any more."));
}

TSdlJoystick::~TSdlJoystick()
{
    // The member reference on the subsystem is released only after this body runs, so the device
    // is closed while the subsystem is still running.
    SDL_JoystickClose(FJoystick);
}

void TSdlJoystick::Update()
{
    SDL_JoystickUpdate();
}

int TSdlJoystick::ButtonCount() const
{
    const int count = SDL_JoystickNumButtons(FJoystick);
    // SDL reports failure as a negative count.
    if (count < 0) throw SdlError();
    return count;
}

bool TSdlJoystick::Attached() const
{
    return SDL_JoystickGetAttached(FJoystick) == SDL_TRUE;
}

bool TSdlJoystick::ButtonPressed(int button) const
{
    return SDL_JoystickGetButton(FJoystick, button) != 0;
}
