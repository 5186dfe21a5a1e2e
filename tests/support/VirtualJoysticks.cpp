#include "support/VirtualJoysticks.h"

#include "input/SdlJoystickInterface.h"
#include "platform/core/Errors.h"

TVirtualJoysticks::~TVirtualJoysticks()
{
    // Detached as well as closed: an attached device would stay plugged in
    // for every later test of the process.
    for (SDL_Joystick* handle : FHandles) {
        const SDL_JoystickID instance = SDL_JoystickInstanceID(handle);
        SDL_JoystickClose(handle);
        for (int index = SDL_NumJoysticks() - 1; index >= 0; --index)
            if (SDL_JoystickGetDeviceInstanceID(index) == instance) SDL_JoystickDetachVirtual(index);
    }
    // The joystick unit enumerates once per start: started again, it no
    // longer lists the devices just unplugged to the tests that follow.
    if (!FHandles.empty()) {
        StopSdlJoystickInterface();
        StartSdlJoystickInterface();
    }
}

void TVirtualJoysticks::AttachAndRestart(const std::vector<TJoystick>& joysticks)
{
    StopSdlJoystickInterface();
    for (const TJoystick& joystick : joysticks) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.nbuttons = static_cast<Uint16>(joystick.Buttons);
        desc.name = joystick.Name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        SDL_Joystick* handle = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!handle) throw EBrondalo(QString::fromUtf8(SDL_GetError()));
        FHandles.push_back(handle);
    }
    StartSdlJoystickInterface();
}
