#include "platform/bass/SilentOutput.h"

#include <algorithm>

namespace {

// Large spans of time, as a manual clock gives them, are mixed in blocks
// like those of a sound card, so that syncs stay in order with the audio.
constexpr std::int64_t BlockFrames = 1024;

}  // namespace

bool TSilentOutput::Consume(std::int64_t frames)
{
    FBlock.resize(static_cast<size_t>(BlockFrames) * FMixer->Channels());
    while (frames > 0) {
        const int count = static_cast<int>(std::min(frames, BlockFrames));
        std::shared_ptr<const TBassCapture> capture;
        {
            const std::lock_guard<std::mutex> lock(FCaptureLock);
            capture = FCapture;
        }
        // Nobody hears the sum unless a capture looks at it: the streams
        // then only move on.
        FMixer->Mix(capture ? FBlock.data() : nullptr, count);
        if (capture) (*capture)(FBlock.data(), count, FMixer->Channels());
        FMixer->Hear(FMixer->Written());
        frames -= count;
    }
    return FMixer->Active();
}

void TSilentOutput::SetCapture(TBassCapture capture)
{
    const std::lock_guard<std::mutex> lock(FCaptureLock);
    FCapture = capture ? std::make_shared<const TBassCapture>(std::move(capture)) : nullptr;
}
