/*
 * Converts decoded audio frames of any sample format, rate and channel layout into interleaved
 * float stereo at one fixed output rate through libswresample. Feed rebuilds the resampler
 * whenever a frame's format changes, draining the old one first so that its delayed tail still
 * comes out. Silence asked for before the first frame is held back until the input format is
 * known. Output goes straight into a caller's buffer set by SetTarget when nothing is buffered and
 * it fits; otherwise it lands in an internal buffer that Take and Discard read, and that Compact
 * trims before each conversion.
 */
#include "platform/bass/SampleConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

namespace {

// Keeps the buffer from growing without end while the caller takes output
// in small pieces.
constexpr std::int64_t CompactFrames = 16384;

} // namespace

TSampleConverter::TSampleConverter(int outputRate) : FOutputRate(outputRate) {}

TSampleConverter::~TSampleConverter()
{
    swr_free(&FResampler);
}

void TSampleConverter::Blocks(int sourceRate, int outputRate, std::int64_t& sourceBlock, std::int64_t& outputBlock)
{
    // Reduces both rates by their greatest common divisor, giving the smallest source block that
    // maps to a whole output block: 44100 and 48000 share 300, so 147 source frames become exactly
    // 160 output frames.
    const int common = std::gcd(sourceRate, outputRate);
    sourceBlock = sourceRate / common;
    outputBlock = outputRate / common;
}

bool TSampleConverter::Matches(const AVFrame& frame) const
{
    if (!FResampler || frame.format != FInputFormat || frame.sample_rate != FInputRate
        || frame.ch_layout.nb_channels != FInputChannels)
        return false;
    // Channel masks are compared only for native-order layouts; for other orders, matching format,
    // rate and channel count are enough, since FInputMask is stored as 0 for them.
    return frame.ch_layout.order != AV_CHANNEL_ORDER_NATIVE || frame.ch_layout.u.mask == FInputMask;
}

TDecodeError TSampleConverter::Configure(const AVFrame& frame)
{
    if (FResampler) {
        // Draining before freeing sends the samples still held in the old filter to the output
        // ahead of those of the new format.
        const TDecodeError drained = Drain();
        if (drained != DecodeOk) return drained;
        swr_free(&FResampler);
    }
    if (frame.sample_rate <= 0 || frame.ch_layout.nb_channels <= 0) return DecodeErrorCodec;
    AVChannelLayout input{};
    // A layout of unspecified order gets the default layout for its channel count, so that the
    // resampler can build a downmix matrix.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, frame.ch_layout.nb_channels);
    else if (av_channel_layout_copy(&input, &frame.ch_layout) < 0)
        return DecodeErrorMem;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int allocated = swr_alloc_set_opts2(&FResampler, &stereo, AV_SAMPLE_FMT_FLT, FOutputRate, &input,
                                              AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&input);
    if (allocated < 0) return DecodeErrorMem;
    if (frame.ch_layout.nb_channels == 1) {
        // A mono source is one voice for both speakers, not a centre
        // channel lowered by 3 dB on each side.
        const double both[] = {1.0, 1.0};
        // With an input stride of 1, the two matrix rows give each output channel the single input
        // channel at full gain.
        swr_set_matrix(FResampler, both, 1);
    }
    // The resampler is freed on failure, so Matches stays false and the next frame tries Configure
    // again.
    if (swr_init(FResampler) < 0) {
        swr_free(&FResampler);
        return DecodeErrorCodec;
    }
    FInputFormat = frame.format;
    FInputRate = frame.sample_rate;
    FInputChannels = frame.ch_layout.nb_channels;
    FInputMask = frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0;
    return DecodeOk;
}

TDecodeError TSampleConverter::Feed(const AVFrame& frame, int offset, int count)
{
    if (count <= 0) return DecodeOk;
    if (offset < 0 || offset + count > frame.nb_samples) return DecodeErrorIllParam;
    if (!Matches(frame)) {
        const TDecodeError configured = Configure(frame);
        if (configured != DecodeOk) return configured;
        // The silence queued before the first frame is fed as soon as the input format is known,
        // so it comes out ahead of that frame's audio.
        const int silence = std::exchange(FPendingSilence, 0);
        const TDecodeError padded = FeedSilence(silence);
        if (padded != DecodeOk) return padded;
    }
    const AVSampleFormat format = AVSampleFormat(frame.format);
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    // Planar input needs one pointer per channel, each stepping one sample; packed input has one
    // pointer stepping a whole frame. For packed stereo s16 at offset 10, that pointer moves 10 ×
    // 4 = 40 bytes.
    const int planes = planar ? FInputChannels : 1;
    const int step = planar ? bytes : bytes * FInputChannels;
    FPlanes.resize(static_cast<std::size_t>(planes));
    for (int p = 0; p < planes; ++p) FPlanes[std::size_t(p)] = frame.extended_data[p] + std::ptrdiff_t(offset) * step;
    return Convert(FPlanes.data(), count) < 0 ? DecodeErrorUnknown : DecodeOk;
}

