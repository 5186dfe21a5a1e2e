/*
 * Converts decoded FFmpeg frames into interleaved float stereo at one fixed output rate. Same-rate
 * mono or plain stereo float or 16-bit input is copied by hand; everything else goes through a
 * libswresample context. Feed reconfigures whenever a frame's format, rate, channel count or
 * layout mask differs from the last one, draining the old resampler first and then converting any
 * silence queued before the first configuration. Convert writes each batch straight into a
 * caller's target (see SetTarget) when nothing is buffered and the batch fits, and appends it to
 * FBuffer otherwise. Take and Discard advance FRead, and Compact reclaims the consumed frames
 * before each conversion.
 */
#include "platform/decoding/SampleConverter.h"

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

// Audio at the output rate in one or two channels of float or 16-bit
// samples, as the common decoders give it, needs no resampler: it is
// copied or scaled by hand, sample for sample what the resampler gives,
// without the resampler's costly set-up for every stream.
bool ConvertibleByHand(const AVFrame& frame, int outputRate)
{
    if (frame.sample_rate != outputRate) return false;
    switch (frame.format) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        break;
    default:
        return false;
    }
    // Mono goes to both speakers whatever its layout names; two channels
    // only as a plain left and right, others are the resampler's to mix.
    if (frame.ch_layout.nb_channels == 1) return true;
    // Three or more channels need a downmix matrix, and only the resampler applies one.
    if (frame.ch_layout.nb_channels != 2) return false;
    return frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
           || (frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE && frame.ch_layout.u.mask == AV_CH_LAYOUT_STEREO);
}

template <typename TSample>
float ToFloat(TSample sample);
template <>
float ToFloat(float sample)
{
    return sample;
}
template <>
float ToFloat(std::int16_t sample)
{
    // Divides by 32768, so -32768 becomes exactly -1.0 and 32767 lands just below 1.0.
    return float(sample) * (1.0f / (1 << 15));
}

// Planar audio and mono have a plane of one sample a step for each side
// (mono the same for both); interleaved stereo is copied as it lies. Each
// loop is a plain one, so that it vectorises.
template <typename TSample>
void Interleave(const std::uint8_t* const* input, bool planar, int channels, int count, float* __restrict out)
{
    // One channel lies the same way whether packed or planar, so mono always reads plane 0 for
    // both sides.
    if (planar || channels == 1) {
        const auto* __restrict left = reinterpret_cast<const TSample*>(input[0]);
        const auto* __restrict right = channels == 1 ? left : reinterpret_cast<const TSample*>(input[1]);
        for (int i = 0; i < count; ++i) {
            out[2 * i] = ToFloat(left[i]);
            out[2 * i + 1] = ToFloat(right[i]);
        }
        return;
    }
    const auto* __restrict both = reinterpret_cast<const TSample*>(input[0]);
    // Packed stereo already alternates left and right, so 2 * count samples convert in order.
    for (int i = 0; i < 2 * count; ++i) out[i] = ToFloat(both[i]);
}

} // namespace

TSampleConverter::TSampleConverter(int outputRate) : FOutputRate(outputRate) {}

TSampleConverter::~TSampleConverter()
{
    swr_free(&FResampler);
}

// Reduces the rate pair by its greatest common divisor. For example, 44100 and 48000 share 300,
// giving blocks of 147 source samples to 160 output frames.
void TSampleConverter::Blocks(int sourceRate, int outputRate, std::int64_t& sourceBlock, std::int64_t& outputBlock)
{
    const int common = std::gcd(sourceRate, outputRate);
    sourceBlock = sourceRate / common;
    outputBlock = outputRate / common;
}

bool TSampleConverter::Matches(const AVFrame& frame) const
{
    if (!Ready() || frame.format != FInputFormat || frame.sample_rate != FInputRate
        || frame.ch_layout.nb_channels != FInputChannels)
        return false;
    // Non-native layouts carry no mask, so for them the channel count alone decides; a native
    // layout must also match the stored mask.
    return frame.ch_layout.order != AV_CHANNEL_ORDER_NATIVE || frame.ch_layout.u.mask == FInputMask;
}

