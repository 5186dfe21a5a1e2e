#include "platform/decoding/SampleConverter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TFrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using TFrame = std::unique_ptr<AVFrame, TFrameDeleter>;

// A planar float stereo frame of a slow sine, continuing from sample first.
TFrame SineFrame(int rate, int samples, std::int64_t first)
{
    TFrame frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    av_channel_layout_default(&frame->ch_layout, 2);
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    for (int channel = 0; channel < 2; ++channel) {
        auto* plane = reinterpret_cast<float*>(frame->extended_data[channel]);
        for (int i = 0; i < samples; ++i) plane[i] = 0.5f * float(std::sin(double(first + i) * (channel + 1) * 0.01));
    }
    return frame;
}

// Everything the converter gives for steps of two frames each (as one
// packet may decode to), a long one and a short one, taken as the decoder
// takes it: straight into the output while room allows it, the rest taken
// from the buffer. room 0 converts only into the buffer.
std::vector<float> Convert(int sourceRate, int frameSamples, int steps, int room)
{
    TSampleConverter converter(44100);
    std::vector<float> out;
    std::vector<float> piece(std::size_t(std::max(room, 1)) * TSampleConverter::Channels);
    const auto takeBuffered = [&] {
        while (converter.Available() > 0) {
            const int taken = converter.Take(piece.data(), std::max(room, 1));
            out.insert(out.end(), piece.begin(), piece.begin() + taken * TSampleConverter::Channels);
        }
    };
    std::int64_t fed = 0;
    for (int i = 0; i < steps; ++i) {
        takeBuffered();
        if (room > 0) converter.SetTarget(piece.data(), room);
        for (const int samples : {frameSamples, frameSamples / 8}) {
            const TFrame frame = SineFrame(sourceRate, samples, fed);
            EXPECT_EQ(converter.Feed(*frame, 0, samples), DecodeOk);
            fed += samples;
        }
        const int direct = converter.TakeTarget();
        out.insert(out.end(), piece.begin(), piece.begin() + direct * TSampleConverter::Channels);
    }
    EXPECT_EQ(converter.Drain(), DecodeOk);
    takeBuffered();
    return out;
}

// A frame whose samples run through the format's whole range, extremes
// included, different in every channel.
TFrame RampFrame(AVSampleFormat format, const AVChannelLayout& layout, int rate, int samples)
{
    TFrame frame(av_frame_alloc());
    frame->format = format;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    EXPECT_EQ(av_channel_layout_copy(&frame->ch_layout, &layout), 0);
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const int channels = layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    for (int channel = 0; channel < channels; ++channel) {
        for (int i = 0; i < samples; ++i) {
            const std::size_t at = planar ? std::size_t(i) : std::size_t(i) * channels + channel;
            std::uint8_t* data = frame->extended_data[planar ? channel : 0];
            const double x = -1.0 + 2.0 * double(i) / (samples - 1);
            if (format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P) {
                const auto value = std::int16_t(i == 0 ? -32768 : i == samples - 1 ? 32767 : std::lround(x * 32767) - channel);
                reinterpret_cast<std::int16_t*>(data)[at] = value;
            } else {
                // Beyond full scale too, which a decoder may give.
                reinterpret_cast<float*>(data)[at] = float(x * 1.25) + 0.001f * float(channel);
            }
        }
    }
    return frame;
}

// What FFmpeg's resampler gives for the frame, set up as the converter sets
// it up: interleaved float stereo at the frame's rate, mono to both sides,
// an unnamed pair taken as left and right.
std::vector<float> Resampled(const AVFrame& frame)
{
    AVChannelLayout input{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, frame.ch_layout.nb_channels);
    else
        EXPECT_EQ(av_channel_layout_copy(&input, &frame.ch_layout), 0);
    SwrContext* resampler = nullptr;
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, 2);
    EXPECT_EQ(swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLT, frame.sample_rate, &input,
                                  AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr),
              0);
    av_channel_layout_uninit(&input);
    if (frame.ch_layout.nb_channels == 1) {
        const double both[] = {1.0, 1.0};
        swr_set_matrix(resampler, both, 1);
    }
    EXPECT_EQ(swr_init(resampler), 0);
    std::vector<float> out(std::size_t(frame.nb_samples) * 2);
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    const int converted = swr_convert(resampler, &bytes, frame.nb_samples,
                                      const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    swr_free(&resampler);
    out.resize(std::size_t(std::max(converted, 0)) * 2);
    return out;
}

}  // namespace

// Audio at the output rate is converted without the resampler, and must
// come out bit for bit as the resampler gives it, in every format and
// layout the decoders give.
TEST(SampleConverter, AudioAtTheOutputRateComesOutAsTheResamplerGivesIt)
{
    const auto named = [](std::uint64_t mask) {
        AVChannelLayout layout{};
        EXPECT_EQ(av_channel_layout_from_mask(&layout, mask), 0);
        return layout;
    };
    AVChannelLayout unnamedPair{};
    unnamedPair.order = AV_CHANNEL_ORDER_UNSPEC;
    unnamedPair.nb_channels = 2;
    const AVChannelLayout layouts[] = {named(AV_CH_LAYOUT_MONO), named(AV_CH_LAYOUT_STEREO), unnamedPair,
                                       named(AV_CH_FRONT_CENTER | AV_CH_LOW_FREQUENCY), named(AV_CH_LAYOUT_5POINT1)};
    for (const AVSampleFormat format : {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P}) {
        for (const AVChannelLayout& layout : layouts) {
            SCOPED_TRACE(testing::Message() << av_get_sample_fmt_name(format) << ", " << layout.nb_channels
                                            << " channels, order " << int(layout.order));
            const TFrame frame = RampFrame(format, layout, 44100, 1001);
            const std::vector<float> expected = Resampled(*frame);
            ASSERT_EQ(expected.size(), 2u * 1001);

            TSampleConverter converter(44100);
            ASSERT_EQ(converter.Feed(*frame, 0, 1001), DecodeOk);
            ASSERT_EQ(converter.Drain(), DecodeOk);
            std::vector<float> out(expected.size());
            ASSERT_EQ(converter.Take(out.data(), 1001), 1001);
            EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0);
        }
    }
}

// Whether a conversion lands in the caller's memory or in the buffer, the
// frames come out the same and in the same order.
TEST(SampleConverter, ConvertingStraightIntoTheOutputGivesWhatTheBufferGives)
{
    const struct {
        int SourceRate;
        int FrameSamples;
    } sources[] = {{44100, 1152}, {48000, 1152}, {22050, 1024}};
    for (const auto& source : sources) {
        const std::vector<float> buffered = Convert(source.SourceRate, source.FrameSamples, 20, 0);
        ASSERT_FALSE(buffered.empty());
        // Rooms below, at and above a frame's output, so that some frames go
        // straight in, some to the buffer, and the buffer is emptied between.
        for (const int room : {500, 1152, 1300, 4096}) {
            SCOPED_TRACE(testing::Message() << source.SourceRate << " Hz, room " << room);
            EXPECT_EQ(Convert(source.SourceRate, source.FrameSamples, 20, room), buffered);
        }
    }
}
