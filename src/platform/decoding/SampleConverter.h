#pragma once

#include "platform/decoding/DecodeError.h"

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwrContext;

// Turns decoded audio of any sample format, channel layout and rate into
// interleaved float stereo at one output rate, buffering what the caller
// has not taken yet. Mono is sent to both speakers at full level; more
// channels are mixed down to the pair.
//
// The resampler keeps no delay of its own: output frame n is the source at
// time n / output rate. So a conversion restarted at a source sample that
// falls exactly on an output frame (see Blocks) gives the same output
// as an unbroken one, once the filter has seen LeadSamples of history.
class TSampleConverter {
public:
    static constexpr int Channels = 2;

    explicit TSampleConverter(int outputRate);
    ~TSampleConverter();
    TSampleConverter(const TSampleConverter&) = delete;
    TSampleConverter& operator=(const TSampleConverter&) = delete;

    int OutputRate() const { return FOutputRate; }

    // Source and output samples per block: SourceBlock source samples give
    // exactly OutputBlock output frames.
    static void Blocks(int sourceRate, int outputRate, std::int64_t& sourceBlock, std::int64_t& outputBlock);
    // Source samples a restarted conversion needs before its output matches.
    static constexpr int LeadSamples = 256;

    // Converts samples [offset, offset + count) of a decoded frame. A frame
    // of another format, layout or rate than the one before drains the
    // conversion so far and starts a new one.
    TDecodeError Feed(const AVFrame& frame, int offset, int count);
    // Converts source silence in the format of the last frame fed (of the
    // next one, before any).
    TDecodeError FeedSilence(int count);
    // Flushes what the resampler still holds at the end of the input.
    TDecodeError Drain();
    // Forgets buffered output, the filter's history and the input format.
    void Reset();

    std::int64_t Available() const { return std::int64_t(FBuffer.size() / Channels) - FRead; }
    // Lets conversions write up to frames frames straight to out while
    // nothing is buffered, so that they are not copied once more; what
    // does not fit is buffered as before. TakeTarget ends it and returns
    // the frames written there.
    void SetTarget(float* out, int frames);
    int TakeTarget();
    // Copies up to frames output frames and removes them from the buffer.
    int Take(float* out, int frames);
    // Removes up to frames output frames without copying.
    int Discard(int frames);

private:
    // Set up for an input format, with the resampler or by hand.
    bool Ready() const { return FResampler || FByHand; }
    bool Matches(const AVFrame& frame) const;
    TDecodeError Configure(const AVFrame& frame);
    void Configured(const AVFrame& frame);
    // Output frames converted, or a negative FFmpeg error; no input drains.
    int Convert(const std::uint8_t* const* input, int count);
    int Resample(const std::uint8_t* const* input, int count, float* output, int room);
    int ConvertByHand(const std::uint8_t* const* input, int count, float* output) const;
    void Compact();

    int FOutputRate;
    SwrContext* FResampler = nullptr;
    bool FByHand = false;  // the input needs no resampler (see Configure)
    int FInputFormat = -1;
    int FInputRate = 0;
    int FInputChannels = 0;
    std::uint64_t FInputMask = 0;
    int FPendingSilence = 0;
    std::vector<float> FBuffer;
    std::int64_t FRead = 0;
    std::vector<const std::uint8_t*> FPlanes;  // kept, so that no frame fed allocates
    float* FTarget = nullptr;
    int FTargetRoom = 0;
    int FTargetWritten = 0;
};
