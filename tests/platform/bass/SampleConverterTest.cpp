#include "platform/bass/SampleConverter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cmath>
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

}  // namespace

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
