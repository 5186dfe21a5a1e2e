#pragma once

#include "platform/joystick/SdlJoysticks.h"

#include <SDL.h>

#include <vector>

// SDL virtual joysticks, attached before the joystick unit starts again, as
// if they had been plugged in when the program started. The object holds a
// subsystem reference of its own, so the devices outlive the restart; they
// are unplugged with the object, and the unit started again without them.
class TVirtualJoysticks {
public:
    struct TJoystick {
        const char* Name;
        int Buttons;
    };

    TVirtualJoysticks() = default;
    ~TVirtualJoysticks();
    TVirtualJoysticks(const TVirtualJoysticks&) = delete;
    TVirtualJoysticks& operator=(const TVirtualJoysticks&) = delete;

    // Raises EBrondalo with SDL's message when a device cannot be attached.
    void AttachAndRestart(const std::vector<TJoystick>& joysticks);
    // The test's own handle of an attached device, by attach order.
    SDL_Joystick* Handle(int joystick) const { return FHandles.at(static_cast<size_t>(joystick)); }

private:
    TSdlJoystickSubsystem FSdl;
    std::vector<SDL_Joystick*> FHandles;
};
