/*
 * Computes a stream's gain along the device frame count. MoveTo leaves a movement unanchored, with
 * FStart at -1, until Anchor fixes it; until then, GainAt keeps returning the starting gain.
 */
#include "platform/bass/VolumeRamp.h"

void TVolumeRamp::MoveTo(std::int64_t now, float target, std::int64_t frames)
{
    FFrom = frames > 0 ? GainAt(now) : target;
    FTo = target;
    FLength = frames > 0 ? frames : 0;
    FStart = frames > 0 ? -1 : 0;
}

float TVolumeRamp::GainAt(std::int64_t frame) const
{
    if (FStart < 0 || frame <= FStart) return FFrom;
    if (frame >= FStart + FLength) return FTo;
    // Interpolates linearly: with a gain moving from 0 to 1, FStart at 100 and FLength at 200,
    // frame 150 gives 0.25.
    const double part = static_cast<double>(frame - FStart) / static_cast<double>(FLength);
    return static_cast<float>(FFrom + (FTo - FFrom) * part);
}

bool TVolumeRamp::MovesWithin(std::int64_t frame, std::int64_t count) const
{
    if (FLength == 0 || FFrom == FTo) return false;
    if (FStart < 0) return true;
    return frame < FStart + FLength && frame + count > FStart;
}
