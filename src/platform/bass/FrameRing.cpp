#include "platform/bass/FrameRing.h"

#include <algorithm>
#include <cstring>

TFrameRing::TFrameRing(int capacity) : FData(static_cast<size_t>(capacity) * Channels), FCapacity(capacity) {}

void TFrameRing::Clear()
{
    FHead = 0;
    FSize = 0;
}

void TFrameRing::Push(const float* frames, int count)
{
    int tail = (FHead + FSize) % FCapacity;
    while (count > 0) {
        const int part = std::min(count, FCapacity - tail);
        std::memcpy(&FData[static_cast<size_t>(tail) * Channels], frames, sizeof(float) * Channels * part);
        frames += part * Channels;
        FSize += part;
        count -= part;
        tail = 0;
    }
}

const float* TFrameRing::Front(int& count) const
{
    count = std::min({count, FSize, FCapacity - FHead});
    return &FData[static_cast<size_t>(FHead) * Channels];
}

void TFrameRing::Pop(int count)
{
    FHead = (FHead + count) % FCapacity;
    FSize -= count;
}