TDecodeError TSampleConverter::Configure(const AVFrame& frame)
{
    // The old filter's remaining output is flushed into the buffer before it is freed, so audio of
    // the previous format is not lost. A failed drain returns with the old resampler still in
    // place.
    if (FResampler) {
        const TDecodeError drained = Drain();
        if (drained != DecodeOk) return drained;
        swr_free(&FResampler);
    }
    FByHand = false;
    // FByHand is already cleared and any resampler freed, so after this rejection Ready() is false
    // and the next Feed tries again.
    if (frame.sample_rate <= 0 || frame.ch_layout.nb_channels <= 0) return DecodeErrorCodec;
    if (ConvertibleByHand(frame, FOutputRate)) {
        FByHand = true;
        Configured(frame);
        return DecodeOk;
    }
    AVChannelLayout input{};
    // An unspecified layout is given FFmpeg's default layout for its channel count, so the
    // resampler has a concrete layout to mix from.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, frame.ch_layout.nb_channels);
    else if (av_channel_layout_copy(&input, &frame.ch_layout) < 0)
        return DecodeErrorMem;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int allocated = swr_alloc_set_opts2(&FResampler, &stereo, AV_SAMPLE_FMT_FLT, FOutputRate, &input,
                                              AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
    // The local layout is released on both outcomes of the allocation.
    av_channel_layout_uninit(&input);
    if (allocated < 0) return DecodeErrorMem;
    if (frame.ch_layout.nb_channels == 1) {
        // A mono source is one voice for both speakers, not a centre
        // channel lowered by 3 dB on each side.
        const double both[] = {1.0, 1.0};
        // Stride 1: one coefficient per output channel for the single input channel.
        swr_set_matrix(FResampler, both, 1);
    }
    // Freeing on failure leaves Ready() false, so the next Feed configures afresh instead of
    // converting with a broken context.
    if (swr_init(FResampler) < 0) {
        swr_free(&FResampler);
        return DecodeErrorCodec;
    }
    Configured(frame);
    return DecodeOk;
}

void TSampleConverter::Configured(const AVFrame& frame)
{
    FInputFormat = frame.format;
    FInputRate = frame.sample_rate;
    FInputChannels = frame.ch_layout.nb_channels;
    // Non-native layouts store mask 0, in line with Matches ignoring the mask for them.
    FInputMask = frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0;
}

TDecodeError TSampleConverter::Feed(const AVFrame& frame, int offset, int count)
{
    // An empty range converts nothing and never triggers reconfiguration.
    if (count <= 0) return DecodeOk;
    if (offset < 0 || offset + count > frame.nb_samples) return DecodeErrorIllParam;
    if (!Matches(frame)) {
        const TDecodeError configured = Configure(frame);
        if (configured != DecodeOk) return configured;
        // Silence requested before any format was known is converted now, in this frame's format
        // and ahead of its samples. The exchange zeroes the counter so it is played only once.
        const int silence = std::exchange(FPendingSilence, 0);
        const TDecodeError padded = FeedSilence(silence);
        if (padded != DecodeOk) return padded;
    }
    const AVSampleFormat format = AVSampleFormat(frame.format);
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    // Planar formats have one plane per channel with samples bytes apart; packed ones have a
    // single plane stepping a whole frame. For example, packed S16 stereo has step 4, so offset 10
    // starts 40 bytes in.
    const int planes = planar ? FInputChannels : 1;
    const int step = planar ? bytes : bytes * FInputChannels;
    FPlanes.resize(static_cast<std::size_t>(planes));
    for (int p = 0; p < planes; ++p) FPlanes[std::size_t(p)] = frame.extended_data[p] + std::ptrdiff_t(offset) * step;
    return Convert(FPlanes.data(), count) < 0 ? DecodeErrorUnknown : DecodeOk;
}

TDecodeError TSampleConverter::FeedSilence(int count)
{
    if (count <= 0) return DecodeOk;
    if (!Ready()) {
        // Its format is known with the first frame.
        FPendingSilence += count;
        return DecodeOk;
    }
    const AVSampleFormat format = AVSampleFormat(FInputFormat);
    std::uint8_t** silence = nullptr;
    // Align 0 takes FFmpeg's default alignment. The buffer holds count samples per channel in the
    // current input format and is set to that format's silence.
    if (av_samples_alloc_array_and_samples(&silence, nullptr, FInputChannels, count, format, 0) < 0)
        return DecodeErrorMem;
    av_samples_set_silence(silence, 0, count, FInputChannels, format);
    const int converted = Convert(silence, count);
    // The samples sit in one block reached through the first plane pointer; freeing it and then
    // the pointer array releases both.
    av_freep(&silence[0]);
    av_freep(&silence);
    return converted < 0 ? DecodeErrorUnknown : DecodeOk;
}

TDecodeError TSampleConverter::Drain()
{
    if (!FResampler) return DecodeOk;
    // Without input the resampler empties its filter, a piece at a time.
    for (;;) {
        const int converted = Convert(nullptr, 0);
        // A negative result is an FFmpeg error; zero frames means the filter is empty.
        if (converted < 0) return DecodeErrorUnknown;
        if (converted == 0) return DecodeOk;
    }
}

int TSampleConverter::Convert(const std::uint8_t* const* input, int count)
{
    Compact();
    // swr_get_out_samples gives an upper bound on what count more input samples can produce,
    // including what the filter still holds. The hand path produces exactly count frames.
    const int room = FByHand ? count : swr_get_out_samples(FResampler, count);
    // Zero room is returned as 0, which ends Drain's loop; a negative value is an error code
    // passed on.
    if (room <= 0) return room;
    // Direct writes require that no buffered frames come first, which keeps the order, and that
    // the worst case fits. For example, room 1100 with FTargetRoom 4096 and 1024 written leaves
    // 3072, so it goes straight.
    const bool straight = FTarget && Available() == 0 && room <= FTargetRoom - FTargetWritten;
    const std::size_t used = FBuffer.size();
    // The buffer grows by the worst case first and is trimmed to the frames actually produced
    // afterwards.
    if (!straight) FBuffer.resize(used + std::size_t(room) * Channels);
    float* output = straight ? FTarget + std::ptrdiff_t(FTargetWritten) * Channels : FBuffer.data() + used;
    const int converted = FByHand ? ConvertByHand(input, count, output) : Resample(input, count, output, room);
    if (straight)
        FTargetWritten += std::max(converted, 0);
    else
        FBuffer.resize(used + std::size_t(std::max(converted, 0)) * Channels);
    return converted;
}

int TSampleConverter::Resample(const std::uint8_t* const* input, int count, float* output, int room)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(output);
    // Packed float output has a single plane, hence one pointer; room counts frames, not floats.
    return swr_convert(FResampler, &bytes, room, const_cast<const std::uint8_t**>(input), count);
}

