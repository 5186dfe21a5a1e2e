#pragma once

#include <cstdint>

// The gain of a stream as a function of the device's frame count: constant,
// or moving in a straight line from one gain to another over a span of
// frames. A new movement starts where the gain is at that moment, and is
// anchored to the first frame mixed after it was asked for, so that no
// part of it is lost to a block already under way.
class TVolumeRamp {
public:
    explicit TVolumeRamp(float gain = 1.0f) : FFrom(gain), FTo(gain) {}

    // Moves from the gain at frame now to target over frames frames; 0
    // frames sets the target at once.
    void MoveTo(std::int64_t now, float target, std::int64_t frames);
    // Fixes the start of a movement asked for at the first frame mixed.
    void Anchor(std::int64_t frame)
    {
        if (FStart < 0) FStart = frame;
    }

    float GainAt(std::int64_t frame) const;
    float Target() const { return FTo; }
    // Whether the gain changes anywhere in [frame, frame + count).
    bool MovesWithin(std::int64_t frame, std::int64_t count) const;
    // The frame at which the target is reached; for an anchored movement.
    std::int64_t End() const { return FStart + FLength; }

private:
    float FFrom;
    float FTo;
    std::int64_t FStart = 0;  // -1 until anchored
    std::int64_t FLength = 0;
};
