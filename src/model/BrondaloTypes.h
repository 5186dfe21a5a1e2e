#pragma once

#include <cstdint>

// The states of a player. The ordinals are part of the shared vocabulary of
// the player, the playback controller and the event scripts: keep the order.
enum TPlayerState : std::uint8_t {
    PS_EMPTY,    // no item loaded
    PS_LOADED,   // an item is loaded, its source stands at the cue-in point
    PS_PLAYING,  // playing on the main output
    PS_FADING,   // a fade-out is running
    PS_EOF,      // reached its end (end of stream, cue-out or finished fade)
    PS_PFL,      // pre-fade listening
    PS_LOCKED,   // locked
    PS_ERROR,    // opening the source failed
    PS_PAUSED,   // paused
};