int TSampleConverter::ConvertByHand(const std::uint8_t* const* input, int count, float* output) const
{
    const auto format = AVSampleFormat(FInputFormat);
    const bool planar = av_sample_fmt_is_planar(format);
    if (format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP)
        Interleave<float>(input, planar, FInputChannels, count, output);
    else
        Interleave<std::int16_t>(input, planar, FInputChannels, count, output);
    // A same-rate copy has no delay, so output equals input.
    return count;
}

void TSampleConverter::Reset()
{
    // With no resampler and FByHand false, Ready() is false, so the next Feed configures from its
    // own frame.
    swr_free(&FResampler);
    FByHand = false;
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
    // Negative sizes clamp to zero room, as does a null target.
    FTargetRoom = out ? std::max(frames, 0) : 0;
    FTargetWritten = 0;
}

int TSampleConverter::TakeTarget()
{
    const int written = FTargetWritten;
    // Later conversions go to the buffer until SetTarget is called again.
    SetTarget(nullptr, 0);
    return written;
}

int TSampleConverter::Take(float* out, int frames)
{
    // Zero or negative requests and an empty buffer return 0 without copying.
    const int count = int(std::min<std::int64_t>(frames, Available()));
    if (count <= 0) return 0;
    // FRead counts frames, so the float offset is FRead * Channels.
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
    // A fully read buffer is simply cleared. Otherwise the consumed front is erased only once it
    // reaches CompactFrames, so the move stays rare; 16384 frames read removes 32768 floats at
    // once.
    if (FRead * Channels == std::int64_t(FBuffer.size())) {
        FBuffer.clear();
        FRead = 0;
    }
    else if (FRead >= CompactFrames) {
        FBuffer.erase(FBuffer.begin(), FBuffer.begin() + FRead * Channels);
        FRead = 0;
    }
}
