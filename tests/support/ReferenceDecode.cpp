/*
 * Uses FFmpeg directly as a reference for what an audio file holds. OpenInput opens the file and
 * picks an audio stream with av_find_best_stream. DemuxAudio counts that stream's packets, records
 * their file offsets and the end time of the last one. DecodeAudio decodes every packet and counts
 * the samples the decoder yields. TInput closes the format context on every return path.
 */
#include "support/ReferenceDecode.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>

namespace {

struct TInput {
    AVFormatContext* Context = nullptr;
    int Stream = -1;
    // avformat_close_input accepts a null context, so an input that failed to open can be
    // destroyed as well.
    ~TInput() { avformat_close_input(&Context); }
};

// The file opened with its first audio stream found; Stream -1 when none.
std::unique_ptr<TInput> OpenInput(const QString& path)
{
    // Damaged files are read on purpose: what FFmpeg thinks of them is
    // noise in a test's output.
    av_log_set_level(AV_LOG_QUIET);
    auto input = std::make_unique<TInput>();
    // A plain path: a colon in the name must not pick a protocol.
    const QByteArray name = "file:" + QFile::encodeName(path);
    // A failed open leaves Stream at -1, and both callers check that first.
    if (avformat_open_input(&input->Context, name.constData(), nullptr, nullptr) < 0) return input;
    // Its failure is not fatal: the stream search goes on with what was read.
    avformat_find_stream_info(input->Context, nullptr);
    input->Stream = av_find_best_stream(input->Context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    return input;
}

} // namespace

TDemuxedAudio DemuxAudio(const QString& path)
{
    TDemuxedAudio result;
    const std::unique_ptr<TInput> input = OpenInput(path);
    if (input->Stream < 0) return result;
    const AVStream* stream = input->Context->streams[input->Stream];
    result.SampleRate = stream->codecpar->sample_rate;
    result.SamplesPerPacket = stream->codecpar->frame_size;
    AVPacket* packet = av_packet_alloc();
    std::int64_t lastEnd = 0;
    while (av_read_frame(input->Context, packet) >= 0) {
        if (packet->stream_index == input->Stream) {
            ++result.Packets;
            // pos is -1 where the demuxer does not know the packet's offset.
            result.Offsets.push_back(packet->pos);
            lastEnd = packet->pts + packet->duration;
        }
        av_packet_unref(packet);
    }
    // The last packet's end is turned into seconds by the stream's time base; for example, an end
    // of 441000 in a 1/44100 time base gives 10 s.
    result.Seconds = double(lastEnd) * av_q2d(stream->time_base);
    av_packet_free(&packet);
    return result;
}

TDecodedAudio DecodeAudio(const QString& path)
{
    TDecodedAudio result;
    const std::unique_ptr<TInput> input = OpenInput(path);
    if (input->Stream < 0) return result;
    const AVCodecParameters* parameters = input->Context->streams[input->Stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) return result;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // If the decoder cannot be set up, nothing is decoded and the result stays zero.
    if (avcodec_parameters_to_context(decoder, parameters) >= 0 && avcodec_open2(decoder, codec, nullptr) >= 0) {
        // A packet can yield several frames or none, so each send is followed by receiving until
        // the decoder has nothing more.
        const auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                result.Samples += frame->nb_samples;
                result.SampleRate = frame->sample_rate;
            }
        };
        while (av_read_frame(input->Context, packet) >= 0) {
            // A packet the decoder refuses is skipped without draining.
            if (packet->stream_index == input->Stream && avcodec_send_packet(decoder, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        // A null packet starts the flush, so frames the decoder still holds are counted too.
        avcodec_send_packet(decoder, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return result;
}
