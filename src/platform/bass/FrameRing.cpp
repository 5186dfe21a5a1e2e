/*
 * Keeps head, size and retained counts over a fixed buffer. Frames go from free to queued at
 * Commit, from queued to retained at Pop, and from retained back to free at Release; Unpop undoes
 * a Pop.
 */
#include "platform/bass/FrameRing.h"

#include <algorithm>

TFrameRing::TFrameRing(int capacity)
    : FData(std::make_unique_for_overwrite<float[]>(static_cast<size_t>(capacity) * Channels)), FCapacity(capacity)
{
}

void TFrameRing::Clear()
{
    FHead = 0;
    FSize = 0;
    FRetained = 0;
}

float* TFrameRing::Back(int& count)
{
    // Runs handed out never wrap: with capacity 8, head 6 and size 3 the tail is 1, so count is
    // capped at 7 and at Free().
    const int tail = (FHead + FSize) % FCapacity;
    count = std::min({count, Free(), FCapacity - tail});
    return FData.get() + static_cast<size_t>(tail) * Channels;
}

void TFrameRing::Commit(int count)
{
    FSize += count;
}

const float* TFrameRing::Front(int& count) const
{
    count = std::min({count, FSize, FCapacity - FHead});
    return FData.get() + static_cast<size_t>(FHead) * Channels;
}

void TFrameRing::Pop(int count)
{
    FHead = (FHead + count) % FCapacity;
    FSize -= count;
    FRetained += count;
}

void TFrameRing::Unpop(int count)
{
    FHead = (FHead + FCapacity - count) % FCapacity;
    FSize += count;
    FRetained -= count;
}

void TFrameRing::Release(int count)
{
    FRetained -= count;
}