TDecodeError TSampleConverter::FeedSilence(int count)
{
    if (count <= 0) return DecodeOk;
    if (!FResampler) {
        // Its format is known with the first frame.
        FPendingSilence += count;
        return DecodeOk;
    }
    const AVSampleFormat format = AVSampleFormat(FInputFormat);
    std::uint8_t** silence = nullptr;
    // The silence buffer is allocated in the current input format and channel count, so it passes
    // through the same conversion as real frames.
    if (av_samples_alloc_array_and_samples(&silence, nullptr, FInputChannels, count, format, 0) < 0)
        return DecodeErrorMem;
    av_samples_set_silence(silence, 0, count, FInputChannels, format);
    const int converted = Convert(silence, count);
    av_freep(&silence[0]);
    av_freep(&silence);
    return converted < 0 ? DecodeErrorUnknown : DecodeOk;
}

TDecodeError TSampleConverter::Drain()
{
    if (!FResampler) return DecodeOk;
    // Without input the resampler empties its filter, a piece at a time.
    for (;;) {
        // A null input with a count of 0 asks swr_convert to flush; the loop ends when a call
        // yields no frames or fails.
        const int converted = Convert(nullptr, 0);
        if (converted < 0) return DecodeErrorUnknown;
        if (converted == 0) return DecodeOk;
    }
}

int TSampleConverter::Convert(const std::uint8_t* const* input, int count)
{
    Compact();
    // The room is the resampler's upper bound for count input frames plus what it still holds, so
    // one call can write all of its output.
    const int room = swr_get_out_samples(FResampler, count);
    if (room <= 0) return room;
    // The direct path is taken only while nothing is buffered, or buffered frames would be
    // overtaken, and only when the whole bound fits in the room left in the target.
    if (FTarget && Available() == 0 && room <= FTargetRoom - FTargetWritten) {
        auto* output = reinterpret_cast<std::uint8_t*>(FTarget + std::ptrdiff_t(FTargetWritten) * Channels);
        const int converted = swr_convert(FResampler, &output, room, const_cast<const std::uint8_t**>(input), count);
        if (converted > 0) FTargetWritten += converted;
        return converted;
    }
    const std::size_t used = FBuffer.size();
    FBuffer.resize(used + std::size_t(room) * Channels);
    std::uint8_t* output = reinterpret_cast<std::uint8_t*>(FBuffer.data() + used);
    const int converted = swr_convert(FResampler, &output, room, const_cast<const std::uint8_t**>(input), count);
    // The buffer grows by the bound first, then shrinks to the frames actually converted; on an
    // error, it is cut back to its former size.
    FBuffer.resize(used + std::size_t(std::max(converted, 0)) * Channels);
    return converted;
}

void TSampleConverter::Reset()
{
    // Clears the input state and any buffered or pending output; a target set by SetTarget stays
    // in place.
    swr_free(&FResampler);
    FInputFormat = -1;
    FInputRate = 0;
    FInputChannels = 0;
    FInputMask = 0;
    FPendingSilence = 0;
    FBuffer.clear();
    FRead = 0;
}

void TSampleConverter::SetTarget(float* out, int frames)
{
    FTarget = out;
    // A null buffer or a negative frame count leaves no room, which turns the direct path off.
    FTargetRoom = out ? std::max(frames, 0) : 0;
    FTargetWritten = 0;
}

int TSampleConverter::TakeTarget()
{
    const int written = FTargetWritten;
    SetTarget(nullptr, 0);
    return written;
}

int TSampleConverter::Take(float* out, int frames)
{
    // Copies at most what Available reports, so asking for more than is buffered returns fewer
    // frames, or 0.
    const int count = int(std::min<std::int64_t>(frames, Available()));
    if (count <= 0) return 0;
    std::memcpy(out, FBuffer.data() + FRead * Channels, std::size_t(count) * Channels * sizeof(float));
    FRead += count;
    return count;
}

int TSampleConverter::Discard(int frames)
{
    const int count = int(std::min<std::int64_t>(frames, Available()));
    if (count <= 0) return 0;
    FRead += count;
    return count;
}

void TSampleConverter::Compact()
{
    if (FRead == 0) return;
    // Once everything has been read, the buffer is simply cleared. Otherwise the unread remainder
    // is moved to the front only after 16384 frames have been read, so the cost of the move is
    // paid rarely.
    if (FRead * Channels == std::int64_t(FBuffer.size())) {
        FBuffer.clear();
        FRead = 0;
    }
    else if (FRead >= CompactFrames) {
        FBuffer.erase(FBuffer.begin(), FBuffer.begin() + FRead * Channels);
        FRead = 0;
    }
}
