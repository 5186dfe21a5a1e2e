#pragma once

#include <vector>

// A fixed ring of interleaved stereo float frames between a stream's
// decoder and its mixer; its owner's lock guards it.
class TFrameRing {
public:
    static constexpr int Channels = 2;

    explicit TFrameRing(int capacity);

    int Capacity() const { return FCapacity; }
    int Size() const { return FSize; }
    int Free() const { return FCapacity - FSize; }

    void Clear();
    // Room for the frames that come next, lying together: up to count,
    // which it lowers. Its writer fills it without the lock, since no
    // reader sees it before Commit.
    float* Back(int& count);
    // Appends the count frames written at Back().
    void Commit(int count);
    // The oldest frames that lie together: up to count, which it lowers.
    const float* Front(int& count) const;
    // Drops count frames from the front, count at most Size().
    void Pop(int count);

private:
    std::vector<float> FData;
    int FCapacity;
    int FHead = 0;  // the frame index of the oldest frame
    int FSize = 0;
};
