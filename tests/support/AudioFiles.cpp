/*
 * Writes test audio files through FFmpeg's encoders and muxers. A per-format recipe picks the
 * muxer, the encoder, the bit rate and the header choices. The encoder class then opens the
 * output, sends it the synthetic signal in encoder-sized frames, drains the packets into the file
 * and writes the trailer. WriteTestAudio builds one encoder and runs it once. Every negative
 * FFmpeg result becomes an EBrondalo that names the step that failed.
 */
#include "support/AudioFiles.h"

#include "platform/core/Errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A BitRate of 0 leaves the encoder's default. Vbr switches the encoder to quality-scale coding. A
// false InfoHeader turns off the MP3 muxer's Xing/Info frame through its write_xing option.
struct TFormatRecipe {
    const char* Muxer;
    const char* Encoder;
    std::int64_t BitRate;
    bool Vbr;
    bool InfoHeader;
};

// The switch covers every enumerator, so the throw is reached only for a value outside the enum.
TFormatRecipe RecipeOf(TTestAudioFormat format)
{
    switch (format) {
    case TTestAudioFormat::Wav: return {"wav", "pcm_s16le", 0, false, true};
    case TTestAudioFormat::Aiff: return {"aiff", "pcm_s16be", 0, false, true};
    case TTestAudioFormat::Mp3: return {"mp3", "libmp3lame", 128000, false, true};
    case TTestAudioFormat::Mp3NoHeader: return {"mp3", "libmp3lame", 128000, false, false};
    case TTestAudioFormat::Mp3Vbr: return {"mp3", "libmp3lame", 0, true, true};
    case TTestAudioFormat::Mp3VbrNoHeader: return {"mp3", "libmp3lame", 0, true, false};
    case TTestAudioFormat::Mp2: return {"mp2", "mp2", 192000, false, true};
    case TTestAudioFormat::OggVorbis: return {"ogg", "libvorbis", 0, true, true};
    case TTestAudioFormat::Wma: return {"asf", "wmav2", 128000, false, true};
    case TTestAudioFormat::AacAdts: return {"adts", "aac", 128000, false, true};
    }
    throw EBrondalo(QStringLiteral("unknown test audio format"));
}

// FFmpeg reports failure as a negative code, so zero and positive results pass. A failure reads,
// for example, "open file: " followed by av_strerror's text.
void Check(int result, const char* what)
{
    if (result >= 0) return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    throw EBrondalo(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(text)));
}

// Owns the FFmpeg objects of one encoding run.
class TEncoder {
public:
    TEncoder(const QString& path, const TTestAudio& audio, const TTestAudioTags& tags) : FAudio(audio)
    {
        const TFormatRecipe recipe = RecipeOf(audio.Format);
        const QByteArray fileName = path.toUtf8();
        Check(avformat_alloc_output_context2(&FOutput, nullptr, recipe.Muxer, fileName.constData()),
              "output context");
        const AVCodec* codec = avcodec_find_encoder_by_name(recipe.Encoder);
        if (!codec) throw EBrondalo(QStringLiteral("no encoder %1").arg(QString::fromUtf8(recipe.Encoder)));
        FCodec = avcodec_alloc_context3(codec);
        FCodec->sample_rate = audio.SampleRate;
        // Picks the default layout for the channel count, for example stereo for 2.
        av_channel_layout_default(&FCodec->ch_layout, audio.Channels);
        // Takes the first format the encoder lists. SendFrame writes only S16, S32 and float,
        // packed or planar, and throws on anything else.
        FCodec->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        // One tick per sample, so a frame's pts is simply the index of its first sample.
        FCodec->time_base = AVRational{1, audio.SampleRate};
        if (recipe.BitRate > 0) FCodec->bit_rate = recipe.BitRate;
        if (recipe.Vbr) {
            // With quality scale on, global_quality carries the quality level times FF_QP2LAMBDA,
            // here level 4, in place of a bit rate.
            FCodec->flags |= AV_CODEC_FLAG_QSCALE;
            FCodec->global_quality = FF_QP2LAMBDA * 4;
        }
        // Muxers that store codec setup in their header need this flag set before the encoder
        // opens, so that the encoder fills extradata.
        if (FOutput->oformat->flags & AVFMT_GLOBALHEADER) FCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Check(avcodec_open2(FCodec, codec, nullptr), "open encoder");

        FStream = avformat_new_stream(FOutput, nullptr);
        FStream->time_base = FCodec->time_base;
        // Runs after avcodec_open2, so the stream receives the opened encoder's frame size and
        // extradata.
        Check(avcodec_parameters_from_context(FStream->codecpar, FCodec), "stream parameters");
        // A plain path: a colon in the name must not pick a protocol.
        Check(avio_open(&FOutput->pb, ("file:" + fileName).constData(), AVIO_FLAG_WRITE), "open file");
        for (const auto& [key, value] : tags)
            av_dict_set(&FOutput->metadata, key.toUtf8().constData(), value.toUtf8().constData(), 0);
        AVDictionary* options = nullptr;
        if (!recipe.InfoHeader) av_dict_set(&options, "write_xing", "0", 0);
        // Pages of a tenth of a second, as streams often have, so that even
        // a short file has many to seek in.
        if (audio.Format == TTestAudioFormat::OggVorbis) av_dict_set(&options, "page_duration", "100000", 0);
        // The muxer removes the options it recognises from the dictionary. The dictionary is freed
        // before Check so that it is not kept when the header fails.
        const int written = avformat_write_header(FOutput, &options);
        av_dict_free(&options);
        Check(written, "write header");
        FPacket = av_packet_alloc();
        FFrame = av_frame_alloc();
    }

