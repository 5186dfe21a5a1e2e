#pragma once

#include <memory>

// A fixed ring of interleaved stereo float frames between a stream's
// decoder and its mixer; its owner's lock guards it. Frames mixed stay
// retained until they are heard, so that a rewind of the device can take
// them back and mix them again.
class TFrameRing {
public:
    static constexpr int Channels = 2;

    explicit TFrameRing(int capacity);

    int Capacity() const { return FCapacity; }
    int Size() const { return FSize; }
    int Free() const { return FCapacity - FSize - FRetained; }
    int Retained() const { return FRetained; }

    void Clear();
    // Room for the frames that come next, lying together: up to count,
    // which it lowers. Its writer fills it without the lock, since no
    // reader sees it before Commit.
    float* Back(int& count);
    // Appends the count frames written at Back().
    void Commit(int count);
    // The oldest frames that lie together: up to count, which it lowers.
    const float* Front(int& count) const;
    // Takes count frames from the front, count at most Size(); they stay
    // retained.
    void Pop(int count);
    // Puts back the newest count frames taken, count at most Retained().
    void Unpop(int count);
    // Gives the room of the oldest count retained frames to the writer.
    void Release(int count);

private:
    // Left unwritten until the decoder fills it: a new stream's ring costs
    // no page until it holds audio.
    std::unique_ptr<float[]> FData;
    int FCapacity;
    int FHead = 0;  // the frame index of the oldest frame
    int FSize = 0;
    int FRetained = 0;  // taken frames before FHead, still kept
};