    ~TEncoder()
    {
        av_frame_free(&FFrame);
        av_packet_free(&FPacket);
        avcodec_free_context(&FCodec);
        if (FOutput) {
            if (FOutput->pb) avio_closep(&FOutput->pb);
            avformat_free_context(FOutput);
        }
    }

    void EncodeAll()
    {
        // An encoder with frame_size 0 takes any count, and 1024 is used as its chunk. Otherwise a
        // short last chunk is padded with silence unless the encoder accepts a small last frame.
        // For example, 44100 frames at MP3's 1152 give 38 full frames and a last count of 324,
        // padded to 1152.
        const bool variableFrames = FCodec->frame_size == 0
                                    || (FCodec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        const int frameSize = FCodec->frame_size > 0 ? FCodec->frame_size : 1024;
        const bool shortLast = variableFrames || (FCodec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        for (std::int64_t start = 0; start < FAudio.Frames; start += frameSize) {
            const int count = int(std::min<std::int64_t>(frameSize, FAudio.Frames - start));
            SendFrame(start, count, shortLast ? count : frameSize);
        }
        // A null frame starts draining, so the encoder's buffered packets come out until it
        // reports end of file.
        Send(nullptr);
        Check(av_write_trailer(FOutput), "write trailer");
    }

private:
    void SendFrame(std::int64_t start, int count, int size)
    {
        // Drops the previous buffer, which the encoder may still reference, so av_frame_get_buffer
        // allocates a fresh one.
        av_frame_unref(FFrame);
        FFrame->nb_samples = size;
        FFrame->format = FCodec->sample_fmt;
        FFrame->sample_rate = FCodec->sample_rate;
        Check(av_channel_layout_copy(&FFrame->ch_layout, &FCodec->ch_layout), "frame layout");
        Check(av_frame_get_buffer(FFrame, 0), "frame buffer");
        const bool planar = av_sample_fmt_is_planar(FCodec->sample_fmt);
        const int channels = FCodec->ch_layout.nb_channels;
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < size; ++i) {
                // Positions from count up to size hold zeros, which is the padding described
                // above.
                const float value = i < count ? TestSignal(c, start + i, FAudio.SampleRate) : 0.0f;
                const int plane = planar ? c : 0;
                // Planar formats keep one plane per channel. Packed formats interleave the
                // channels, so stereo sample 3 of channel 1 lands at index 7.
                const int index = planar ? i : i * channels + c;
                switch (FCodec->sample_fmt) {
                case AV_SAMPLE_FMT_S16:
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<std::int16_t*>(FFrame->data[plane])[index] =
                        std::int16_t(std::lround(value * 32767.0f));
                    break;
                case AV_SAMPLE_FMT_S32:
                case AV_SAMPLE_FMT_S32P:
                    reinterpret_cast<std::int32_t*>(FFrame->data[plane])[index] =
                        std::int32_t(std::lround(double(value) * 2147483647.0));
                    break;
                case AV_SAMPLE_FMT_FLT:
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float*>(FFrame->data[plane])[index] = value;
                    break;
                default:
                    throw EBrondalo(QStringLiteral("unexpected encoder sample format"));
                }
            }
        }
        FFrame->pts = start;
        Send(FFrame);
    }

    // After each frame, takes every packet ready. EAGAIN means the encoder needs more input, and
    // EOF appears only after the flush.
    void Send(AVFrame* frame)
    {
        Check(avcodec_send_frame(FCodec, frame), "encode");
        for (;;) {
            const int received = avcodec_receive_packet(FCodec, FPacket);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            Check(received, "receive packet");
            // Converts from the codec's time base to the stream's, because the muxer may change
            // the stream time base while writing the header.
            av_packet_rescale_ts(FPacket, FCodec->time_base, FStream->time_base);
            FPacket->stream_index = FStream->index;
            Check(av_interleaved_write_frame(FOutput, FPacket), "write packet");
        }
    }

    TTestAudio FAudio;
    AVFormatContext* FOutput = nullptr;
    AVCodecContext* FCodec = nullptr;
    AVStream* FStream = nullptr;
    AVPacket* FPacket = nullptr;
    AVFrame* FFrame = nullptr;
};

} // namespace

float TestSignal(int channel, std::int64_t frame, int sampleRate)
{
    // Channel 0 sounds at 440 Hz, channel 1 at 660 Hz and channel 2 at 880 Hz, each at amplitude
    // 0.5.
    const double frequency = 440.0 * (1.0 + 0.5 * channel);
    const double phase = 2.0 * std::numbers::pi * frequency * double(frame) / double(sampleRate);
    return float(0.5 * std::sin(phase));
}

QString TestAudioExtension(TTestAudioFormat format)
{
    switch (format) {
    case TTestAudioFormat::Wav: return QStringLiteral(".wav");
    case TTestAudioFormat::Aiff: return QStringLiteral(".aiff");
    case TTestAudioFormat::Mp3:
    case TTestAudioFormat::Mp3NoHeader:
    case TTestAudioFormat::Mp3Vbr:
    case TTestAudioFormat::Mp3VbrNoHeader: return QStringLiteral(".mp3");
    case TTestAudioFormat::Mp2: return QStringLiteral(".mp2");
    case TTestAudioFormat::OggVorbis: return QStringLiteral(".ogg");
    case TTestAudioFormat::Wma: return QStringLiteral(".wma");
    case TTestAudioFormat::AacAdts: return QStringLiteral(".aac");
    }
    // Reached only for values outside the enum.
    return {};
}

void WriteTestAudio(const QString& path, const TTestAudio& audio, const TTestAudioTags& tags)
{
    // The encoder's destructor closes the file and frees the FFmpeg objects after EncodeAll
    // returns or throws.
    TEncoder encoder(path, audio, tags);
    encoder.EncodeAll();
}
